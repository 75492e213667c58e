// SPDX-License-Identifier: MIT
#include "upload_receiver.h"

#include "read_track.h"

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

namespace torvel {

namespace {

const char *const kNotStored = "El servicio no pudo guardar el fichero recibido.";

// The form's own fault, if any, in the order a person fixes them.
std::optional<std::string> formFault(const FormRead &form)
{
    switch (form.outcome) {
    case FormOutcome::NotAForm:
        return "El envío no es un formulario multipart/form-data con su separador: no trae "
               "ningún fichero.";
    case FormOutcome::TooLarge:
        return "El fichero supera el tamaño máximo que admite este servicio.";
    case FormOutcome::Malformed:
        return "El formulario recibido está mal formado (" + form.problem
            + "): no se pudo leer el fichero.";
    case FormOutcome::Incomplete:
    case FormOutcome::Lost:
        return "El formulario recibido está incompleto: falta su separador final.";
    case FormOutcome::Complete:
        break;
    }
    if (!form.found)
        return "El formulario no trae el campo «fichero» con el track.";
    return std::nullopt;
}

} // namespace

ReadError uploadError(const std::string &message)
{
    ReadError error;
    error.kind = ReadError::Kind::Io;
    error.message = message;
    return error;
}

UploadReceiver::UploadReceiver(const std::filesystem::path &uploadDir)
{
    try {
        m_file = std::make_unique<TempFile>(uploadDir);
    } catch (const std::system_error &e) {
        m_file.reset(); // finish() says the file could not be kept
        noteFailure(e.code().value());
    } catch (const std::exception &) {
        m_file.reset();
    }
}

void UploadReceiver::noteFailure(int error)
{
    if (error == ENOSPC || error == EDQUOT)
        m_diskFull = true;
}

UploadReceiver::~UploadReceiver() = default;

void UploadReceiver::write(const char *data, std::size_t size)
{
    m_fileBytes += size;
    if (m_file && !m_writeFailed && !m_file->write(data, size)) {
        m_writeFailed = true;
        noteFailure(m_file->error());
    }
}

ReadResult UploadReceiver::finish(const FormRead &form, const ReadLimits &limits)
{
    ReadResult result = readKept(form, limits);
    m_file.reset();
    return result;
}

ReadResult UploadReceiver::readKept(const FormRead &form, const ReadLimits &limits)
{
    if (form.outcome == FormOutcome::NotAForm)
        return failedRead(uploadError(*formFault(form)));
    if (!m_file || m_writeFailed)
        return failedRead(uploadError(kNotStored));
    if (const auto fault = formFault(form))
        return failedRead(uploadError(*fault));
    if (!m_file->close()) {
        noteFailure(m_file->error());
        return failedRead(uploadError(kNotStored));
    }
    if (m_fileBytes == 0)
        return failedRead(uploadError("El fichero recibido está vacío."));
    ReadResult result;
    try {
        result = readTrack(m_file->path().string(), form.fileName, limits);
    } catch (const std::bad_alloc &) {
        result = failedRead(uploadError("El fichero es demasiado grande para analizarlo."));
    } catch (const std::exception &) {
        result = failedRead(uploadError("No se pudo leer el fichero recibido."));
    }
    if (!result.track && result.error.kind == ReadError::Kind::None)
        result.error = uploadError("No se pudo leer el fichero recibido.");
    return result;
}

} // namespace torvel
