// SPDX-License-Identifier: MIT
#include "torvel_service.h"

#include "analysis.h"
#include "analysis_json.h"
#include "analysis_store.h"
#include "assets.h"
#include "http_server.h"
#include "message_pages.h"
#include "metrics.h"
#include "pages.h"
#include "pdf_report.h"
#include "random_token.h"
#include "request_log.h"
#include "request_rules.h"
#include "service_paths.h"
#include "spill_writer.h"
#include "store_row.h"
#include "tile_cache.h"
#include "upload_receiver.h"
#include "upload_space.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace torvel {
namespace {

constexpr const char *kHtmlType = "text/html; charset=utf-8";
constexpr const char *kSessionCookie = "torvel_session";
constexpr const char *kHealthPath = "/healthz";
constexpr const char *kMetricsPath = "/metrics";
// How long the health check's trivial query may take before the store counts as down.
constexpr std::chrono::milliseconds kHealthTimeout {1000};

Response htmlResponse(int status, std::string html)
{
    Response res(status);
    res.setContent(std::move(html), kHtmlType);
    return res;
}

// The answer while the store cannot be reached: nothing was stored, the request may be sent
// again. nginx then tries another instance for a request that it may send twice.
Response storeDown()
{
    Response res = htmlResponse(503, storeDownPage());
    res.addHeader("Retry-After", "5");
    return res;
}

// A failure of the service's own in keeping an upload: nothing was stored, the upload may
// be sent again.
Response uploadNotKept()
{
    Response res = htmlResponse(503, uploadNotKeptPage());
    res.addHeader("Retry-After", "5");
    return res;
}

// Every upload's bytes held are taken: a busy service, the upload may come again.
Response noUploadSpace()
{
    Response res = htmlResponse(503, statusMessagePage(503));
    res.addHeader("Retry-After", "5");
    return res;
}

// The id of an address's query when it is one of ours; "" otherwise (then: 404).
std::string idOf(const Request &req)
{
    const std::string id = req.param("id");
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

} // namespace

struct TorvelService::Impl
{
    explicit Impl(ServiceConfig c);
    ~Impl();

    class TrackUpload;

    void describeMetrics();
    void routes();
    // Removes expired sessions and old analyses every housekeepingEvery until the end.
    void keepHouse();
    // A route's handler: one of the methods below.
    HttpServer::Handler on(Response (Impl::*method)(const Request &));

    // The hooks of the HTTP engine.
    std::optional<Response> admit(const Request &head) const;
    static Response statusPage(int status);
    Response failurePage(const Request &req, const std::string &what) const;
    void log(const std::string &method, const std::string &path, int status, double ms) const;

    // The routes.
    Response serveHome(const Request &req);
    // The upload's track once its body is read: on the work pool.
    Response receiveUpload(const Request &req, const FormRead &form, UploadReceiver &receiver);
    // The session an upload goes into: the one the client sent when the service issued it.
    static SessionChoice sessionChoiceFor(const Request &req);
    Response serveAnswer(const Request &req);
    Response serveResult(const Request &req);
    Response servePdf(const Request &req);
    Response serveJson(const Request &req);
    Response serveAsset(const Request &req);
    Response serveHealth(const Request &req);
    Response serveMetrics(const Request &req);
    // Logs a change of the store's health; the first report is logged when it is bad.
    void noteHealth(const StoreHealth &health);
    // The same for the uploads' part of the health check: problem empty when healthy.
    void noteUploads(const std::optional<std::string> &problem);

    // What the store keeps under the request's id, if it is one of ours.
    std::optional<StoredAnalysis> storedFor(const Request &req) const;
    // The stored good analysis for the request's id, if there is one.
    std::optional<Analysis> analysisFor(const Request &req) const;

    // The terrain model's heights put into an upload's track, as the service's policy or the
    // form's choice says.
    void applyTerrain(Track &track, const FormRead &form) const;

    ServiceConfig config;
    // Both outlive the engine: the uploads it lets go hand their files to the writer.
    std::unique_ptr<UploadSpace> uploads;
    std::unique_ptr<SpillWriter> spill;
    std::unique_ptr<TileCache> terrain; // none without --dem; shared by every worker
    std::unique_ptr<AnalysisStore> store; // outlives the engine, whose threads use it
    HttpServer http;
    std::mutex healthMutex;
    std::optional<bool> healthy; // as last logged
    bool uploadsHealthy = true; // as last logged
    std::mutex housekeepingMutex;
    std::condition_variable housekeepingWake;
    bool stopping = false;
    std::thread housekeeper; // joined before the store goes
};

// The program's upload route: the field's bytes are kept as they arrive (upload_receiver.h).
class TorvelService::Impl::TrackUpload final : public FormUpload
{
public:
    // declared: the body's Content-Length, which the admission hook has checked.
    TrackUpload(Impl &service, std::size_t declared)
        : m_service(service),
          m_receiver(*service.uploads, *service.spill, declared),
          m_declared(declared)
    { }
    std::optional<Response> refusal() override
    {
        if (!m_service.uploads->hasRoomFor(m_declared)) {
            m_service.http.metrics().add("torvel_upload_failures_total",
                                         Metrics::label("kind", "no_space"));
            return noUploadSpace();
        }
        return std::nullopt;
    }
    void write(const char *data, std::size_t size) override { m_receiver.write(data, size); }
    bool ready(const std::function<void()> &resume) override { return m_receiver.ready(resume); }
    Response answer(const Request &req, const FormRead &form) override
    {
        return m_service.receiveUpload(req, form, m_receiver);
    }

private:
    Impl &m_service;
    UploadReceiver m_receiver;
    std::size_t m_declared;
};

TorvelService::Impl::Impl(ServiceConfig c) : config(std::move(c)), http(config.limits)
{
    // Analyses and session tokens are for the service's own user only.
    makePrivateFolder(config.dataDir);
    uploads = std::make_unique<UploadSpace>(config.dataDir, config.uploadSpaceBytes);
    spill = std::make_unique<SpillWriter>(config.spillThreads);
    if (config.terrainDir) {
        terrain
            = std::make_unique<TileCache>(*config.terrainDir, config.terrainCacheTiles, config.log);
        if (config.log)
            config.log("terrain model: " + std::to_string(terrain->tileFiles()) + " tiles in "
                       + config.terrainDir->string() + ", heights for "
                       + (config.terrainUse == TerrainUse::Always ? "every segment"
                                                                  : "segments without them"));
    }
    // Every handler runs on one of the pools' threads and holds one connection at a time;
    // the connection threads never use the store.
    store = openStore(config.store.value_or(defaultStoreLocation(config.dataDir)),
                      http.handlerThreads());
    noteHealth(store->check(kHealthTimeout));
    describeMetrics();
    routes();
    housekeeper = std::thread([this] { keepHouse(); });
}

TorvelService::Impl::~Impl()
{
    {
        std::lock_guard lock(housekeepingMutex);
        stopping = true;
    }
    housekeepingWake.notify_all();
    housekeeper.join();
}

void TorvelService::Impl::keepHouse()
{
    std::unique_lock lock(housekeepingMutex);
    while (
        !housekeepingWake.wait_for(lock, config.housekeepingEvery, [this] { return stopping; })) {
        lock.unlock();
        const long long now = nowUnix();
        std::optional<long long> analysesBefore;
        if (config.keepAnalyses)
            analysesBefore = now - config.keepAnalyses->count();
        try {
            const Expired expired
                = store->removeExpired(now - config.sessionIdle.count(), analysesBefore);
            if ((expired.sessions > 0 || expired.analyses > 0) && config.log)
                config.log("removed " + std::to_string(expired.sessions) + " expired sessions and "
                           + std::to_string(expired.analyses) + " old analyses");
        } catch (const StoreUnavailable &e) {
            noteHealth({false, e.what()});
        } catch (const std::exception &e) {
            if (config.log)
                config.log(std::string("removing expired rows failed: ") + e.what());
        }
        lock.lock();
    }
}

void TorvelService::Impl::describeMetrics()
{
    Metrics &m = http.metrics();
    m.histogram("torvel_analysis_duration_seconds",
                "Reading and rating an upload's track, from its body's end to its row.",
                Metrics::secondsBuckets());
    m.counter("torvel_store_errors_total", "Calls of the store that failed, by kind.");
    m.counter("torvel_upload_failures_total",
              "Uploads the service could not keep (answered 503 or 507), by kind.");
}

HttpServer::Handler TorvelService::Impl::on(Response (Impl::*method)(const Request &))
{
    return [this, method](const Request &req) {
        try {
            return (this->*method)(req);
        } catch (const StoreUnavailable &e) {
            http.metrics().add("torvel_store_errors_total", Metrics::label("kind", "unavailable"));
            noteHealth({false, e.what()});
            return storeDown();
        }
    };
}

void TorvelService::Impl::routes()
{
    http.setAdmission([this](const Request &head) { return admit(head); });
    http.setStatusPage(statusPage);
    http.setFailurePage(
        [this](const Request &req, const std::string &what) { return failurePage(req, what); });
    http.setLogger([this](const std::string &method, const std::string &path, int status,
                          double ms) { log(method, path, status, ms); });
    http.setNotice([this](const std::string &line) {
        if (config.log)
            config.log(line);
    });

    http.get("/", on(&Impl::serveHome), Lane::Quick);
    http.postForm(paths::route(paths::kUpload), std::string(paths::kUploadField),
                  [this](const Request &head) {
                      return std::make_unique<TrackUpload>(
                          *this, std::strtoull(head.header("Content-Length").c_str(), nullptr, 10));
                  },
                  {std::string(paths::kTerrainField)});
    http.get(paths::route(paths::kAnswer), on(&Impl::serveAnswer));
    http.get(paths::route(paths::kResult), on(&Impl::serveResult));
    http.get(paths::route(paths::kPdf), on(&Impl::servePdf));
    http.get(paths::route(paths::kJson), on(&Impl::serveJson));
    http.get(kHealthPath, on(&Impl::serveHealth), Lane::Quick);
    http.get(kMetricsPath, on(&Impl::serveMetrics), Lane::Quick);
    http.get(R"(/iestilos\.css|/jom_e/[a-z_-]+\.gif|/resultado\.js|/leaflet/leaflet\.(js|css))",
             on(&Impl::serveAsset), Lane::Quick);
}

// Checks that must come before the body is read.
std::optional<Response> TorvelService::Impl::admit(const Request &head) const
{
    const int status = admissionStatus(requestHeadOf(head), config.limits.maxBodyBytes);
    if (status == 0)
        return std::nullopt;
    if (status == 413)
        return htmlResponse(413, uploadTooLargePage(config.limits.maxBodyBytes));
    if (status == 411)
        return htmlResponse(411, lengthRequiredPage());
    return htmlResponse(status, badRequestPage());
}

Response TorvelService::Impl::statusPage(int status)
{
    return htmlResponse(status, statusMessagePage(status));
}

Response TorvelService::Impl::failurePage(const Request &req, const std::string &what) const
{
    if (config.log)
        config.log("error answering " + requestLogLine(req.method, req.path, 500, 0) + ": " + what);
    return htmlResponse(500, serviceErrorPage());
}

void TorvelService::Impl::log(const std::string &method, const std::string &path, int status,
                              double ms) const
{
    // A balancer and a scraper ask every few seconds: a good answer is not worth a line; a
    // change of the store's health is logged by noteHealth.
    if ((path == kHealthPath || path == kMetricsPath) && status == 200)
        return;
    if (config.log)
        config.log(requestLogLine(method, path, status, ms));
}

Response TorvelService::Impl::serveHome(const Request &)
{
    return htmlResponse(200, homePage(terrain != nullptr));
}

// The program sends its file alone: the service's policy holds. A person who ticks the home
// page's choice asks for the model's heights on every segment it covers.
void TorvelService::Impl::applyTerrain(Track &track, const FormRead &form) const
{
    if (!terrain)
        return;
    const bool asked = !form.smallField(paths::kTerrainField).empty();
    applyTerrainModel(track, *terrain, asked ? TerrainUse::Always : config.terrainUse);
}

// The program's upload: the track is read and rated (or its fault kept) under a new id, and
// the client is sent to the answer page with its session cookie. A failure of the service's
// own stores nothing: 507 for a full disk, else 503, and the health check shows it.
Response TorvelService::Impl::receiveUpload(const Request &req, const FormRead &form,
                                            UploadReceiver &receiver)
{
    const auto begun = std::chrono::steady_clock::now();
    // Finished first in every case, so that the kept file is gone before any answer goes out.
    // A gzip upload's decoded size is bounded as the upload's own is.
    ReadLimits limits = uploadReadLimits();
    limits.maxDecodedBytes = config.limits.maxBodyBytes;
    ReadResult read = receiver.finish(form, limits);
    if (form.outcome == FormOutcome::TooLarge)
        return htmlResponse(413, uploadTooLargePage(config.limits.maxBodyBytes));
    if (form.outcome == FormOutcome::Lost)
        return Response(400); // the client went away or stopped sending
    if (receiver.failure() != UploadReceiver::Failure::None) {
        const bool full = receiver.failure() == UploadReceiver::Failure::DiskFull;
        http.metrics().add("torvel_upload_failures_total",
                           Metrics::label("kind", full ? "disk_full" : "not_kept"));
        if (config.log)
            config.log("an upload could not be kept: " + receiver.failureDetail());
        if (full)
            return htmlResponse(507, noRoomPage());
        return uploadNotKept();
    }

    std::string session;
    const std::string id = newToken();
    try {
        if (read.track)
            applyTerrain(*read.track, form);
        session = read.track
            ? store->putAnalysis(id, sessionChoiceFor(req), analyseTrack(*read.track))
            : store->putError(id, sessionChoiceFor(req), read.error);
    } catch (const StoreFull &e) {
        http.metrics().add("torvel_store_errors_total", Metrics::label("kind", "full"));
        if (config.log)
            config.log("no room to store an upload: " + std::string(e.what()));
        return htmlResponse(507, noRoomPage());
    } catch (const StoreUnavailable &e) {
        http.metrics().add("torvel_store_errors_total", Metrics::label("kind", "unavailable"));
        noteHealth({false, e.what()});
        return storeDown();
    }
    http.metrics().observe(
        "torvel_analysis_duration_seconds", {},
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());

    const std::string location = paths::withId(paths::kAnswer, id);
    Response res = htmlResponse(302, redirectPage(location));
    res.addHeader("Location", location);
    res.addHeader("Set-Cookie",
                  std::string(kSessionCookie) + "=" + session + "; Path=/; HttpOnly; SameSite=Lax");
    return res;
}

// A token only counts when the service issued it: one a client made up (a link that fixes a
// victim's session, say) gets a new one.
SessionChoice TorvelService::Impl::sessionChoiceFor(const Request &req)
{
    SessionChoice choice;
    if (std::string sent = req.cookie(kSessionCookie); isToken(sent))
        choice.sent = std::move(sent);
    choice.fresh = newToken();
    return choice;
}

// The answer page the program reads the result's addresses from: only for the session that
// uploaded the track.
Response TorvelService::Impl::serveAnswer(const Request &req)
{
    const auto stored = storedFor(req);
    if (!stored)
        return htmlResponse(404, analysisNotFoundPage());
    if (!constantTimeEqual(req.cookie(kSessionCookie), stored->session))
        return htmlResponse(403, otherSessionPage());
    Response res = htmlResponse(200,
                                stored->analysis ? answerPage(idOf(req), *stored->analysis)
                                                 : answerErrorPage(stored->error));
    res.addHeader("Cache-Control", "no-store");
    return res;
}

Response TorvelService::Impl::serveResult(const Request &req)
{
    const auto a = analysisFor(req);
    return a ? htmlResponse(200, resultPage(idOf(req), *a, config.tiles))
             : htmlResponse(404, analysisNotFoundPage());
}

Response TorvelService::Impl::servePdf(const Request &req)
{
    const auto a = analysisFor(req);
    if (!a)
        return htmlResponse(404, analysisNotFoundPage());
    Response res;
    res.setContent(pdfReport(*a), "application/pdf");
    res.addHeader("Content-Disposition",
                  "inline; filename=\"" + headerSafe(pdfFileName(*a)) + "\"");
    return res;
}

Response TorvelService::Impl::serveJson(const Request &req)
{
    const auto a = analysisFor(req);
    if (!a)
        return htmlResponse(404, analysisNotFoundPage());
    Response res;
    res.setContent(analysisJson(*a), "application/json");
    return res;
}

Response TorvelService::Impl::serveAsset(const Request &req)
{
    const auto asset = findAsset(req.path);
    if (!asset)
        return Response(404);
    Response res;
    res.setContent(std::string(asset->bytes), std::string(asset->contentType));
    res.addHeader("Cache-Control", "max-age=86400");
    return res;
}

// The store answers and an upload's file can be made, and no failure of ours is recent.
Response TorvelService::Impl::serveHealth(const Request &)
{
    StoreHealth health = store->check(kHealthTimeout);
    noteHealth(health);
    if (health.ok) {
        const auto problem = uploads->problem();
        noteUploads(problem);
        if (problem)
            health = {false, *problem};
    }
    Response res = health.ok ? Response(200) : Response(storeDown());
    if (health.ok)
        res.setContent("ok", "text/plain; charset=utf-8");
    res.addHeader("Cache-Control", "no-store");
    return res;
}

// For Prometheus to scrape each instance (docs/deploy.md); the shipped nginx site does not
// pass it on.
Response TorvelService::Impl::serveMetrics(const Request &)
{
    Response res;
    res.setContent(http.metrics().text(), "text/plain; version=0.0.4; charset=utf-8");
    res.addHeader("Cache-Control", "no-store");
    return res;
}

void TorvelService::Impl::noteHealth(const StoreHealth &health)
{
    std::lock_guard lock(healthMutex);
    if (healthy == health.ok || (!healthy && health.ok)) {
        healthy = health.ok;
        return;
    }
    healthy = health.ok;
    if (config.log)
        config.log(health.ok ? std::string("store answers again")
                             : "store unavailable: " + health.detail);
}

void TorvelService::Impl::noteUploads(const std::optional<std::string> &problem)
{
    std::lock_guard lock(healthMutex);
    if (uploadsHealthy == !problem)
        return;
    uploadsHealthy = !problem;
    if (config.log)
        config.log(problem ? "uploads cannot be kept: " + *problem
                           : std::string("uploads can be kept again"));
}

std::optional<StoredAnalysis> TorvelService::Impl::storedFor(const Request &req) const
{
    const std::string id = idOf(req);
    return id.empty() ? std::nullopt : store->find(id);
}

std::optional<Analysis> TorvelService::Impl::analysisFor(const Request &req) const
{
    auto stored = storedFor(req);
    if (!stored || !stored->analysis)
        return std::nullopt;
    return std::move(stored->analysis);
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
    return m_impl->http.bind(host, port);
}

bool TorvelService::run()
{
    return m_impl->http.run();
}

void TorvelService::stop()
{
    m_impl->http.stop();
}

void TorvelService::drain(std::chrono::milliseconds limit)
{
    m_impl->http.drain(limit);
}

bool TorvelService::isRunning() const
{
    return m_impl->http.isRunning();
}

} // namespace torvel
