// SPDX-License-Identifier: MIT
#include "gif_image.h"

#include <array>
#include <cstddef>

namespace torvel::test {
namespace {

using Palette = std::vector<std::array<std::uint8_t, 3>>;

// Reads bytes through a cursor. Past the end, byte() returns 0 and sets failed, so callers can
// read a whole header and check failed() once.
class ByteReader
{
public:
    explicit ByteReader(std::string_view bytes) : m_bytes(bytes) { }
    bool has(std::size_t n) const { return m_at + n <= m_bytes.size(); }
    std::uint8_t byte() { return has(1) ? static_cast<std::uint8_t>(m_bytes[m_at++]) : fail(); }
    unsigned little16()
    {
        const unsigned low = byte();
        // Little-endian: the bytes 0x2C 0x01 give 300.
        return low | unsigned(byte()) << 8;
    }
    bool failed() const { return m_failed; }
    // The data sub-blocks up to their empty terminator, joined.
    std::vector<std::uint8_t> subBlocks()
    {
        std::vector<std::uint8_t> data;
        // Each sub-block starts with its size byte and a size of 0 ends the list. After a failed
        // read byte() returns 0, which also ends the loop.
        for (std::uint8_t size = byte(); size != 0 && !m_failed; size = byte())
            for (int i = 0; i < size; ++i)
                data.push_back(byte());
        return data;
    }
    Palette palette(int entries)
    {
        Palette colours(static_cast<std::size_t>(entries));
        for (auto &c : colours)
            c = {byte(), byte(), byte()};
        return colours;
    }

private:
    std::uint8_t fail()
    {
        m_failed = true;
        return 0;
    }
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_failed = false;
};

// Variable-width LZW as GIF writes it: codes least significant bit first, up to 12 bits.
std::optional<std::vector<std::uint8_t>> lzwDecode(const std::vector<std::uint8_t> &data,
                                                   int minCodeSize, std::size_t pixels)
{
    if (minCodeSize < 2 || minCodeSize > 8)
        return std::nullopt;
    // With minCodeSize 2, clear is 4 and end is 5, and the first codes are 3 bits wide.
    const unsigned clear = 1u << minCodeSize, end = clear + 1;
    std::vector<std::vector<std::uint8_t>> table;
    int width = 0;
    const auto reset = [&] {
        // The clear and end slots stay empty, so a data code that names them is rejected below.
        table.assign(clear + 2, {});
        for (unsigned i = 0; i < clear; ++i)
            table[i] = {static_cast<std::uint8_t>(i)};
        width = minCodeSize + 1;
    };
    reset();
    std::vector<std::uint8_t> out;
    std::size_t bit = 0;
    std::optional<unsigned> previous;
    // Reads only while a whole code remains. Running out before the end code gives nullopt.
    while (bit + std::size_t(width) <= data.size() * 8) {
        unsigned code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= unsigned(data[bit / 8] >> (bit % 8) & 1u) << i;
        if (code == clear) {
            reset();
            previous.reset();
            continue;
        }
        if (code == end)
            return out.size() == pixels ? std::optional(out) : std::nullopt;
        std::vector<std::uint8_t> entry;
        if (code < table.size() && !table[code].empty())
            entry = table[code];
        else if (previous && code == table.size()) {
            entry = table[*previous];
            entry.push_back(entry.front());
        } else {
            return std::nullopt;
        }
        // After a clear, the first code adds nothing. The table stops growing at 4096 entries.
        if (previous && table.size() < 4096) {
            std::vector<std::uint8_t> added = table[*previous];
            added.push_back(entry.front());
            table.push_back(std::move(added));
            // The table starts at clear + 2 entries. With minCodeSize 2 it starts at 6, and when
            // it reaches 8 the width goes from 3 to 4.
            if (table.size() == (1u << width) && width < 12)
                ++width;
        }
        out.insert(out.end(), entry.begin(), entry.end());
        previous = code;
    }
    return std::nullopt; // no end code
}

// The row order of an interlaced picture: every 8th from 0, from 4, every 4th from 2, odd.
std::vector<int> rowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Height 10 gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (auto [start, step] : {std::pair {0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}

} // namespace

std::optional<GifImage> decodeGif(std::string_view bytes)
{
    if (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")
        return std::nullopt;
    ByteReader in(bytes.substr(6));
    GifImage image;
    image.width = int(in.little16());
    image.height = int(in.little16());
    // Bit 0x80 marks a global table, and its low 3 bits give 2 << n entries: n = 7 gives 256.
    const std::uint8_t screen = in.byte();
    in.byte(); // background colour
    in.byte(); // aspect ratio
    Palette global;
    if (screen & 0x80)
        global = in.palette(2 << (screen & 7));
    if (in.failed() || image.width == 0 || image.height == 0)
        return std::nullopt;
    // Every pixel starts with alpha 0, so pixels the picture does not draw stay transparent.
    image.pixels.assign(std::size_t(image.width) * std::size_t(image.height), Rgba {});

    std::optional<std::uint8_t> transparent;
    bool drawn = false;
    // A read past the end stops the loop and gives nullopt, as does a missing trailer.
    for (std::uint8_t block = in.byte(); !in.failed(); block = in.byte()) {
        if (block == 0x3B) // trailer
            return drawn ? std::optional(image) : std::nullopt;
        if (block == 0x21) {
            const std::uint8_t label = in.byte();
            const std::vector<std::uint8_t> data = in.subBlocks();
            // A graphic control extension with its transparency bit set gives the index in
            // data[3]. It is never reset, so it applies to every picture after it.
            if (label == 0xF9 && data.size() == 4 && (data[0] & 1))
                transparent = data[3];
            continue;
        }
        // Only an extension (0x21), an image descriptor (0x2C) or the trailer (0x3B) may follow.
        if (block != 0x2C)
            return std::nullopt;
        const int left = int(in.little16()), top = int(in.little16());
        const int width = int(in.little16()), height = int(in.little16());
        const std::uint8_t flags = in.byte();
        const Palette local = (flags & 0x80) ? in.palette(2 << (flags & 7)) : Palette();
        const Palette &colours = local.empty() ? global : local;
        const int minCodeSize = in.byte();
        const auto indices
            = lzwDecode(in.subBlocks(), minCodeSize, std::size_t(width) * std::size_t(height));
        // Later pictures are decoded and checked too, so a broken one rejects the whole file.
        if (in.failed() || !indices || colours.empty() || left + width > image.width
            || top + height > image.height)
            return std::nullopt;
        if (drawn)
            continue; // only the first picture counts
        const std::vector<int> rows = rowOrder(height, flags & 0x40);
        std::size_t next = 0;
        for (int row : rows) {
            for (int x = 0; x < width; ++x) {
                // lzwDecode gave exactly width * height indices, which is the count this loop
                // takes.
                const std::uint8_t index = (*indices)[next++];
                if (index >= colours.size())
                    return std::nullopt;
                // Transparent indices are skipped and keep alpha 0.
                if (transparent && index == *transparent)
                    continue;
                const auto &c = colours[index];
                image.pixels[std::size_t(top + row) * std::size_t(image.width)
                             + std::size_t(left + x)]
                    = Rgba {c[0], c[1], c[2], 255};
            }
        }
        drawn = true;
    }
    return std::nullopt; // no trailer
}

} // namespace torvel::test
