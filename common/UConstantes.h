// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>

// Base address of the Torvel web service, always ending in "/". The build's default
// (CMake cache variable TORVEL_SERVICE_URL) is overridden at run time by the environment
// variable TORVEL_SERVICE_URL; the value is read afresh at every call.
std::string ServiceBaseUrl();

// Address of the author's web site and the author's e-mail address.
std::string AuthorSiteUrl();
std::string AuthorMailAddress();

// The program's message for an analysis that gave neither address; CR LF breaks the line.
inline constexpr char kAnalysisFailureText[]
    = "Se ha producido un error al analizar el track.\r\nEs posible que no tenga acceso a "
      "internet o que el fichero de track sea incorrecto.";

// The program's temporary folder: the executable's folder, "tmp" and a trailing separator.
// Creates every missing level first; a failure to create it is not reported.
std::string GetTempDir();

// The rule ServiceBaseUrl applies to an override: a value that does not begin with "http://"
// is refused with a message on err and the default stands; a missing final "/" is added.
std::string ResolveServiceBaseUrl(const char *overrideValue, const std::string &defaultValue,
                                  std::ostream &err);
