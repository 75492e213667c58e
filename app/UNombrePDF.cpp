// SPDX-License-Identifier: MIT
#include "UNombrePDF.h"

std::string NombrePDFPropuesto(const std::string &ficheroTrack)
{
    // '/' counts beside the Windows separators: on this platform it ends a folder's name.
    const std::string::size_type last = ficheroTrack.find_last_of(".\\:/");
    std::string nombre = ficheroTrack;
    if (last != std::string::npos && nombre[last] == '.')
        nombre.erase(last);
    return nombre + ".pdf";
}
