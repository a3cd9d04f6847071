#include "output/lumetoStream.h"

#include <span>
#include <utility>

#include "output/usbEncoder.h"

bool LumetoStream::writeBoth(const UsbLink& link, const UsbFrame& frame)
{
    std::uint8_t stream[MaxUsbStreamLength];
    bool ok = true;
    for (const auto& [first, code] : {std::pair{0u, Universe1Code}, std::pair{512u, Universe2Code}}) {
        const std::size_t length =
            EncodeUniverse(std::span<const std::uint8_t, 512>(frame.channels.data() + first, 512), code, stream);
        ok = link.write(stream, length) && ok;
    }
    return ok;
}

bool LumetoStream::opened(const UsbLink& link, const UsbFrame& frame)
{
    sentNumber_ = frame.number;
    lastFrameAt_ = Clock::now();
    return writeBoth(link, frame);
}

bool LumetoStream::send(const UsbLink& link, const UsbFrame& frame)
{
    if (frame.number == sentNumber_)
        return AnswersPoll(link);  // no hand-over for a while
    sentNumber_ = frame.number;
    lastFrameAt_ = Clock::now();
    return writeBoth(link, frame);
}
