// SPDX-License-Identifier: MIT
#include "upload_receiver.h"

#include "read_track.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

namespace torvel {

namespace {

// Shown in place of any form fault once the service itself failed to keep the bytes; the cause
// goes to failureDetail for the log, not to the page.
const char *const kNotStored = "El servicio no pudo guardar el fichero recibido.";

// The form's own fault, if any, in the order a person fixes them.
std::optional<std::string> formFault(const FormRead &form)
{
    // The outcomes come first: with a body that is broken or cut short, whether the field was
    // found tells nothing.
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
    // Reached only for Complete: the form was read whole but had no "fichero" field.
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

UploadReceiver::UploadReceiver(UploadSpace &space, SpillWriter &writer, std::size_t expectedBytes)
    : m_space(space), m_writer(writer)
{
    // Never much: a client that declares a large body and sends nothing must not make the
    // service hold memory for it.
    constexpr std::size_t kMostHeldAhead = std::size_t {256} * 1024;
    // Only the first block is reserved ahead: a declared 10 MB body reserves 256 KiB, and 0
    // reserves nothing.
    m_memory.reserve(std::min(expectedBytes, kMostHeldAhead));
}

UploadReceiver::~UploadReceiver()
{
    // m_reserved is given back only here, not in fail(), so the budget stays taken until the
    // receiver goes.
    if (m_file)
        m_file->discard();
    m_space.release(m_reserved);
}

void UploadReceiver::fail(Failure failure, const std::string &detail)
{
    // The first failure wins, so the kind and detail name the cause and not a consequence of it.
    if (m_failure != Failure::None)
        return;
    m_failure = failure;
    m_failureDetail = detail;
    // What was kept is of no more use: the upload is answered with the failure.
    std::string().swap(m_memory);
    if (m_file)
        m_file->discard();
    m_file.reset();
}

void UploadReceiver::write(const char *data, std::size_t size)
{
    // Counted before the failure check, so m_bytes is the field's whole length even after a
    // failure.
    m_bytes += size;
    if (m_failure != Failure::None)
        return;
    // On refusal nothing was taken, so m_reserved does not grow and the bytes are dropped.
    if (!m_space.reserve(size))
        return fail(Failure::NotKept, "the bytes that uploads may hold are all taken");
    m_reserved += size;
    m_memory.append(data, size);
    // A file is begun the first time memory passes kMemoryBytes (1 MiB + 1 byte spills all of it);
    // after that, bytes go to the writer in blocks of at least kBlockBytes.
    if (!m_file && m_memory.size() > kMemoryBytes) {
        m_file = m_writer.begin(m_space.folder(), m_space.filePrefix());
        m_file->push(std::move(m_memory));
        // A moved-from string is valid but unspecified; assigning puts it in a known empty state.
        m_memory = std::string();
    } else if (m_file && m_memory.size() >= kBlockBytes) {
        m_file->push(std::move(m_memory));
        m_memory = std::string();
    }
}

bool UploadReceiver::ready(const std::function<void()> &resume)
{
    // Without a file, bytes only go to memory, which never backs up.
    return !m_file || m_file->ready(resume);
}

// The spilled file written whole; else the failure noted.
bool UploadReceiver::keepSpilled()
{
    // Only called with m_file set; the last partial block is pushed before finish(), which may
    // wait for the writer.
    if (!m_memory.empty())
        m_file->push(std::move(m_memory));
    m_memory = std::string();
    if (m_file->finish())
        return true;
    const int error = m_file->error();
    // ENOSPC or EDQUOT is a full disk (507); any other errno is NotKept (503).
    fail(error == ENOSPC || error == EDQUOT ? Failure::DiskFull : Failure::NotKept,
         std::string("the upload's file: ") + std::strerror(error));
    return false;
}

ReadResult UploadReceiver::finish(const FormRead &form, const ReadLimits &limits)
{
    // After a failure, fail() has already discarded the file.
    if (m_file && m_failure == Failure::None)
        keepSpilled();
    ReadResult result = readKept(form, limits);
    // The file is removed after reading, so it is gone before the upload is answered.
    if (m_file)
        m_file->remove();
    m_file.reset();
    std::string().swap(m_memory);
    return result;
}

ReadResult UploadReceiver::readKept(const FormRead &form, const ReadLimits &limits)
{
    // A body that is no form is reported as such even when the service also failed.
    if (form.outcome == FormOutcome::NotAForm)
        return failedRead(uploadError(*formFault(form)));
    // A service failure comes before the other form faults, since the bytes were not kept to
    // check.
    if (m_failure != Failure::None)
        return failedRead(uploadError(kNotStored));
    if (const auto fault = formFault(form))
        return failedRead(uploadError(*fault));
    if (m_bytes == 0)
        return failedRead(uploadError("El fichero recibido está vacío."));
    ReadResult result;
    try {
        // A spilled upload is read from its file, a small one from memory.
        result = m_file ? readTrack(m_file->path().string(), form.fileName, limits)
                        : readTrackBytes(m_memory, form.fileName, limits);
    } catch (const std::bad_alloc &) {
        result = failedRead(uploadError("El fichero es demasiado grande para analizarlo."));
    } catch (const std::exception &) {
        result = failedRead(uploadError("No se pudo leer el fichero recibido."));
    }
    // Every result without a track then carries an error.
    if (!result.track && result.error.kind == ReadError::Kind::None)
        result.error = uploadError("No se pudo leer el fichero recibido.");
    return result;
}

} // namespace torvel
