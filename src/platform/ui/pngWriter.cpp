#include "platform/ui/pngWriter.h"

#include <array>
#include <fstream>

namespace ui {

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char type[5], const std::vector<std::uint8_t>& body)
{
    putBigEndian(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, crc32(out.data() + typeAt, 4 + body.size()));
}

// Deflate's bits go out from the lowest bit of each byte; its Huffman codes go out from their
// highest bit.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void bits(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            put((value >> i) & 1);
    }
    void code(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            put((code >> i) & 1);
    }
    void flush()
    {
        if (count_ > 0)
            out_.push_back(static_cast<std::uint8_t>(byte_));
        byte_ = 0;
        count_ = 0;
    }

private:
    void put(std::uint32_t bit)
    {
        byte_ |= bit << count_;
        if (++count_ == 8)
            flush();
    }
    std::vector<std::uint8_t>& out_;
    std::uint32_t byte_ = 0;
    int count_ = 0;
};

// The fixed Huffman code of a literal, a length or the end of the block.
void literalOrLength(BitWriter& out, int symbol)
{
    if (symbol < 144)
        out.code(0x30 + static_cast<std::uint32_t>(symbol), 8);
    else if (symbol < 256)
        out.code(0x190 + static_cast<std::uint32_t>(symbol - 144), 9);
    else if (symbol < 280)
        out.code(static_cast<std::uint32_t>(symbol - 256), 7);
    else
        out.code(0xC0 + static_cast<std::uint32_t>(symbol - 280), 8);
}

void copy(BitWriter& out, int length, int distance)
{
    static constexpr int LengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int LengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr int DistanceBase[] = {1,   2,   3,    4,    5,    7,    9,    13,    17,    25,
                                           33,  49,  65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr int DistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    int l = 28;
    while (LengthBase[l] > length)
        --l;
    literalOrLength(out, 257 + l);
    out.bits(static_cast<std::uint32_t>(length - LengthBase[l]), LengthExtra[l]);
    int d = 29;
    while (DistanceBase[d] > distance)
        --d;
    out.code(static_cast<std::uint32_t>(d), 5);
    out.bits(static_cast<std::uint32_t>(distance - DistanceBase[d]), DistanceExtra[d]);
}

// A zlib stream of one deflate block with the fixed codes. A window picture is mostly runs of
// one colour and rows like the one above, so copies from the byte before, the pixel before and
// the pixel above make it small enough without a search.
std::vector<std::uint8_t> zlibOf(const std::vector<std::uint8_t>& raw, std::size_t rowSize)
{
    constexpr std::size_t MinCopy = 3;
    constexpr std::size_t MaxCopy = 258;
    std::vector<std::uint8_t> z{0x78, 0x01};
    BitWriter out(z);
    out.bits(1, 1);  // the last block
    out.bits(1, 2);  // of fixed codes
    const std::size_t distances[] = {1, 3, rowSize};
    for (std::size_t at = 0; at < raw.size();) {
        std::size_t best = 0;
        std::size_t from = 0;
        for (const std::size_t distance : distances) {
            if (distance > at || distance > 32768)
                continue;
            std::size_t n = 0;
            while (n < MaxCopy && at + n < raw.size() && raw[at + n] == raw[at + n - distance])
                ++n;
            if (n > best) {
                best = n;
                from = distance;
            }
        }
        if (best >= MinCopy) {
            copy(out, static_cast<int>(best), static_cast<int>(from));
            at += best;
        } else {
            literalOrLength(out, raw[at]);
            ++at;
        }
    }
    literalOrLength(out, 256);
    out.flush();
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(z, b << 16 | a);
    return z;
}

}  // namespace

bool writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (width <= 0 || height <= 0 || rgb.size() != w * h * 3)
        return false;
    std::vector<std::uint8_t> raw;  // each row after its filter byte (0: none)
    raw.reserve(h * (1 + w * 3));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + static_cast<std::ptrdiff_t>(y * w * 3),
                   rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * w * 3));
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits per sample, RGB
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlibOf(raw, 1 + w * 3));
    putChunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}

}  // namespace ui
