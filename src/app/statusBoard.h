// The status page's side of the program (--http): the server, and the snapshot that it shows,
// which the GUI thread keeps up to date from the composition root (the levels at each tick that
// takes a new frame; four times a second the listeners, the outputs' status and the window's two
// check boxes) and the server's threads copy under a short lock: the levels and a pointer to the
// rest, which is made anew at each publish and never changed. A switch asked for by POST
// /api/outputs is handed to the GUI thread, which checks the window's boxes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/commandLine.h"
#include "http/httpAddress.h"
#include "http/statusServer.h"
#include "platform/ui/ui.h"

class Bridge;
class TmainForm;

class StatusBoard {
public:
    using Clock = std::chrono::steady_clock;

    // Made on the GUI thread after the window (root.mainForm); the root and its window outlive
    // stop().
    StatusBoard(Bridge& root, const http::ListenAddress& listen, std::string token, std::string version);
    ~StatusBoard();
    StatusBoard(const StatusBoard&) = delete;
    StatusBoard& operator=(const StatusBoard&) = delete;

    // Listens; false, with `error` saying why, when it cannot. GUI thread.
    bool start(std::string& error);
    // Ends the server's connections and threads; from then on nothing touches the window. GUI
    // thread, before the window goes.
    void stop();

    // The tick's new current frame: 1024 channels. GUI thread.
    void publishLevels(const std::uint8_t* channels);
    // The listeners, the check boxes and every output's status. GUI thread.
    void publishState();

    // The address to open in a browser, and the token.
    std::string pageUrl() const;
    const std::string& token() const { return token_; }

private:
    // What publishState() makes, read by the server's threads as it stands.
    struct State {
        std::vector<http::ListenerState> listeners;
        http::OutputsState outputs;
        std::vector<http::InputSourceState> inputSources;
    };

    http::StatusSnapshot snapshot() const;        // the server's threads
    void switchOutputs(const http::OutputsSwitch& asked);  // the server's threads

    Bridge& root_;
    TmainForm& form_;  // the root's window: its check boxes and the address it shows
    const http::ListenAddress listen_;
    const std::string token_;
    const std::string version_;
    const Clock::time_point started_ = Clock::now();

    mutable std::mutex lock_;  // guards the two below, each held for a copy
    std::array<std::uint8_t, 1024> levels_{};
    std::shared_ptr<const State> state_ = std::make_shared<const State>();

    ui::Timer publishTimer_{250};
    http::StatusServer server_;  // last: its threads read everything above
};

// The token file's name beside the settings file.
inline constexpr char StatusTokenName[] = "status-token";
// The token file of `settings` as the program's paths are (UTF-8): --http-token-file, which the
// options keep as the command line carries it, else status-token beside `settingsFile`.
std::string StatusTokenFile(const HttpSettings& settings, const std::string& settingsFile);

// The status page of `settings`, listening, with its token (made now when its file is missing);
// nullptr when --http is not given or it cannot listen. Says on `say` where to open it, a token
// made, and what went wrong. GUI thread.
std::unique_ptr<StatusBoard> StartStatusBoard(Bridge& root, const HttpSettings& settings,
                                              const std::string& settingsFile, const std::string& version,
                                              const std::function<void(const std::string&)>& say);
