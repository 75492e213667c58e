// SPDX-License-Identifier: MIT
#include "pg_error.h"

#include <utility>

namespace torvel {

PgError::PgError(const std::string &message, std::string sqlstate)
    : std::runtime_error(message), m_sqlstate(std::move(sqlstate))
{ }

// Class 08 is matched by prefix, so any code such as 08006 counts; an empty SQLSTATE matches
// nothing here.
bool isConnectionLostState(const std::string &sqlstate)
{
    return sqlstate.rfind("08", 0) == 0 || sqlstate == "57P01" || sqlstate == "57P02"
        || sqlstate == "57P03";
}

} // namespace torvel
