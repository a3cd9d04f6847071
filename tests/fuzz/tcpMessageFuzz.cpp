// Fuzz target: one TCP connection served by the real connection handler, its byte stream cut
// into arbitrary pieces (and broken off by errors or time-outs), with a tick after each stored
// frame. Checks that every acknowledged message is exactly one well-formed message of the
// stream (length 1..1052, then that many bytes, answered with its last byte), that the reader
// never takes bytes of the next message, that the stored frame is that message's frame, and
// the rules of the tick (fuzzIntake.h).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzIntake.h"
#include "platform/net/tcpServer.h"

namespace {

// A connection whose receives deliver the fuzzer's bytes in pieces that the fuzzer chooses.
class FuzzedConnection final : public net::TcpConnection {
public:
    FuzzedConnection(FrameStore& store, FuzzedDataProvider& input) : store_(store), input_(input) {}

    const std::string& peerAddress() const override { return address_; }
    const std::string& peerPort() const override { return port_; }

    int receive(void* buffer, int count, int) override
    {
        if (closed_)
            invariantBroken("receive after close");
        checkStoredAndTick();
        if (count <= 0)
            invariantBroken("receive asked for no bytes");
        // The reader asks for the rest of the length, then for the rest of the frame: never for
        // bytes beyond the message it is reading.
        const std::size_t wanted = message_.size() + static_cast<std::size_t>(count);
        if (message_.size() < 4 ? wanted > 4 : wanted > 4 + messageLength())
            invariantBroken("a receive reaches beyond the message being read");
        if (input_.remaining_bytes() == 0)
            return 0;  // the peer has closed
        const auto kind = input_.ConsumeIntegral<std::uint8_t>();
        if (kind == 0xFF)
            return -1;  // an error, or nothing came within the time
        const int size = kind < 0x80 ? std::min(count, kind % 16 + 1) : count;
        const std::vector<std::uint8_t> piece = input_.ConsumeBytes<std::uint8_t>(static_cast<std::size_t>(size));
        if (piece.empty())
            return 0;
        std::copy(piece.begin(), piece.end(), static_cast<std::uint8_t*>(buffer));
        message_.insert(message_.end(), piece.begin(), piece.end());
        return static_cast<int>(piece.size());
    }

    int send(const void* buffer, int count, int) override
    {
        if (count != 1)
            invariantBroken("an acknowledgement is not one byte");
        if (message_.size() < 4)
            invariantBroken("acknowledged before a whole length");
        const std::size_t n = messageLength();
        const auto signedLength = static_cast<std::int32_t>(n);
        if (signedLength <= 0 || signedLength > InputCapacity)
            invariantBroken("acknowledged a message whose length is refused");
        if (message_.size() != 4 + n)
            invariantBroken("acknowledged an incomplete message");
        if (*static_cast<const std::uint8_t*>(buffer) != message_.back())
            invariantBroken("the acknowledgement is not the frame's last byte");
        acknowledged_.assign(message_.begin() + 4, message_.end());
        message_.clear();
        return 1;
    }

    void close() override { closed_ = true; }

    // The last acknowledged frame must be the pending one; then the tick takes it.
    void checkStoredAndTick()
    {
        if (acknowledged_.empty())
            return;
        const StoreSnapshot store = snapshotStore(store_);
        if (store.count != static_cast<std::int32_t>(acknowledged_.size())
            || !std::equal(acknowledged_.begin(), acknowledged_.end(), store.buffer.begin()))
            invariantBroken("the acknowledged frame is not the pending one");
        acknowledged_.clear();
        tickAndCheck(store_);
    }

    bool closed() const { return closed_; }

private:
    std::size_t messageLength() const
    {
        return static_cast<std::uint32_t>(message_[0]) | static_cast<std::uint32_t>(message_[1]) << 8
               | static_cast<std::uint32_t>(message_[2]) << 16 | static_cast<std::uint32_t>(message_[3]) << 24;
    }

    FrameStore& store_;
    FuzzedDataProvider& input_;
    const std::string address_ = "127.0.0.1";
    const std::string port_ = "40000";
    std::vector<std::uint8_t> message_;       // bytes of the message being read
    std::vector<std::uint8_t> acknowledged_;  // frame acknowledged and not yet checked
    bool closed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzedIntake intake = fuzzIntake();
    FuzzedDataProvider input(data, size);
    FuzzedConnection connection(intake.store, input);
    intake.tcp.fTCPServerAccept(connection);
    if (!connection.closed())
        invariantBroken("the handler returned without closing the connection");
    connection.checkStoredAndTick();
    tickAndCheck(intake.store);
    return 0;
}
