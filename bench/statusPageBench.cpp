// The status page's cost to the bridge (Linux build): in one run, the program without the server,
// then with --http while the page is open (a request of /api/status every 250 ms) and 50 API
// requests a second besides; for each, the latency from a TCP frame to both regions and the tick's
// period (benchProgram --tick-times), and the ratio of the two (goal: within 1.1x). Then how many
// requests of /api/status a second the server answers with the program on one core, and the
// memory that the server takes at rest.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "benchmarks.h"
#include "programRun.h"
#include "rttStats.h"

namespace {

using namespace std::chrono_literals;
constexpr int HttpPort = 20080;

// A kept connection to the server that asks for one path at a time and reads each answer whole.
class HttpClient {
public:
    ~HttpClient() { close(); }
    bool get(const std::string& path)
    {
        if (fd_ < 0 && !connect())
            return false;
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(HttpPort) + "\r\n\r\n";
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return fail();
        std::string answer;
        std::size_t headEnd = std::string::npos, length = 0;
        char chunk[65536];
        while (headEnd == std::string::npos || answer.size() < headEnd + length) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0)
                return fail();
            answer.append(chunk, std::size_t(got));
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                headEnd += 4;
                const std::size_t at = answer.find("Content-Length: ");
                length = at < headEnd ? std::stoul(answer.substr(at + 16)) : 0;
            }
        }
        return answer.compare(0, 12, "HTTP/1.1 200") == 0;
    }

private:
    bool connect()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(HttpPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || fail();
    }
    bool fail()
    {
        close();
        return false;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// Requests `path` every `period` until stopped; counts the answers.
class Load {
public:
    Load(std::string path, std::chrono::microseconds period) : thread_([this, path, period] {
        HttpClient client;
        auto next = BenchClock::now();
        while (!stop_) {
            answered_ += client.get(path) ? 1 : 0;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }) {}
    ~Load()
    {
        stop_ = true;
        thread_.join();
    }
    int answered() const { return answered_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

struct RunFigures {
    double latencyP99 = 0;
    double tickP99 = 0;
    double workP99 = 0;
};

bool bothShow(runner::RegionWatch& watch, int level)
{
    return watch.level(1, 1) == level && watch.level(2, 1) == level;
}

// One run of benchProgram: latency of `samples` TCP frames, the ticks meanwhile.
bool measure(bool withServer, int samples, const std::string& tokenFile, ResultTable& table, RunFigures& figures,
             std::string& error)
{
    RunningProgram program(BENCH_PROGRAM);
    std::vector<std::string> arguments{"--tick-times"};
    if (withServer)
        arguments.insert(arguments.end(), {"--http", std::to_string(HttpPort), "--http-token-file", tokenFile});
    if (!startProgram(program, error, arguments))
        return false;
    std::unique_ptr<Load> page, api, metrics;
    if (withServer) {
        page = std::make_unique<Load>("/api/status", 250ms);
        api = std::make_unique<Load>("/api/status", 25ms);  // 40 a second
        metrics = std::make_unique<Load>("/metrics", 100ms);  // and 10
    }
    BridgeFeed feed(sender::Protocol::Tcp);
    if (!feed.open(error))
        return false;
    runner::RegionWatch& watch = program.watch;
    const LatencyProbe regionsShow = [&watch](int level, BenchClock::time_point sentAt, BenchClock::time_point) {
        while (!bothShow(watch, level) && BenchClock::now() - sentAt < 1s)
            std::this_thread::sleep_for(50us);
        if (!bothShow(watch, level))
            return std::optional<double>();
        return std::optional<double>(std::chrono::duration<double, std::milli>(BenchClock::now() - sentAt).count());
    };
    LatencySamples latencies;
    const TimeWindow window{BenchClock::now(), {}};
    if (!sampleLatency(feed, samples, watch.level(1, 1), 20ms, regionsShow, latencies, error))
        return false;
    const TimeWindow measured{window.from, BenchClock::now()};
    int answered = 0;
    if (withServer)
        answered = page->answered() + api->answered() + metrics->answered();
    page.reset();
    api.reset();
    metrics.reset();
    if (!stopProgram(program, error))
        return false;
    std::vector<double> deviations, workMs;
    if (!ticksWithin(program.process.output(), measured, deviations, workMs, error))
        return false;
    const std::string name = withServer ? "status page: with the server, the page open and 50 requests/s"
                                        : "status page: without the server";
    addLatencyRows(name + ", latency TCP frame to regions", latencies, 21.0, "frames never shown (1 s)", table);
    const sender::RttSummary ticks = sender::summarize(deviations);
    const sender::RttSummary work = sender::summarize(workMs);
    table.add({name, "tick: 99th pct |period - 20 ms|", ticks.p99, "ms", {}});
    table.add({name, "tick handler time, p99", work.p99, "ms", {}});
    if (withServer) {
        const double seconds = std::chrono::duration<double>(measured.to - measured.from).count();
        table.add({name, "requests answered a second", answered / seconds, "", {}});
    }
    figures = {sender::summarize(latencies.ms).p99, ticks.p99, work.p99};
    return true;
}

long residentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The program on one core (taskset) and 8 clients asking for /api/status as fast as answered.
bool requestsOnOneCore(const std::string& tokenFile, double seconds, ResultTable& table, std::string& error)
{
    RunningProgram program(BRIDGE_PROGRAM);
    const int core = int(std::thread::hardware_concurrency()) - 1;
    if (!startProgram(program, error, {"--http", std::to_string(HttpPort), "--http-token-file", tokenFile},
                      {"taskset", "-c", std::to_string(core)}))
        return false;
    std::this_thread::sleep_for(1s);
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            HttpClient client;
            while (!stop)
                answered += client.get("/api/status") ? 1 : 0;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& client : clients)
        client.join();
    table.add({"status page: the program on one core", "/api/status answered a second", answered / seconds, "", {}});
    table.add({"status page: the program on one core", "resident memory after them", double(residentKiB(program.process.pid())),
               "KiB", {}});
    return stopProgram(program, error);
}

}  // namespace

bool benchStatusPage(bool quick, ResultTable& table, std::string& error)
{
    const std::filesystem::path tokenFile =
        std::filesystem::temp_directory_path() / ("lumeto-bench-token-" + std::to_string(::getpid()));
    std::filesystem::remove(tokenFile);
    const int samples = quick ? 150 : 1000;
    RunFigures without, with;
    const bool ran = measure(false, samples, tokenFile.string(), table, without, error) &&
                     measure(true, samples, tokenFile.string(), table, with, error);
    if (ran) {
        const std::string name = "status page: with the server against without";
        table.add({name, "latency p99 ratio", with.latencyP99 / without.latencyP99, "x", 1.1});
        table.add({name, "tick |period - 20 ms| p99 ratio", with.tickP99 / without.tickP99, "x", 1.1});
        table.add({name, "tick handler p99 ratio", with.workP99 / without.workP99, "x", 1.1});
    }
    // Memory of the server at rest: the program without and with --http, idle.
    bool rest = ran;
    for (bool withServer : {false, true}) {
        if (!rest)
            break;
        RunningProgram program(BRIDGE_PROGRAM);
        std::vector<std::string> arguments;
        if (withServer)
            arguments = {"--http", std::to_string(HttpPort), "--http-token-file", tokenFile.string()};
        rest = startProgram(program, error, arguments);
        if (!rest)
            break;
        std::this_thread::sleep_for(2s);
        table.add({"status page: at rest", withServer ? "resident memory, --http" : "resident memory, without",
                   double(residentKiB(program.process.pid())), "KiB", {}});
        rest = stopProgram(program, error);
    }
    const bool oneCore = rest && requestsOnOneCore(tokenFile.string(), quick ? 3 : 10, table, error);
    std::filesystem::remove(tokenFile);
    return oneCore;
}
