// SPDX-License-Identifier: MIT
#pragma once
// A client and a form body over one small track, against one scripted server: the fixture
// of the HTTP client's tests, with the exact requests the service must receive.
#include "TTempDir.h"
#include "UTHttpClient.h"
#include "UTMultipartBody.h"
#include "UTScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

using TAfter = TScriptedAnswer::TAfter;

// Builds the answers a scripted server gives and the exact bytes the client must send. SetUp
// writes the track into a temporary folder and adds it to a multipart body under this boundary.
// Serve hands a script to the server, starts it and posts that body through the client to the
// given path. Post and Get then rebuild, byte for byte, the requests a test can set against what
// the server saw.
inline const std::string kBoundary = "--------121626001500123";
inline const std::string kTrack = "<gpx>ruta</gpx>\n";

inline std::string ok(const std::string &body, const std::vector<std::string> &headers = {})
{
    return TScriptedHttpServer::answer(200, "OK", headers, body);
}

inline std::string redirect(int status, const std::string &location,
                            const std::vector<std::string> &more = {})
{
    // Location comes first, then any extra headers in the order given, with a fixed placeholder
    // body.
    std::vector<std::string> headers {"Location: " + location};
    headers.insert(headers.end(), more.begin(), more.end());
    return TScriptedHttpServer::answer(status, "Moved", headers, "redirect body");
}

class HttpClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FTrackPath = FDir.Write("ruta.gpx", kTrack);
        FBody = std::make_unique<TMultipartBody>(kBoundary);
        FBody->AddFile("fichero", FTrackPath, "file");
    }

    std::string Serve(std::vector<TScriptedAnswer> script,
                      const std::string &path = "prebabel_e.asp")
    {
        FServer.script(std::move(script));
        FServer.start();
        return FClient.Post(FServer.baseUrl() + path, *FBody);
    }

    // Serve, with a guard for a client that should give up but does not: after a minute
    // the server is stopped, which frees the client, and the test fails.
    std::string ServeGuarded(std::vector<TScriptedAnswer> script)
    {
        // The lambda captures by reference, so script is moved from inside the other thread. The
        // future's get still waits for that thread after the guard fires, which is why the server
        // is stopped to release it.
        auto post = std::async(std::launch::async, [&] { return Serve(std::move(script)); });
        if (post.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the client was still waiting after a minute";
            FServer.stop();
        }
        return post.get();
    }

    // Host is expected as the numeric loopback address with the server's port.
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(FServer.port()); }

    std::string BodyBytes() const
    {
        // Each delimiter is two dashes plus kBoundary, so its eight leading dashes become ten
        // here. The closing delimiter adds two more dashes after it.
        return "----------121626001500123\r\n"
               "Content-Disposition: form-data; name=\"fichero\"; filename=\""
            + FTrackPath
            + "\"\r\n"
              "Content-Type: file\r\n"
              "Content-Transfer-Encoding: binary\r\n"
              "\r\n"
            + kTrack + "\r\n----------121626001500123--\r\n";
    }

    // The complete request as the service must receive it.
    std::string Post(const std::string &target, const std::string &cookie = "") const
    {
        // Content-Length is the size of BodyBytes, so it follows the length of the temporary track
        // path. The Cookie line appears only for a non-empty cookie, just before the blank line.
        return "POST " + target
            + " HTTP/1.0\r\n"
              "Connection: keep-alive\r\n"
              "Content-Type: multipart/form-data; boundary=--------121626001500123\r\n"
              "Content-Length: "
            + std::to_string(BodyBytes().size())
            + "\r\n"
              "Host: "
            + HostPort()
            + "\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n" + BodyBytes();
    }

    std::string Get(const std::string &target, const std::string &cookie = "") const
    {
        // Same headers as Post, the multipart Content-Type included, but with no Content-Length
        // and no body.
        return "GET " + target
            + " HTTP/1.0\r\n"
              "Connection: keep-alive\r\n"
              "Content-Type: multipart/form-data; boundary=--------121626001500123\r\n"
              "Host: "
            + HostPort()
            + "\r\n"
              "Accept: text/html, */*\r\n"
              "Accept-Encoding: identity\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
    }

    TTempDir FDir;
    std::string FTrackPath;
    std::unique_ptr<TMultipartBody> FBody;
    TScriptedHttpServer FServer;
    THttpClient FClient;
};
