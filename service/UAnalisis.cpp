// SPDX-License-Identifier: MIT
#include "UAnalisis.h"

#include "UParsePage.h"
#include "UTrvCopy.h"

#include <exception>

#include <sys/stat.h>

namespace {

// Bytes up to 32 (space and control characters) are cut from both ends; an all-blank string
// becomes empty.
std::string trimControls(const std::string &s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// Anything that exists and is not a folder counts as a file, as for the track pickers.
bool fileExists(const std::string &path)
{
    // Zero-initialised so nothing is left unset when stat fails.
    struct stat st
    {
    };
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void analizarPasoAPaso(const std::string &fichero, const std::string &baseUrl,
                       const std::string &carpetaTemporal, TConexionAnalisis &conexion,
                       TResultadoAnalisis &resultado)
{
    const std::string path = trimControls(fichero);
    std::string answer;
    // When the track is missing, nothing is posted; the empty answer is still parsed and written
    // out.
    if (fileExists(path)) {
        // The body is stored in the connection, so it outlives this call.
        conexion.FStream = std::make_unique<TMultipartBody>();
        conexion.FStream->AddFile("fichero", path, "file");
        answer = conexion.FHTTP.Post(baseUrl + "prebabel_e.asp", *conexion.FStream);
    }
    // The answer is held once: read where it lies, moved into the result, copied to the
    // file on the way out.
    std::string urlPDF;
    ParsePage(answer, baseUrl, resultado.FUrlResultado, urlPDF);
    resultado.FUrlPDF = std::move(urlPDF);
    resultado.FPagina = std::move(answer);
    // The name is appended to carpetaTemporal directly, so the folder must end with its separator.
    WriteTrvCopy(resultado.FPagina, carpetaTemporal + "trv.html");
}

} // namespace

TResultadoAnalisis Analizar(const std::string &fichero, const std::string &baseUrl,
                            const std::string &carpetaTemporal, TConexionAnalisis &conexion)
{
    TResultadoAnalisis resultado;
    try {
        analizarPasoAPaso(fichero, baseUrl, carpetaTemporal, conexion, resultado);
    } catch (const std::exception &e) {
        // An exception with an empty what() still gives a message.
        resultado.FMensajeError = *e.what() ? e.what() : "unknown failure";
    } catch (...) {
        resultado.FMensajeError = "unknown failure";
    }
    return resultado;
}

TResultadoAnalisis Analizar(const std::string &fichero, const std::string &baseUrl,
                            const std::string &carpetaTemporal)
{
    // A connection that lives only for this one analysis.
    TConexionAnalisis conexion;
    return Analizar(fichero, baseUrl, carpetaTemporal, conexion);
}
