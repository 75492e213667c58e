// SPDX-License-Identifier: MIT
#include "pg_connection.h"

#include "pg_error.h"
#include "pg_uri.h"

#include <climits>
#include <cstring>
#include <libpq-fe.h>
#include <new>
#include <utility>

namespace torvel {
namespace {

// The value goes as a parameter, so that no number is ever pasted into SQL text.
const PgStatement sessionSettings {"torvel_session_settings",
                                   "SELECT set_config('statement_timeout', $1, false), "
                                   "set_config('extra_float_digits', '3', false)",
                                   {PgType::Text}};
// Sent by abandonTransaction through execute, so it is prepared on first use like any other
// statement.
const PgStatement rollbackStatement {"torvel_rollback", "ROLLBACK", {}};

// How many reads checkAlive makes at most: the server's last words, then its close.
constexpr int aliveReads = 4;

// Deleter for ResultPtr: a PGresult is released by PQclear on every exit from awaitResult,
// including the throws from failConnection.
struct ClearResult
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ClearResult>;

// PGRES_EMPTY_QUERY counts as success; any status other than command OK or tuples OK (a fatal
// error or a copy state, say) is an error here.
bool isErrorResult(const PGresult *result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY;
}

// libpq's messages end in a newline and may span lines ("DETAIL: ..."): one line here.
std::string oneLine(const char *message)
{
    std::string out = message ? message : "";
    // Trailing newlines and spaces go first, then inner newlines become spaces: "a\nb\n" becomes
    // "a b".
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    for (char &c : out)
        if (c == '\n')
            c = ' ';
    return out;
}

// The passwords as we read the URI and as libpq does, so that neither reading is missed.
std::vector<std::string> passwordsOf(const std::string &uri)
{
    // Our reading of the URI comes first, then libpq's non-empty password values. When parsing
    // fails, options is null and only ours remain; the error text is freed unread.
    std::vector<std::string> secrets = uriPasswords(uri);
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.c_str(), &error);
    PQfreemem(error);
    for (const PQconninfoOption *o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            secrets.emplace_back(o->val);
    PQconninfoFree(options);
    return secrets;
}

// Names are not compared here because prepare looks a statement up by name; only the SQL and the
// parameter types decide whether it is the same one.
bool sameStatement(const PgStatement &a, const PgStatement &b)
{
    return a.sql == b.sql && a.params == b.params;
}

} // namespace

void checkPgSettings(const PgSettings &settings)
{
    // The text is not echoed: a string of another form may hold a password.
    if (!isPgUri(settings.uri))
        throw PgUsageError("the database address must be a postgresql:// URI");
    // Deadlines are built as now plus these durations, so a zero or negative timeout would make
    // them lapse at once.
    if (settings.connectTimeout.count() <= 0 || settings.statementTimeout.count() <= 0)
        throw PgUsageError("the connect and statement timeouts must be positive");
}

void PgConnection::Finish::operator()(pg_conn *conn) const
{
    PQfinish(conn);
}

PgConnection::PgConnection() = default;
PgConnection::~PgConnection() = default;
PgConnection::PgConnection(PgConnection &&other) noexcept = default;
PgConnection &PgConnection::operator=(PgConnection &&other) noexcept = default;

// One deadline, now plus the connect timeout, covers both the handshake and the session-settings
// statement.
PgConnection::PgConnection(const PgSettings &settings)
    : PgConnection(settings, PgClock::now() + settings.connectTimeout)
{ }

PgConnection::PgConnection(const PgSettings &settings, PgClock::time_point deadline)
{
    checkPgSettings(settings);
    // The target without its password and the secrets are set before connecting, so that describe
    // can scrub every message thrown while connecting.
    m_target = uriWithoutPassword(settings.uri);
    m_secrets = passwordsOf(settings.uri);
    m_statementTimeout = settings.statementTimeout;
    connect(settings, deadline);
}

void PgConnection::connect(const PgSettings &settings, PgClock::time_point deadline)
{
    // Later keywords win over what the URI says: our client encoding always, the
    // application name only when the URI names none.
    const char *const keywords[]
        = {"fallback_application_name", "dbname", "client_encoding", nullptr};
    const char *const values[] = {"torvel-server", settings.uri.c_str(), "UTF8", nullptr};
    // The last argument has libpq expand the URI given as dbname into its parts. Keywords after it
    // then override them: client_encoding always, while the fallback name applies only when the
    // URI sets no application_name.
    m_conn.reset(PQconnectStartParams(keywords, values, 1));
    // PQconnectStartParams returns null only when it cannot allocate the connection object.
    if (!m_conn)
        throw std::bad_alloc();
    PGconn *conn = m_conn.get();
    // As if the last poll had asked to write, as libpq's manual says for the first round.
    PostgresPollingStatusType state
        = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    // Each round waits for the direction libpq last asked for, and all rounds share the deadline.
    // A failure or timeout closes the connection and throws PgConnectionLost.
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            std::string why = oneLine(PQerrorMessage(conn));
            if (PQconnectionNeedsPassword(conn))
                why += " (no password: give it in ~/.pgpass or the file PGPASSFILE names)";
            failConnection("cannot connect", why);
        }
        const PgReady ready = waitForSocket(
            PQsocket(conn), state == PGRES_POLLING_READING ? PgWaitFor::Read : PgWaitFor::Write,
            deadline);
        if (ready == PgReady::TimedOut)
            failConnection("cannot connect",
                           "no answer within the connect timeout ("
                               + std::to_string(settings.connectTimeout.count()) + " ms)");
        if (ready == PgReady::Failed)
            failConnection("cannot connect", "no usable socket");
        state = PQconnectPoll(conn);
    }
    // In non-blocking mode awaitResult can flush a large parameter bit by bit while it also reads.
    if (PQsetnonblocking(conn, 1) != 0)
        failConnection("cannot connect", oneLine(PQerrorMessage(conn)));
    try {
        // The timeout goes as milliseconds in text, for example "30000". With false, set_config
        // keeps both settings for the session, not just the transaction; extra_float_digits 3
        // makes floats print at full precision.
        execute(sessionSettings, {PgParam::text(std::to_string(m_statementTimeout.count()))},
                deadline);
    } catch (const PgStatementError &e) {
        // A statement error here is turned into a lost connection and closes it, so a half-set-up
        // session is never used.
        failConnection("cannot set up the session", e.what(), e.sqlstate());
    }
}

void PgConnection::close()
{
    // A new server session knows none of the prepared names, so they are forgotten together with
    // the connection.
    m_conn.reset();
    m_prepared.clear();
}

bool PgConnection::checkAlive()
{
    if (!m_conn)
        return false;
    PGconn *conn = m_conn.get();
    // Polls without waiting (the deadline is now). Each ready read consumes input, so the server's
    // last message and then its close show up as a bad status; aliveReads caps the rounds so a
    // socket that keeps sending cannot hold the call.
    for (int i = 0; i < aliveReads && PQstatus(conn) == CONNECTION_OK; ++i) {
        if (waitForSocket(PQsocket(conn), PgWaitFor::Read, PgClock::now()) != PgReady::Read)
            break;
        if (!PQconsumeInput(conn))
            break;
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        close();
        return false;
    }
    return true;
}

bool PgConnection::inTransaction() const
{
    if (!m_conn)
        return false;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn.get());
    // INERROR counts too: a failed transaction holds the session until it is rolled back.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

void PgConnection::abandonTransaction() noexcept
{
    if (!m_conn || PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE)
        return;
    if (!inTransaction()) { // a command still running: the session's state is unknown
        close();
        return;
    }
    // If the ROLLBACK fails, the session's state is unknown, so it is closed; catching everything
    // keeps the noexcept.
    try {
        execute(rollbackStatement);
    } catch (...) {
        close();
    }
}

PgResult PgConnection::execute(const PgStatement &statement, const std::vector<PgParam> &params)
{
    // The client deadline is the server's statement timeout plus pgAnswerGrace, so the server's
    // own timeout error has time to arrive first.
    return execute(statement, params, PgClock::now() + m_statementTimeout + pgAnswerGrace);
}

PgResult PgConnection::execute(const PgStatement &statement, const std::vector<PgParam> &params,
                               PgClock::time_point deadline)
{
    if (!m_conn)
        throw PgConnectionLost(describe(statement.name, "the connection is closed"));
    // These checks run before anything is sent, so a PgUsageError leaves the connection as it was.
    if (params.size() != statement.params.size())
        throw PgUsageError("statement " + statement.name + " takes "
                           + std::to_string(statement.params.size()) + " parameters, not "
                           + std::to_string(params.size()));
    std::vector<const char *> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const PgParam &param = params[i];
        if (param.type() != statement.params[i])
            throw PgUsageError("parameter $" + std::to_string(i + 1) + " of statement "
                               + statement.name + " is " + pgTypeName(statement.params[i])
                               + ", not " + pgTypeName(param.type()));
        // The protocol counts a value's length in a signed 32-bit field (and PostgreSQL
        // takes at most 1 GiB in one value anyway).
        if (!param.isNull() && param.wire().size() > std::size_t(INT_MAX))
            throw PgUsageError("parameter $" + std::to_string(i + 1) + " of statement "
                               + statement.name + " is 2 GiB or longer");
        // Pointers into each PgParam's wire bytes are used only during this call; a null value
        // goes as a null pointer with length 0.
        values.push_back(param.isNull() ? nullptr : param.wire().data());
        lengths.push_back(param.isNull() ? 0 : int(param.wire().size()));
        formats.push_back(param.isBinary() ? 1 : 0);
    }
    prepare(statement, deadline);
    if (!PQsendQueryPrepared(m_conn.get(), statement.name.c_str(), int(params.size()),
                             values.data(), lengths.data(), formats.data(), 0))
        failConnection(statement.name, oneLine(PQerrorMessage(m_conn.get())));
    return awaitResult(deadline, statement.name);
}

void PgConnection::prepare(const PgStatement &statement, PgClock::time_point deadline)
{
    // Each name is prepared once per connection; reusing it for different SQL or types is a usage
    // error rather than a silent reuse.
    if (const auto known = m_prepared.find(statement.name); known != m_prepared.end()) {
        if (!sameStatement(known->second, statement))
            throw PgUsageError("statement name " + statement.name
                               + " is already used for other SQL or types");
        return;
    }
    std::vector<Oid> types;
    for (PgType type : statement.params)
        types.push_back(pgTypeOid(type));
    if (!PQsendPrepare(m_conn.get(), statement.name.c_str(), statement.sql.c_str(),
                       int(types.size()), types.data()))
        failConnection("preparing " + statement.name, oneLine(PQerrorMessage(m_conn.get())));
    awaitResult(deadline, "preparing " + statement.name);
    // The statement is recorded only after the server accepted it, so a failed prepare is tried
    // again by the next execute.
    m_prepared.emplace(statement.name, statement);
}

PgResult PgConnection::awaitResult(PgClock::time_point deadline, const std::string &what)
{
    PGconn *conn = m_conn.get();
    const auto waitOrFail = [&](PgWaitFor waitFor) {
        const PgReady ready = waitForSocket(PQsocket(conn), waitFor, deadline);
        if (ready == PgReady::TimedOut)
            failConnection(what, "no answer before the deadline");
        if (ready == PgReady::Failed)
            failConnection(what, "no usable socket");
        return ready;
    };
    // Non-blocking: the statement (a large bytea, say) leaves as the server takes it.
    for (int pending = PQflush(conn); pending != 0; pending = PQflush(conn)) {
        if (pending < 0)
            failConnection(what, oneLine(PQerrorMessage(conn)));
        // Input is consumed while flushing, so that the server's replies cannot fill the buffers
        // and stall both sides.
        if (waitOrFail(PgWaitFor::ReadOrWrite) == PgReady::Read && !PQconsumeInput(conn))
            failConnection(what, oneLine(PQerrorMessage(conn)));
    }
    // One statement gives one result; should more come, the first error or else the last
    // result counts.
    ResultPtr kept;
    for (;;) {
        while (PQisBusy(conn)) {
            waitOrFail(PgWaitFor::Read);
            if (!PQconsumeInput(conn))
                failConnection(what, oneLine(PQerrorMessage(conn)));
        }
        ResultPtr next(PQgetResult(conn));
        if (!next)
            break;
        // Once an error is kept, it stays; before that each result replaces the last. Results OK,
        // error, OK yield the error.
        if (!kept || !isErrorResult(kept.get()))
            kept = std::move(next);
    }
    if (!kept)
        failConnection(what, oneLine(PQerrorMessage(conn)));
    if (!isErrorResult(kept.get()))
        return PgResult(kept.release());

    const char *state = PQresultErrorField(kept.get(), PG_DIAG_SQLSTATE);
    const std::string sqlstate = state ? state : "";
    std::string message = oneLine(PQresultErrorMessage(kept.get()));
    if (message.empty())
        message = PQresStatus(PQresultStatus(kept.get()));
    // An error on a dead connection, or one whose SQLSTATE isConnectionLostState accepts, closes
    // the connection; any other error leaves it usable.
    if (PQstatus(conn) != CONNECTION_OK || isConnectionLostState(sqlstate))
        failConnection(what, message, sqlstate);
    throw PgStatementError(describe(what, message), sqlstate);
}

void PgConnection::failConnection(const std::string &what, const std::string &detail,
                                  const std::string &sqlstate)
{
    const std::string message = describe(what, detail);
    // The message is built before close; afterwards, execute refuses all further use until a new
    // connection is made.
    close();
    throw PgConnectionLost(message, sqlstate);
}

std::string PgConnection::describe(const std::string &what, const std::string &detail) const
{
    // Every message passes through scrubSecrets with both readings of the password, so a password
    // echoed in libpq's or the server's text is removed.
    return scrubSecrets("PostgreSQL " + m_target + ": " + what
                            + (detail.empty() ? std::string() : ": " + detail),
                        m_secrets);
}

} // namespace torvel
