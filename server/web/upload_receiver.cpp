// SPDX-License-Identifier: MIT
#include "upload_receiver.h"

#include "read_track.h"

#include <exception>
#include <new>

namespace torvel {

ReadError uploadError(const std::string &message)
{
    ReadError error;
    error.kind = ReadError::Kind::Io;
    error.message = message;
    return error;
}

UploadReceiver::UploadReceiver(const std::string &contentType,
                               const std::filesystem::path &uploadDir, std::size_t maxBodyBytes)
    : m_maxBodyBytes(maxBodyBytes)
{
    const auto boundary = formDataBoundary(contentType);
    if (!boundary) {
        m_early = uploadError("El envío no es un formulario multipart/form-data con su "
                              "separador: no trae ningún fichero.");
        return;
    }
    try {
        m_file = std::make_unique<TempFile>(uploadDir);
    } catch (const std::exception &) {
        m_early = uploadError("El servicio no pudo guardar el fichero recibido.");
        return;
    }
    m_reader = std::make_unique<MultipartReader>(*boundary, "fichero",
                                                 [this](const char *data, std::size_t size) {
                                                     m_fileBytes += size;
                                                     return m_file->write(data, size);
                                                 });
}

UploadReceiver::~UploadReceiver() = default;

bool UploadReceiver::feed(const char *data, std::size_t size)
{
    m_bodyBytes += size;
    if (!m_early && m_bodyBytes > m_maxBodyBytes) {
        m_early = uploadError("El fichero supera el tamaño máximo que admite este servicio.");
        m_reader.reset();
        m_file.reset(); // frees the disk at once
    }
    if (overLimit())
        return false;
    if (!m_early && m_reader && !m_reader->feed(data, size)) {
        m_early = m_reader->outcome() == MultipartReader::Outcome::SinkFailed
            ? uploadError("El servicio no pudo guardar el fichero recibido.")
            : uploadError("El formulario recibido está mal formado (" + m_reader->problem()
                          + "): no se pudo leer el fichero.");
    }
    return true;
}

ReadResult UploadReceiver::finish(const ReadLimits &limits)
{
    ReadResult result;
    if (!m_early && m_reader->outcome() != MultipartReader::Outcome::Complete)
        m_early = uploadError("El formulario recibido está incompleto: falta su separador "
                              "final.");
    if (!m_early && !m_reader->foundField())
        m_early = uploadError("El formulario no trae el campo «fichero» con el track.");
    if (!m_early && !m_file->close())
        m_early = uploadError("El servicio no pudo guardar el fichero recibido.");
    if (!m_early && m_fileBytes == 0)
        m_early = uploadError("El fichero recibido está vacío.");
    if (m_early) {
        result.error = *m_early;
        return result;
    }
    try {
        result = readTrack(m_file->path().string(), m_reader->fileName(), limits);
    } catch (const std::bad_alloc &) {
        result = {};
        result.error = uploadError("El fichero es demasiado grande para analizarlo.");
    } catch (const std::exception &) {
        result = {};
        result.error = uploadError("No se pudo leer el fichero recibido.");
    }
    if (!result.track && result.error.kind == ReadError::Kind::None)
        result.error = uploadError("No se pudo leer el fichero recibido.");
    return result;
}

} // namespace torvel
