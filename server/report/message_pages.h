// SPDX-License-Identifier: MIT
#pragma once

// The service's short Spanish pages for what is not a result: an address that names nothing,
// a request it refuses, a moment it cannot serve. Each is a whole HTML page (messagePage);
// the service sends it with the status its name says.

#include <cstddef>
#include <string>

namespace torvel {

// 404: an address that names no analysis of the store.
std::string analysisNotFoundPage();
// 403: an answer page asked for by another session than the upload's.
std::string otherSessionPage();
// 413: an upload over the service's limit of maxUploadBytes.
std::string uploadTooLargePage(std::size_t maxUploadBytes);
// 411: an upload without a Content-Length.
std::string lengthRequiredPage();
// 400: a request whose head breaks the rules uploads must follow.
std::string badRequestPage();
// 507: the disk has no room for an upload; stored analyses are still served.
std::string noRoomPage();
// 503: the store cannot be reached; nothing was stored and the request may be sent again.
std::string storeDownPage();
// 503: the service could not keep an upload it received (no file, no descriptor); nothing
// was stored and the upload may be sent again.
std::string uploadNotKeptPage();
// 500: a fault of the service while answering.
std::string serviceErrorPage();
// The page of any other status the HTTP engine answers by itself (404, 413 for a body where
// none is taken, 415, 429 for too many uploads at once from one client, 431, 503 when busy,
// 507; anything else: one it could not serve).
std::string statusMessagePage(int status);
// The body of the 302 that sends the program from its upload to `location`.
std::string redirectPage(const std::string &location);

} // namespace torvel
