// SPDX-License-Identifier: MIT
#include "valid_utf8.h"

#include <glib.h>
#include <memory>

namespace torvel {

std::string validUtf8(std::string_view text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    // Otherwise glib allocates a repaired copy; the unique_ptr frees it with g_free once it has
    // been copied into the returned string.
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), &g_free);
    return valid.get();
}

} // namespace torvel
