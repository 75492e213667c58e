// SPDX-License-Identifier: MIT
#include "analysis_store.h"

namespace torvel {

void AnalysisStore::putAnalysis(const std::string &id, const std::string &session,
                                const Analysis &a)
{
    insert(id, session, ReadError {}, &a);
}

void AnalysisStore::putError(const std::string &id, const std::string &session,
                             const ReadError &error)
{
    // A stored error always reads back as an error, also if given kind None by mistake.
    ReadError stored = error;
    if (stored.kind == ReadError::Kind::None)
        stored.kind = ReadError::Kind::Io;
    insert(id, session, stored, nullptr);
}

} // namespace torvel
