// SPDX-License-Identifier: MIT
#pragma once

// Names for a track whose file gives none that reads well: an activity known only by its
// start time, or a file with no name inside. Also the extension of the upload's file name.

#include <string>
#include <string_view>

namespace torvel {

// "Actividad del 14/06/2026 07:30 (UTC)" for a TCX activity whose only name (its Id) is its
// start time: the time at its own offset when it gives one ("Actividad del 14/06/2026 09:30
// (UTC+02:00)"), else in UTC. Empty when id is not an ISO 8601 time.
std::string activityName(std::string_view id);

// The file name of a client path ("C:\Rutas\Subida.gpx" or "/home/ana/Subida.gpx": either
// separator) without its folders and its extension, as UTF-8 (read as Windows-1252 when it
// is not UTF-8): "Subida". Empty when nothing is left.
std::string nameFromFileName(std::string_view clientPath);

// The extension of a client path's file name in lower case, without its dot: "tcx"; empty
// when it has none.
std::string fileExtension(std::string_view clientPath);

} // namespace torvel
