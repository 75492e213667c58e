// SPDX-License-Identifier: MIT
#include "torvel_service.h"

#include "analysis.h"
#include "analysis_json.h"
#include "analysis_store.h"
#include "assets.h"
#include "pages.h"
#include "pdf_report.h"
#include "random_token.h"
#include "request_log.h"
#include "request_rules.h"
#include "upload_receiver.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include <httplib.h>

namespace torvel {
namespace {

constexpr const char *htmlType = "text/html; charset=utf-8";
constexpr const char *sessionCookie = "torvel_session";

using Clock = std::chrono::steady_clock;

// When the request being answered on this thread began: httplib serves one connection,
// and so one request at a time, on each pool thread.
thread_local std::optional<Clock::time_point> requestStart;

RequestHead headOf(const httplib::Request &req)
{
    RequestHead head;
    head.method = req.method;
    head.version = req.version;
    head.connection = req.get_header_value("Connection");
    head.transferEncoding = req.get_header_value("Transfer-Encoding");
    if (req.has_header("Content-Length"))
        head.contentLength = req.get_header_value("Content-Length");
    return head;
}

// The value of the session cookie in a Cookie header, or "".
std::string sessionFrom(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest(header);
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        std::string_view pair = rest.substr(0, semicolon);
        rest
            = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == sessionCookie)
            return std::string(pair.substr(eq + 1));
    }
    return {};
}

// The id of an address's query when it is one of ours; "" otherwise (then: 404).
std::string idOf(const httplib::Request &req)
{
    const std::string id = req.get_param_value("id");
    return isToken(id) ? id : std::string();
}

// Keeps a header value on one line whatever a track's name holds.
std::string headerSafe(std::string text)
{
    for (char &c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\')
            c = '_';
    }
    return text;
}

void sendMessage(httplib::Response &res, int status, const std::string &title,
                 const std::string &text)
{
    res.status = status;
    res.set_content(messagePage(title, text), htmlType);
}

} // namespace

struct TorvelService::Impl
{
    explicit Impl(ServiceConfig c);

    void routes();
    void upload(const httplib::Request &req, httplib::Response &res,
                const httplib::ContentReader &reader);
    void answerPage(const httplib::Request &req, httplib::Response &res);
    // The stored good analysis for the request's id, or a 404 already written.
    std::optional<Analysis> analysisFor(const httplib::Request &req, httplib::Response &res);
    void log(const httplib::Request &req, const httplib::Response &res);

    ServiceConfig config;
    std::filesystem::path uploadDir;
    std::unique_ptr<AnalysisStore> store;
    httplib::Server server;
    std::atomic<bool> running {false};
    std::atomic<bool> stopRequested {false};
};

TorvelService::Impl::Impl(ServiceConfig c) : config(std::move(c))
{
    std::error_code ec;
    uploadDir = config.dataDir / "uploads";
    std::filesystem::create_directories(uploadDir, ec);
    if (ec)
        throw std::runtime_error("cannot create " + uploadDir.string() + ": " + ec.message());
    // Files of uploads that a crash left behind. Only old ones: another instance serving
    // the same folder may be receiving an upload right now.
    const auto dayAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const auto &entry : std::filesystem::directory_iterator(uploadDir, ec)) {
        std::error_code entryError;
        if (entry.path().filename().string().rfind("upload-", 0) == 0
            && entry.last_write_time(entryError) < dayAgo && !entryError)
            std::filesystem::remove(entry.path(), entryError);
    }
    store = std::make_unique<AnalysisStore>(config.dataDir / "analyses.sqlite3");
    routes();
}

void TorvelService::Impl::routes()
{
    server.set_payload_max_length(config.maxUploadBytes);
    // A client of HTTP/1.0 may keep the connection for its redirect; allow plenty of
    // requests on one so that httplib seldom closes after saying it would not.
    server.set_keep_alive_max_count(100);

    // Checks that must come before the body is read; httplib 0.11 makes none of them.
    auto admit = [this](const httplib::Request &req, httplib::Response &res) {
        const int status = admissionStatus(headOf(req), config.maxUploadBytes);
        if (status == 413)
            sendMessage(res, 413, "Fichero demasiado grande",
                        "El fichero supera el tamaño máximo que admite este servicio ("
                            + std::to_string(config.maxUploadBytes >> 20) + " MiB).");
        else if (status == 411)
            sendMessage(res, 411, "Falta la longitud",
                        "El envío debe indicar su longitud (Content-Length) y no venir por "
                        "trozos.");
        else if (status != 0)
            sendMessage(res, status, "Petición incorrecta", "La petición está mal formada.");
        return status;
    };
    server.set_expect_100_continue_handler(
        [admit](const httplib::Request &req, httplib::Response &res) {
            requestStart = Clock::now();
            const int status = admit(req, res);
            if (status == 0)
                return 100;
            if (const auto connection
                = connectionHeaderFor(req.version, req.get_header_value("Connection"), true))
                res.set_header("Connection", *connection);
            return status;
        });
    server.set_pre_routing_handler(
        [this, admit](const httplib::Request &req, httplib::Response &res) {
            requestStart = Clock::now();
            const bool refused = admit(req, res) != 0;
            if (const auto connection
                = connectionHeaderFor(req.version, req.get_header_value("Connection"), refused))
                res.set_header("Connection", *connection);
            return refused ? httplib::Server::HandlerResponse::Handled
                           : httplib::Server::HandlerResponse::Unhandled;
        });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty()) {
            if (res.status == 404)
                sendMessage(res, 404, "Página no encontrada",
                            "Esta dirección no existe en el servicio Torvel.");
            else
                sendMessage(res, res.status, "Petición incorrecta",
                            "El servicio no pudo atender esta petición.");
        }
    });
    server.set_exception_handler(
        [this](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) { }
            if (config.log)
                config.log("error answering " + requestLogLine(req.method, req.path, 500, 0) + ": "
                           + what);
            sendMessage(res, 500, "Error del servicio",
                        "El servicio tuvo un problema al atender esta petición.");
        });
    server.set_logger(
        [this](const httplib::Request &req, const httplib::Response &res) { log(req, res); });

    server.Get("/", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(homePage(), htmlType);
    });
    server.Post("/prebabel_e.asp",
                [this](const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader) { upload(req, res, reader); });
    server.Get(
        "/jom_e/resultado_e.asp",
        [this](const httplib::Request &req, httplib::Response &res) { answerPage(req, res); });
    server.Get("/analizado_ifr.asp", [this](const httplib::Request &req, httplib::Response &res) {
        if (const auto a = analysisFor(req, res))
            res.set_content(resultPage(idOf(req), *a), htmlType);
    });
    server.Get("/analizado_pdf.asp", [this](const httplib::Request &req, httplib::Response &res) {
        if (const auto a = analysisFor(req, res)) {
            res.set_content(pdfReport(*a), "application/pdf");
            res.set_header("Content-Disposition",
                           "inline; filename=\"" + headerSafe(pdfFileName(*a)) + "\"");
        }
    });
    server.Get("/analizado.json", [this](const httplib::Request &req, httplib::Response &res) {
        if (const auto a = analysisFor(req, res))
            res.set_content(analysisJson(*a), "application/json");
    });
    server.Get(R"(/iestilos\.css|/jom_e/[a-z_-]+\.gif)",
               [](const httplib::Request &req, httplib::Response &res) {
                   if (const auto asset = findAsset(req.path)) {
                       res.set_content(std::string(asset->bytes), std::string(asset->contentType));
                       res.set_header("Cache-Control", "max-age=86400");
                   } else {
                       res.status = 404;
                   }
               });
}

void TorvelService::Impl::upload(const httplib::Request &req, httplib::Response &res,
                                 const httplib::ContentReader &reader)
{
    const std::string contentType = req.get_header_value("Content-Type");
    // httplib 0.11 hands a multipart/form-data body only to its own part parser (and throws
    // when asked for the raw bytes), so the type is hidden from it here: MultipartReader
    // streams the raw body and reports every malformed one as the answer page expects. The
    // request object is httplib's own, non-const underneath; nothing else reads the header.
    const_cast<httplib::Request &>(req).headers.erase("Content-Type");
    UploadReceiver receiver(contentType, uploadDir, config.maxUploadBytes);
    const bool readWhole = reader(
        [&receiver](const char *data, std::size_t size) { return receiver.feed(data, size); });
    if (!readWhole) {
        if (receiver.overLimit())
            sendMessage(res, 413, "Fichero demasiado grande",
                        "El fichero supera el tamaño máximo que admite este servicio.");
        else
            res.status = 400; // the client went away or stopped sending
        return;
    }
    const ReadResult read = receiver.finish();

    std::string session = sessionFrom(req);
    if (!isToken(session))
        session = newToken();
    const std::string id = newToken();
    if (read.track)
        store->putAnalysis(id, session, analyseTrack(*read.track));
    else
        store->putError(id, session, read.error);

    const std::string location = "jom_e/resultado_e.asp?id=" + id;
    res.status = 302;
    res.set_header("Location", location);
    res.set_header("Set-Cookie",
                   std::string(sessionCookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Lax");
    res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Torvel</title>"
                    "</head><body><p><a href=\""
                        + location + "\">Resultado del análisis</a></p></body></html>",
                    htmlType);
}

void TorvelService::Impl::answerPage(const httplib::Request &req, httplib::Response &res)
{
    const std::string id = idOf(req);
    const auto stored = id.empty() ? std::nullopt : store->find(id);
    if (!stored) {
        sendMessage(res, 404, "Análisis no encontrado",
                    "No hay ningún análisis con esta dirección.");
        return;
    }
    if (!constantTimeEqual(sessionFrom(req), stored->session)) {
        sendMessage(res, 403, "Acceso denegado",
                    "Este análisis pertenece a otra sesión: envíe el fichero de nuevo.");
        return;
    }
    res.set_header("Cache-Control", "no-store");
    if (stored->analysis)
        res.set_content(torvel::answerPage(id, *stored->analysis), htmlType);
    else
        res.set_content(answerErrorPage(stored->error), htmlType);
}

std::optional<Analysis> TorvelService::Impl::analysisFor(const httplib::Request &req,
                                                         httplib::Response &res)
{
    const std::string id = idOf(req);
    auto stored = id.empty() ? std::nullopt : store->find(id);
    if (!stored || !stored->analysis) {
        sendMessage(res, 404, "Análisis no encontrado",
                    "No hay ningún análisis con esta dirección.");
        return std::nullopt;
    }
    return std::move(stored->analysis);
}

void TorvelService::Impl::log(const httplib::Request &req, const httplib::Response &res)
{
    if (!config.log)
        return;
    double ms = 0;
    if (requestStart)
        ms = std::chrono::duration<double, std::milli>(Clock::now() - *requestStart).count();
    requestStart.reset();
    config.log(requestLogLine(req.method, req.path, res.status, ms));
}

TorvelService::TorvelService(ServiceConfig config)
    : m_impl(std::make_unique<Impl>(std::move(config)))
{ }

TorvelService::~TorvelService()
{
    stop();
}

int TorvelService::bind(const std::string &host, int port)
{
    if (port == 0)
        return m_impl->server.bind_to_any_port(host);
    return m_impl->server.bind_to_port(host, port) ? port : -1;
}

// httplib's stop() does nothing until listening has begun, so a stop that comes just
// before run() (a signal at start-up, a short test) is remembered and honoured.
bool TorvelService::run()
{
    m_impl->running = true;
    if (m_impl->stopRequested) {
        m_impl->running = false;
        return true;
    }
    const bool served = m_impl->server.listen_after_bind();
    m_impl->running = false;
    return served;
}

void TorvelService::stop()
{
    m_impl->stopRequested = true;
    while (m_impl->running && !m_impl->server.is_running())
        std::this_thread::yield();
    m_impl->server.stop();
}

bool TorvelService::isRunning() const
{
    return m_impl->server.is_running();
}

} // namespace torvel
