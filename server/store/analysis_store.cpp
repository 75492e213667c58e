// SPDX-License-Identifier: MIT
#include "analysis_store.h"

namespace torvel {

void AnalysisStore::putAnalysis(const std::string &id, const std::string &session,
                                const Analysis &a)
{
    // A default ReadError and a non-null analysis make a good track's row; insert gets no error to
    // keep.
    insert(id, session, ReadError {}, &a);
}

namespace {

// A stored error always reads back as an error, also if given kind None by mistake.
ReadError storedError(const ReadError &error)
{
    ReadError stored = error;
    // A kind of None would make the row read as a good track with no analysis, since None means
    // analysis is set; Io keeps it an error.
    if (stored.kind == ReadError::Kind::None)
        stored.kind = ReadError::Kind::Io;
    return stored;
}

} // namespace

void AnalysisStore::putError(const std::string &id, const std::string &session,
                             const ReadError &error)
{
    insert(id, session, storedError(error), nullptr);
}

std::string AnalysisStore::putAnalysis(const std::string &id, const SessionChoice &session,
                                       const Analysis &a)
{
    return insertInSession(id, session, ReadError {}, &a);
}

std::string AnalysisStore::putError(const std::string &id, const SessionChoice &session,
                                    const ReadError &error)
{
    // Errors go through storedError on this path too, so both insert paths keep the kind away from
    // None.
    return insertInSession(id, session, storedError(error), nullptr);
}

} // namespace torvel
