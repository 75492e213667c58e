// SPDX-License-Identifier: MIT
#include "message_pages.h"

#include "html_escape.h"
#include "pages.h"

namespace torvel {

std::string analysisNotFoundPage()
{
    return messagePage("Análisis no encontrado", "No hay ningún análisis con esta dirección.");
}

std::string otherSessionPage()
{
    return messagePage("Acceso denegado",
                       "Este análisis pertenece a otra sesión: envíe el fichero de nuevo.");
}

std::string uploadTooLargePage(std::size_t maxUploadBytes)
{
    return messagePage("Fichero demasiado grande",
                       "El fichero supera el tamaño máximo que admite este servicio ("
                           + std::to_string(maxUploadBytes >> 20) + " MiB).");
}

std::string lengthRequiredPage()
{
    return messagePage("Falta la longitud",
                       "El envío debe indicar su longitud (Content-Length) y no venir por "
                       "trozos.");
}

std::string badRequestPage()
{
    return messagePage("Petición incorrecta", "La petición está mal formada.");
}

std::string noRoomPage()
{
    return messagePage("Sin espacio",
                       "El servicio no tiene espacio en disco para guardar más análisis. "
                       "Inténtelo de nuevo más tarde; los análisis ya hechos siguen "
                       "disponibles.");
}

std::string storeDownPage()
{
    return messagePage("Servicio no disponible",
                       "El servicio no puede consultar su base de datos en este momento. "
                       "Inténtelo de nuevo en unos segundos.");
}

std::string uploadNotKeptPage()
{
    return messagePage("Servicio no disponible",
                       "El servicio no pudo guardar el fichero recibido. Inténtelo de nuevo en "
                       "unos segundos.");
}

std::string serviceErrorPage()
{
    return messagePage("Error del servicio",
                       "El servicio tuvo un problema al atender esta petición.");
}

std::string statusMessagePage(int status)
{
    // Each handled status has its own title and text; any status not listed here, such as 400,
    // gets the generic bad-request page.
    switch (status) {
    case 404:
        return messagePage("Página no encontrada",
                           "Esta dirección no existe en el servicio Torvel.");
    case 413:
        return messagePage("Petición demasiado grande",
                           "Esta dirección no admite datos en la petición.");
    case 415:
        return messagePage("Codificación no admitida",
                           "El envío viene comprimido de una forma que este servicio no admite "
                           "(admite gzip, deflate y br).");
    case 429:
        return messagePage("Demasiados envíos",
                           "Ya hay varios envíos suyos en curso. Espere a que terminen e "
                           "inténtelo de nuevo en unos segundos.");
    case 431:
        return messagePage("Cabecera demasiado grande",
                           "La cabecera de la petición tiene más líneas o más bytes de los que "
                           "admite este servicio.");
    case 503:
        return messagePage("Servicio ocupado",
                           "El servicio está atendiendo demasiadas peticiones. Inténtelo de "
                           "nuevo en unos segundos.");
    case 507:
        // 507 reuses the disk-full page, so both places show the same wording.
        return noRoomPage();
    default:
        return messagePage("Petición incorrecta", "El servicio no pudo atender esta petición.");
    }
}

std::string redirectPage(const std::string &location)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Torvel</title></head>"
           "<body><p><a href=\""
        + htmlEscape(location) + "\">Resultado del análisis</a></p></body></html>";
}

} // namespace torvel
