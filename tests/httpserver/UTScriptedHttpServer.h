// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// What the server does with one request: send Bytes (all at once, or, after the first
// DripAfter bytes, DripPiece bytes at a time with DripMs between pieces), then close the
// connection, keep it for the next request, stall (keep it open without reading or sending
// until the peer closes it or the server stops) or reset it (close it with an RST instead of
// the orderly end). With CutAfter, only that many bytes of Bytes go out and the connection
// is closed after them, whatever After says. A Held answer waits until releaseHeld(). A
// BeforeBody answer goes out as soon as the request's head has arrived, its body unread
// (closing then resets the connection while the client still sends it).
struct TScriptedAnswer
{
    enum class TAfter { Close, Keep, Stall, Reset };
    std::string Bytes;
    TAfter After = TAfter::Close;
    int DripMs = 0;
    std::size_t DripPiece = 1;
    std::size_t CutAfter = std::string::npos;
    bool Held = false;
    std::size_t DripAfter = 0;
    bool BeforeBody = false;
};

// One request as it arrived: its exact bytes (head and Content-Length body; the head only
// when bodies are not recorded), the number of body bytes received, the number of the
// connection it came on (0, 1, ... in order of acceptance) and whether it was complete
// (false: the peer closed or the server stopped in the middle).
struct TRecordedRequest
{
    int Connection = 0;
    std::string Bytes;
    bool Complete = true;
    std::uint64_t BodyLength = 0;
};

#if defined(_WIN32)
using TServerSocket = std::uintptr_t; // Winsock's SOCKET
#else
using TServerSocket = int;
#endif

// A scripted HTTP server on 127.0.0.1 with a port of the system's choice, serving every
// connection on a thread of its own; the one server of every wire test and benchmark.
// A request whose path (its target up to any '?') has a route gets the route's answer,
// every time it comes. Any other complete request (over all connections) gets the next
// scripted answer; once the script is used up it is answered by closing its connection.
// A request that asks for "Expect: 100-continue" gets "HTTP/1.1 100 Continue" before its
// body is read. A request answered BeforeBody is recorded with its head only (incomplete). Usage:
// script({...}) and route(...); start(); port(); ...; requests().
class TScriptedHttpServer
{
public:
    TScriptedHttpServer() = default;
    // Stops the server: closes every connection and joins every thread.
    ~TScriptedHttpServer();
    TScriptedHttpServer(const TScriptedHttpServer &) = delete;
    TScriptedHttpServer &operator=(const TScriptedHttpServer &) = delete;

    // Replaces the script; call before the requests it is for arrive.
    void script(std::vector<TScriptedAnswer> answers);
    // Answers every request for path ("/report.pdf") with answer.
    void route(const std::string &path, TScriptedAnswer answer);
    // Off: requests() keeps heads only (BodyLength still counts the body), for uploads
    // too large to keep.
    void recordBodies(bool on);
    // Lets every held answer go, those waiting now and those still to come.
    void releaseHeld();

    // Binds and listens; afterwards port() is valid. Throws std::runtime_error on failure.
    void start();
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT/"
    std::string baseUrl() const;
    void stop();

    // Everything received so far, in order of arrival; a request still being read is not
    // included until it is complete or its connection ends.
    std::vector<TRecordedRequest> requests() const;
    // Just the bytes of requests().
    std::vector<std::string> requestBytes() const;
    int connectionCount() const;

    // An answer's bytes: "HTTP/1.1 <status> <reason>", the given header lines, a
    // Content-Length header for body unless withLength is false, an empty line and body.
    static std::string answer(int status, const std::string &reason,
                              const std::vector<std::string> &headers = {},
                              const std::string &body = {}, bool withLength = true);

private:
    void acceptLoop();
    void serve(TServerSocket fd, int connection);
    // Reads one request from fd, data holding what arrived beyond the previous one. When
    // the answer it gets is BeforeBody, stops after the head and sets early to that answer.
    TRecordedRequest readRequest(TServerSocket fd, int connection, std::string &data,
                                 std::unique_ptr<TScriptedAnswer> &early);
    bool receiveMore(TServerSocket fd, std::string &data);
    bool chooseAnswer(const TRecordedRequest &request, TScriptedAnswer &answer);
    // The answer chooseAnswer would give now, without using it up; nullptr when none.
    const TScriptedAnswer *nextAnswer(const TRecordedRequest &request) const;
    bool sendAnswer(TServerSocket fd, const TScriptedAnswer &answer);
    void stall(TServerSocket fd);

    std::vector<TScriptedAnswer> m_script;
    std::size_t m_next = 0;
    std::map<std::string, TScriptedAnswer> m_routes;
    bool m_recordBodies = true;
    bool m_released = false;
    std::condition_variable m_stateChanged; // at releaseHeld() and at stop()
    std::vector<TRecordedRequest> m_requests;
    std::vector<TServerSocket> m_connectionFds;
    int m_connections = 0;
    mutable std::mutex m_mutex;

    bool m_listening = false;
    TServerSocket m_listenFd {};
    int m_port = 0;
    std::atomic<bool> m_stopping {false};
    std::thread m_acceptThread;
    std::vector<std::thread> m_connectionThreads;
};
