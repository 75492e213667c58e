// SPDX-License-Identifier: MIT
#pragma once

// The service's address space, as the desktop program and every link of the pages know it:
// written here once for the routes and the pages alike. Paths are relative to the service's
// root ("/" + path is the route).

#include <string>
#include <string_view>

namespace torvel::paths {

constexpr std::string_view kUpload = "prebabel_e.asp"; // POST: the track, in one form field
constexpr std::string_view kUploadField = "fichero";
// The home page's choice of the terrain model's heights for one upload ("1" when ticked).
constexpr std::string_view kTerrainField = "altitud_terreno";
constexpr std::string_view kAnswer = "jom_e/resultado_e.asp"; // ?id=: names the two below
constexpr std::string_view kResult = "analizado_ifr.asp"; // ?id=: the result page
constexpr std::string_view kPdf = "analizado_pdf.asp"; // ?id=: the PDF report
constexpr std::string_view kJson = "analizado.json"; // ?id=: every figure as JSON

// The route of a path: "/" + path.
inline std::string route(std::string_view path)
{
    return "/" + std::string(path);
}

// path?id=id, relative to the root.
inline std::string withId(std::string_view path, const std::string &id)
{
    return std::string(path) + "?id=" + id;
}

} // namespace torvel::paths
