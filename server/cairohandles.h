// SPDX-License-Identifier: MIT
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace torvel {

// Owners of cairo's surfaces and contexts, and a cairo write function that appends to a
// std::string (passed as the closure), for drawing into memory.
struct SurfaceRelease
{
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
struct ContextRelease
{
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextPtr = std::unique_ptr<cairo_t, ContextRelease>;

inline cairo_status_t appendToString(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace torvel
