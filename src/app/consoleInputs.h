// The consoles' inputs while they run, and the merge of their levels with the show player's. The
// source table lives under a lock of its own: the receiver's thread feeds it (sACN, and ArtDmx
// where it reads Art-Net's port), and so do the network outputs' threads with what arrives at
// their own sockets (ArtDmx at the Art-Net output's port, unicast sACN at the sACN output's
// listeners). Whenever what the inputs give changes, or a show player's frame arrives, the merge
// of the newest frame and the live sources goes to the network outputs at once, as a frame of its
// own; a packet of a live source that changes nothing goes too, so that the network hold counts
// every source's frames. The tick takes the merge of its current frame for the USB interfaces and
// the preview.
//
// Without an input (no input option), frames pass through as they came and the tick makes no
// merge.
//
// Threads: apply() and stop() on the owner's thread (the outputs' worker, the GUI thread for
// stop); the rest on any. Lock order: this one's lock, then whatever `deliver` takes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/commandLine.h"
#include "app/outputsStatus.h"
#include "intake/frameStore.h"
#include "log/reporter.h"
#include "merge/consoleMerge.h"
#include "merge/sourceTable.h"
#include "netdmx/consoleReceiver.h"
#include "netdmx/protocolOutput.h"

class ConsoleInputs : private netdmx::ConsoleReceiver::Taker {
public:
    using Clock = std::chrono::steady_clock;
    // Takes each frame for the network outputs, numbered in the order made; called with this
    // one's lock held, so one at a time.
    using Deliver = std::function<void(const ArrivedFrame& frame)>;
    // The lost sources that the status keeps, the latest first.
    static constexpr std::size_t LostKept = merge::SourceTable::MaxSources;
    // A live source heard, its levels the same, is handed over this often at most.
    static constexpr Clock::duration HeardEvery = std::chrono::milliseconds(100);

    // `deliver` and `reporter` outlive this.
    ConsoleInputs(Deliver deliver, Reporter& reporter);
    ~ConsoleInputs();  // stop()
    ConsoleInputs(const ConsoleInputs&) = delete;
    ConsoleInputs& operator=(const ConsoleInputs&) = delete;

    // Runs the inputs that `options` give, none where they give none: what they listen to anew
    // where it changed (its sources then start again, with the sampling period), the merge's rule
    // and the Art-Net priority at once. `defaultInterface` gives this PC's address.
    void apply(const BridgeOptions& options, std::function<std::string()> defaultInterface);
    // Ends the inputs. Nothing the second time.
    void stop();

    // A valid frame of the show player, as a receiver stored it: delivered as it is, or merged.
    void showArrived(const ArrivedFrame& frame);
    // The tick's: the current frame's channels (`framed`: a frame has come) merged with the live
    // sources into `merged`; false, with `merged` untouched, when no input is on.
    bool mergeTick(const std::uint8_t* channels, bool framed, std::uint8_t* merged);

    // What the network outputs hand over of what arrives at their sockets.
    netdmx::TakeDatagram artnetTap();
    netdmx::TakeDatagram sacnTap();

    // Every source, live and lost, and the channels each holds now.
    std::vector<ConsoleSourceStatus> status() const;

private:
    // The receiver's.
    void sacnDatagram(std::span<const std::uint8_t> bytes, Clock::time_point now) override;
    void artDmx(std::span<const std::uint8_t> bytes, netdmx::Ipv4 from, Clock::time_point now) override;
    Clock::time_point passed(Clock::time_point now) override;
    void interfacesFound(const std::vector<sys::Ipv4Interface>& interfaces) override;

    // What the receiver is set up with: a new one where this changes.
    struct Listening {
        merge::InputSetup setup;
        bool artnetPort = false;
        std::vector<std::string> interfaces;
        bool operator==(const Listening& other) const;
    };
    static Listening listeningOf(const BridgeOptions& options);

    // With the lock held: takes what the table said, and delivers the merge when it must.
    void take(const merge::InputUpdate& update);
    void deliverIfDue(Clock::time_point now);
    void deliverMerged(Clock::time_point at);
    void remember(const merge::InputSourceInfo& source, bool live);

    const Deliver deliver_;
    Reporter& reporter_;

    // The owner's thread (apply, stop).
    std::unique_ptr<netdmx::ConsoleReceiver> receiver_;
    std::optional<Listening> listening_;

    mutable std::mutex lock_;  // guards everything below
    std::unique_ptr<merge::SourceTable> table_;  // null: no input is on
    merge::MergeRule rule_;
    bool artnetThroughOutput_ = false;  // ArtDmx comes from the Art-Net output's port
    std::vector<sys::Ipv4Interface> interfaces_;
    std::optional<std::array<netdmx::Levels, 2>> show_;  // the newest frame's; nothing: none yet
    std::uint64_t showNumber_ = 0;
    std::chrono::steady_clock::time_point showAt_{};
    std::array<netdmx::Levels, 2> merged_{};  // what went to the network outputs last
    std::uint64_t delivered_ = 0;  // numbers the frames delivered
    Clock::time_point deliveredAt_{};
    std::array<bool, 2> pending_{};  // a universe to merge again
    bool heard_ = false;             // a live source was heard since the last delivery
    std::uint64_t changes_ = 0;      // counts what changed the inputs' part of the merge
    // The tick's last merge, made again only when the frame or the inputs changed.
    std::uint64_t tickChanges_ = 0;
    bool tickFramed_ = false;
    bool tickMade_ = false;
    std::array<std::uint8_t, FrameChannels> tickFrame_{};
    std::array<std::uint8_t, FrameChannels> tickMerged_{};
    std::vector<merge::InputSourceInfo> lost_;  // the latest first, at most LostKept
};
