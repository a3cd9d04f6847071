#include "senderRun.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <unordered_set>

#include "frameMessage.h"
#include "senderLink.h"
#include "senderTally.h"
#include "stamp.h"

namespace sender {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

constexpr int MaxWrongReports = 5;  // further wrong acknowledgements are only counted

class SenderRun {
public:
    SenderRun(const SenderOptions& options, std::ostream& out, std::ostream& err,
              const std::atomic<bool>& stop)
        : options_(options), out_(out), err_(err), stop_(stop),
          timeout_(std::chrono::milliseconds(options.timeoutMs))
    {
    }

    int run()
    {
        const int code = options_.protocol == Protocol::Tcp ? runTcp() : runUdp();
        if (tally_.total.acknowledged == 0 && tally_.total.lost > 0)
            err_ << "frameSender: nothing was acknowledged; " << nothingAcknowledgedHint() << '\n';
        if (started_) {
            out_ << "summary: ";
            printCounts(out_, tally_.total);
        }
        return code;
    }

private:
    struct Outstanding {
        std::int64_t stamp;
        Clock::time_point sentAt;
    };

    bool finished(std::uint64_t index) const
    {
        if (stop_.load())
            return true;
        if (options_.duration > 0) {
            // A paced frame whose time falls at or past the end is not sent either: a sleep until
            // a frame's time may end a little early (Windows), so the clock alone could let one
            // more frame out.
            const auto end = start_ + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(options_.duration));
            return Clock::now() >= end || (options_.rate > 0 && sendTime(index) >= end);
        }
        return index >= options_.count;
    }

    Clock::time_point sendTime(std::uint64_t index) const
    {
        if (options_.rate <= 0)
            return Clock::now();
        return start_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(index) / options_.rate));
    }

    std::vector<std::uint8_t> frame(std::uint64_t index) const
    {
        return finishFrame(channelLevels(options_.pattern, index), options_.wrongChecksum);
    }

    void reportSecondIfDue()
    {
        if (!options_.everySecond || Clock::now() < nextReport_)
            return;
        ++secondsReported_;
        out_ << secondsReported_ << " s: ";
        printCounts(out_, tally_.interval);
        out_.flush();
        tally_.interval = {};
        nextReport_ += std::chrono::seconds(1);
    }

    void reportWrong(const std::string& text)
    {
        tally_.wrong();
        if (tally_.total.wrong <= MaxWrongReports)
            err_ << "frameSender: " << text << '\n';
        if (tally_.total.wrong == MaxWrongReports)
            err_ << "frameSender: further wrong acknowledgements are only counted\n";
    }

    static int codeFor(LinkStatus status)
    {
        switch (status) {
        case LinkStatus::Ok: return ExitOk;
        case LinkStatus::Refused: return ExitRefused;
        case LinkStatus::TimedOut: return ExitTimeout;
        case LinkStatus::Closed: return ExitClosed;
        case LinkStatus::Failed: return ExitNetworkError;
        }
        return ExitNetworkError;
    }

    int fail(LinkStatus status, const std::string& error)
    {
        err_ << "frameSender: " << error << '\n';
        return codeFor(status);
    }

    // What to check when not one frame came back: frames that reach something else, or (UDP)
    // datagrams the bridge drops unanswered for their stamps.
    std::string nothingAcknowledgedHint() const
    {
        const std::string target = options_.host + ":" + std::to_string(options_.port);
        if (options_.protocol == Protocol::Tcp)
            return "check that " + target + " is the bridge's TCP port (20000).";
        return "check that " + target + " is the bridge's UDP port (20001),\n" +
               "  that its acknowledgements reach UDP port " + std::to_string(options_.ackPort) +
               " here (the bridge always sends them to 20002;\n"
               "  is a firewall in the way?), and that the stamps are fresh: the bridge drops,\n"
               "  unanswered, every datagram whose stamp is not above the last one it accepted:\n"
               "  stamps behind the bridge's start time (this machine's local clock or time zone\n"
               "  behind the bridge's) or behind the stamps of an earlier, faster run (at --rate 0\n"
               "  they run ahead of the clock: wait until it has caught up, or restart the bridge).";
    }

    int endCode()
    {
        if (tally_.total.wrong > 0) {
            err_ << "frameSender: " << tally_.total.wrong << " wrong acknowledgements\n";
            return ExitWrongAck;
        }
        if (tally_.total.lost > 0) {
            err_ << "frameSender: " << tally_.total.lost << " of " << tally_.total.sent
                 << " frames not acknowledged within " << options_.timeoutMs << " ms\n";
            return ExitTimeout;
        }
        return ExitOk;
    }

    // TCP: every message waits for its one-byte acknowledgement before the next one goes.
    int runTcp()
    {
        TcpLink link;
        std::string error;
        if (const auto status = link.connect(options_.host, options_.port, options_.timeoutMs, error);
            status != LinkStatus::Ok)
            return fail(status, error);
        begin();
        for (std::uint64_t index = 0; !finished(index); ++index) {
            std::this_thread::sleep_until(sendTime(index));
            const auto bytes = frame(index);
            const auto sentAt = Clock::now();
            if (const auto status = link.send(tcpMessage(bytes), error); status != LinkStatus::Ok)
                return fail(status, error + " after " + std::to_string(index) + " frames");
            tally_.sent();
            std::uint8_t ack = 0;
            const auto status = link.receiveByte(ack, options_.timeoutMs, error);
            if (status == LinkStatus::TimedOut) {
                tally_.lost();
                return fail(status, "no acknowledgement for frame " + std::to_string(index + 1) +
                                        " within " + std::to_string(options_.timeoutMs) + " ms");
            }
            if (status != LinkStatus::Ok)
                return fail(status, error + " after " + std::to_string(index) + " frames");
            if (ack == expectedTcpAck(bytes)) {
                tally_.acknowledged(millisecondsSince(sentAt));
            } else {
                char text[96];
                std::snprintf(text, sizeof text,
                              "wrong acknowledgement for frame %llu: expected 0x%02X, got 0x%02X",
                              static_cast<unsigned long long>(index + 1), expectedTcpAck(bytes), ack);
                reportWrong(text);
            }
            reportSecondIfDue();
        }
        return endCode();
    }

    // UDP: datagrams go out on schedule; acknowledgements are matched to their stamps as they
    // come. At rate 0 each datagram waits for its acknowledgement (or the time-out) first.
    int runUdp()
    {
        std::string error;
        if (const auto status = udp_.open(options_.host, options_.port, options_.ackPort, error);
            status != LinkStatus::Ok)
            return fail(status, error);
        begin();
        for (std::uint64_t index = 0; !finished(index); ++index) {
            if (const auto status = serviceAcks(sendTime(index), false, error); status != LinkStatus::Ok)
                return fail(status, error);
            lastStamp_ = nextStamp(localStampNow(), lastStamp_);
            if (const auto status = udp_.send(udpDatagram(frame(index), lastStamp_), error);
                status != LinkStatus::Ok)
                return fail(status, error);
            outstanding_.push_back({lastStamp_, Clock::now()});
            tally_.sent();
            if (options_.rate <= 0) {
                if (const auto status = serviceAcks(Clock::time_point::max(), true, error);
                    status != LinkStatus::Ok)
                    return fail(status, error);
            }
            reportSecondIfDue();
        }
        if (const auto status = serviceAcks(Clock::time_point::max(), true, error); status != LinkStatus::Ok)
            return fail(status, error);
        return endCode();
    }

    // Takes acknowledgements until `until`, or until none is outstanding when `untilAllAnswered`;
    // a datagram not acknowledged within the time-out counts as lost.
    LinkStatus serviceAcks(Clock::time_point until, bool untilAllAnswered, std::string& error)
    {
        std::vector<std::uint8_t> datagram;
        for (;;) {
            while (!outstanding_.empty() && Clock::now() - outstanding_.front().sentAt >= timeout_) {
                expired_.insert(outstanding_.front().stamp);
                outstanding_.pop_front();
                tally_.lost();
            }
            if (untilAllAnswered && outstanding_.empty())
                return LinkStatus::Ok;
            auto wake = until;
            if (!outstanding_.empty())
                wake = std::min(wake, outstanding_.front().sentAt + timeout_);
            if (!untilAllAnswered && Clock::now() >= until)
                return LinkStatus::Ok;
            const auto status = udp_.receive(datagram, remainingMs(wake), error);
            if (status == LinkStatus::Failed)
                return status;
            if (status == LinkStatus::Ok)
                matchAck(datagram);
        }
    }

    void matchAck(const std::vector<std::uint8_t>& datagram)
    {
        std::int64_t stamp = 0;
        if (!readAckStamp(datagram, stamp)) {
            reportWrong("wrong acknowledgement: " + std::to_string(datagram.size()) +
                        " bytes instead of 8");
            return;
        }
        for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
            if (it->stamp == stamp) {
                tally_.acknowledged(millisecondsSince(it->sentAt));
                outstanding_.erase(it);
                return;
            }
        }
        if (expired_.count(stamp) != 0)
            return;  // a late answer to a frame already counted as lost
        reportWrong("wrong acknowledgement: stamp " + std::to_string(stamp) +
                    " was not sent or was already acknowledged");
    }

    void begin()
    {
        started_ = true;
        start_ = Clock::now();
        nextReport_ = start_ + std::chrono::seconds(1);
    }

    const SenderOptions& options_;
    std::ostream& out_;
    std::ostream& err_;
    const std::atomic<bool>& stop_;
    const Clock::duration timeout_;
    bool started_ = false;  // connected (TCP) or the acknowledgement port bound (UDP)
    Clock::time_point start_;
    Clock::time_point nextReport_;
    int secondsReported_ = 0;
    SenderTally tally_;

    UdpLink udp_;
    std::int64_t lastStamp_ = 0;
    std::deque<Outstanding> outstanding_;  // in the order sent
    std::unordered_set<std::int64_t> expired_;
};

}  // namespace

int runSender(const SenderOptions& options, std::ostream& out, std::ostream& err,
              const std::atomic<bool>& stop)
{
    return SenderRun(options, out, err, stop).run();
}

}  // namespace sender
