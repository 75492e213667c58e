// SPDX-License-Identifier: MIT
#pragma once

// The text of one XML element being read, bounded so that a huge text node (a name of a
// gigabyte) costs a fixed amount of memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace torvel {

class XmlText
{
public:
    static constexpr std::size_t kMaxBytes = std::size_t(64) * 1024;

    void begin()
    {
        m_active = true;
        m_text.clear();
    }
    bool active() const { return m_active; }
    void append(std::string_view piece)
    {
        if (!m_active)
            return;
        std::size_t room = kMaxBytes - m_text.size();
        if (piece.size() > room) {
            // Cut on a character boundary so that the text stays valid UTF-8.
            std::size_t cut = room;
            while (cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80)
                --cut;
            piece = piece.substr(0, cut);
        }
        m_text.append(piece);
    }
    // Ends the element; the text is valid until the next begin().
    const std::string &finish()
    {
        m_active = false;
        return m_text;
    }

private:
    bool m_active = false;
    std::string m_text;
};

} // namespace torvel
