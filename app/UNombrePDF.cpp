// SPDX-License-Identifier: MIT
#include "UNombrePDF.h"

#include "UFileNamePart.h"

std::string NombrePDFPropuesto(const std::string &ficheroTrack)
{
    std::string nombre = ficheroTrack;
    const std::string::size_type punto = nombre.rfind('.');
    // A dot before the file name part belongs to a folder: "/a.b/route" gives "/a.b/route.pdf",
    // "/a/route.gpx" gives "/a/route.pdf".
    if (punto != std::string::npos && punto >= FileNamePartStart(nombre))
        nombre.erase(punto);
    return nombre + ".pdf";
}
