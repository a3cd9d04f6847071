// What the server answers to each request: the page, /api/status, /metrics, POST /api/outputs and
// the login form, under the access rules (accessRules.h). Called on the server's threads.
#pragma once

#include <string>

#include "http/httpRequest.h"
#include "http/httpResponse.h"
#include "http/statusSnapshot.h"

namespace http {

struct Site {
    std::string boundAddress;  // dotted, as bound: 0.0.0.0 for every address
    int port = 0;
    std::string token;         // empty: nothing that needs the token is allowed
    StatusSources sources;
};

// Whether requests need the token to see anything: the server listens beyond loopback.
bool NeedsTokenToSee(const Site& site);

Response Respond(const Request& request, const Site& site);
// The answer to bytes that are no request the server takes (RequestReader's fault status).
Response FaultResponse(int status);

}  // namespace http
