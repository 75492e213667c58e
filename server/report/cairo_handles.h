// SPDX-License-Identifier: MIT
#pragma once

#include <cairo.h>

#include <memory>
#include <stdexcept>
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

// Ends drawing into surface with context cr (both released here) and throws, naming what,
// when cairo failed anywhere: cairo stops writing at its first error, and a truncated
// document must not pass for a whole one.
inline void finishDrawing(ContextPtr cr, SurfacePtr surface, const char *what)
{
    const cairo_status_t drawn = cairo_status(cr.get());
    cr.reset();
    cairo_surface_finish(surface.get());
    const cairo_status_t status
        = drawn != CAIRO_STATUS_SUCCESS ? drawn : cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string(what)
                                 + ": cairo failed: " + cairo_status_to_string(status));
}

} // namespace torvel
