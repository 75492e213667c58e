// SPDX-License-Identifier: MIT
#include "fit_reader.h"

#include "fit_crc.h"
#include "fit_fields.h"
#include "fit_messages.h"
#include "read_errors.h"
#include "read_track.h"

#include <array>
#include <optional>
#include <string>

namespace torvel {

namespace {

// A record with a point takes 13 bytes at the least (a header, a time, a position) and some 30
// in most files: a list reserved for the least is never copied to grow, and the pages it
// does not fill are never touched.
constexpr std::uintmax_t kReservedBytesPerPoint = 13;
constexpr std::size_t kShortHeader = 12;
constexpr std::size_t kLongHeader = 14;
constexpr std::size_t kLocalTypes = 16;

// The file's bytes, read through a buffer, with the CRC of every byte taken so far.
class FitInput
{
public:
    explicit FitInput(std::istream &in) : m_in(in) { }

    // n bytes into out; false when the file ends before them (out holds what there was).
    bool take(std::size_t n, std::string &out)
    {
        out.clear();
        while (out.size() < n) {
            if (m_at == m_end && !refill())
                return false;
            const std::size_t step = std::min(n - out.size(), m_end - m_at);
            out.append(m_buffer.data() + m_at, step);
            m_at += step;
        }
        m_crc = fitCrc(m_crc, out);
        m_taken += n;
        return true;
    }
    bool atEnd() { return m_at == m_end && !refill(); }
    bool failed() const { return m_in.bad(); }
    std::uint16_t crc() const { return m_crc; }
    void resetCrc() { m_crc = 0; }
    std::uintmax_t taken() const { return m_taken; }

private:
    bool refill()
    {
        m_in.read(m_buffer.data(), std::streamsize(m_buffer.size()));
        m_at = 0;
        m_end = std::size_t(m_in.gcount());
        return m_end > 0;
    }

    std::istream &m_in;
    std::array<char, std::size_t(64) * 1024> m_buffer {};
    std::size_t m_at = 0;
    std::size_t m_end = 0;
    std::uint16_t m_crc = 0;
    std::uintmax_t m_taken = 0;
};

unsigned byteAt(const std::string &bytes, std::size_t i)
{
    return static_cast<unsigned char>(bytes[i]);
}

unsigned littleEndian16(const std::string &bytes, std::size_t at)
{
    return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

// How one file of a chain ended.
enum class FileEnd { Whole, CutShort, Damaged, Limit };

class FitFile
{
public:
    FitFile(FitInput &input, FitMessages &messages) : m_input(input), m_messages(messages) { }

    // Reads one file of the chain from its header to its CRC.
    FileEnd read();
    const std::string &damage() const { return m_damage; }

private:
    FileEnd damaged(std::string what)
    {
        m_damage = std::move(what);
        return FileEnd::Damaged;
    }
    FileEnd readRecord(std::uintmax_t recordsEnd);
    FileEnd readDefinition(unsigned header);

    FitInput &m_input;
    FitMessages &m_messages;
    std::array<std::optional<FitDefinition>, kLocalTypes> m_definitions;
    std::string m_bytes;
    std::string m_damage;
};

FileEnd FitFile::read()
{
    m_input.resetCrc();
    const std::uintmax_t start = m_input.taken();
    if (!m_input.take(1, m_bytes))
        return FileEnd::CutShort;
    const std::size_t headerSize = byteAt(m_bytes, 0);
    if (headerSize != kShortHeader && headerSize != kLongHeader)
        return damaged("su cabecera FIT no tiene un tamaño válido");
    std::string header = m_bytes;
    if (!m_input.take(headerSize - 1, m_bytes))
        return FileEnd::CutShort;
    header += m_bytes;
    if (header.compare(8, 4, ".FIT") != 0)
        return damaged("le falta la marca «.FIT» de su cabecera");
    if (headerSize == kLongHeader) {
        const unsigned stated = littleEndian16(header, 12);
        if (stated != 0 && stated != fitCrc(0, std::string_view(header).substr(0, 12)))
            return damaged("el CRC de su cabecera FIT no coincide");
    }
    const std::uintmax_t dataSize
        = littleEndian16(header, 4) | std::uintmax_t(littleEndian16(header, 6)) << 16;
    const std::uintmax_t recordsEnd = start + headerSize + dataSize;
    m_messages.startFile();
    while (m_input.taken() < recordsEnd) {
        const FileEnd end = readRecord(recordsEnd);
        if (end != FileEnd::Whole)
            return end;
    }
    const std::uint16_t computed = m_input.crc();
    if (!m_input.take(2, m_bytes))
        return FileEnd::CutShort;
    if (littleEndian16(m_bytes, 0) != computed)
        return damaged("su CRC no coincide con su contenido");
    return FileEnd::Whole;
}

FileEnd FitFile::readDefinition(unsigned header)
{
    // reserved, architecture, global number (2 bytes), number of fields
    if (!m_input.take(5, m_bytes))
        return FileEnd::CutShort;
    FitDefinition definition;
    const unsigned architecture = byteAt(m_bytes, 1);
    if (architecture > 1)
        return damaged("una definición de mensaje FIT de arquitectura desconocida");
    definition.bigEndian = architecture == 1;
    definition.globalNumber
        = std::uint16_t(definition.bigEndian ? byteAt(m_bytes, 2) << 8 | byteAt(m_bytes, 3)
                                             : littleEndian16(m_bytes, 2));
    const std::size_t fieldCount = byteAt(m_bytes, 4);
    if (!m_input.take(3 * fieldCount, m_bytes))
        return FileEnd::CutShort;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        FitField field {std::uint8_t(byteAt(m_bytes, 3 * i)),
                        std::uint8_t(byteAt(m_bytes, 3 * i + 1)),
                        std::uint8_t(byteAt(m_bytes, 3 * i + 2))};
        if (field.size == 0)
            return damaged("una definición de mensaje FIT con un campo de 0 bytes");
        definition.fields.push_back(field);
    }
    if (header & 0x20) { // developer fields follow
        if (!m_input.take(1, m_bytes))
            return FileEnd::CutShort;
        const std::size_t developerCount = byteAt(m_bytes, 0);
        if (!m_input.take(3 * developerCount, m_bytes))
            return FileEnd::CutShort;
        for (std::size_t i = 0; i < developerCount; ++i)
            definition.developerBytes += byteAt(m_bytes, 3 * i + 1);
    }
    // A later definition of a local type replaces the earlier one.
    m_definitions[header & 0x0F] = std::move(definition);
    return FileEnd::Whole;
}

FileEnd FitFile::readRecord(std::uintmax_t recordsEnd)
{
    if (!m_input.take(1, m_bytes))
        return FileEnd::CutShort;
    const unsigned header = byteAt(m_bytes, 0);
    std::optional<unsigned> compressedOffset;
    unsigned local = 0;
    if (header & 0x80) { // a data message with a compressed timestamp
        local = (header >> 5) & 0x03;
        compressedOffset = header & 0x1F;
    } else if (header & 0x40) {
        const FileEnd end = readDefinition(header);
        if (end == FileEnd::Whole && m_input.taken() > recordsEnd)
            return damaged("un mensaje FIT que pasa del final que declara su cabecera");
        return end;
    } else {
        local = header & 0x0F;
    }
    const std::optional<FitDefinition> &definition = m_definitions[local];
    if (!definition)
        return damaged("un mensaje FIT de datos sin su definición");
    // At most 255 fields of 255 bytes and 255 developer fields of 255 bytes: 130 050 bytes.
    if (!m_input.take(definition->dataBytes(), m_bytes))
        return FileEnd::CutShort;
    if (m_input.taken() > recordsEnd)
        return damaged("un mensaje FIT que pasa del final que declara su cabecera");
    if (!m_messages.onMessage(*definition, m_bytes, compressedOffset))
        return FileEnd::Limit;
    return FileEnd::Whole;
}

} // namespace

bool looksLikeFit(std::string_view head)
{
    if (head.size() < kShortHeader)
        return false;
    const auto size = static_cast<unsigned char>(head[0]);
    return (size == kShortHeader || size == kLongHeader) && head.substr(8, 4) == ".FIT";
}

ReadResult FitReader::read(std::istream &in, const ReadContext &context)
{
    FitInput input(in);
    FitMessages messages(context.limits, std::size_t(context.fileBytes / kReservedBytesPerPoint));
    // One file after another until the bytes end; each whole file's CRC is checked.
    do {
        FitFile file(input, messages);
        const FileEnd end = file.read();
        if (input.failed())
            return failedRead(ioError("error de lectura"));
        if (end == FileEnd::Limit)
            return failedRead(messages.limitError());
        // A damaged file keeps the whole records with points read before the damage.
        if (end != FileEnd::Whole && messages.pointCount() == 0)
            return failedRead(damagedFileError(end == FileEnd::CutShort
                                                   ? "el archivo FIT se corta antes de su final"
                                                   : file.damage()));
        if (end != FileEnd::Whole)
            break;
    } while (!input.atEnd());
    return readTrackResult(messages.takeTrack());
}

} // namespace torvel
