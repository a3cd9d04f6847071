/*
 * Decides the answer to each parsed request. Respond checks the Host header first, then lets
 * /login through, then applies the token rule, and only after that looks at path and method; this
 * order determines what a client without the token can learn. Status reads take one snapshot and
 * hand it to the JSON or metrics writer, while a switch request is validated before it reaches the
 * sources. The helpers build the responses and keep no state.
 */
#include "http/statusRoutes.h"

#include <variant>

#include "http/accessRules.h"
#include "http/metricsText.h"
#include "http/statusJson.h"
#include "http/statusPage.h"

namespace http {

namespace {

constexpr char Json[] = "application/json";
constexpr char Html[] = "text/html; charset=utf-8";
// The page's own script and style are inline; nothing else may load, and no other site may frame
// it (its buttons switch outputs).
constexpr char PagePolicy[] =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

Response page(int status, std::string body)
{
    Response response{status, Html, std::move(body), {}};
    response.headers.emplace_back("Content-Security-Policy", PagePolicy);
    response.headers.emplace_back("X-Frame-Options", "DENY");
    return response;
}

Response json(int status, std::string body)
{
    return {status, Json, std::move(body), {}};
}

// The path "/" gets the login form, for a person at a browser; other paths get JSON with a
// WWW-Authenticate header, whose value tells a wrong token from a missing one.
Response unauthorized(const Request& request, bool wrong)
{
    if (request.path == "/")
        return page(401, LoginPageHtml(wrong));
    Response response = json(401, ErrorJson(wrong ? "wrong token" : "this needs the token: Authorization: Bearer TOKEN"));
    response.headers.emplace_back("WWW-Authenticate", wrong ? "Bearer error=\"invalid_token\"" : "Bearer");
    return response;
}

Response methodNotAllowed(std::string_view allowed)
{
    Response response = TextResponse(405, "Method not allowed");
    response.headers.emplace_back("Allow", std::string(allowed));
    return response;
}

// Parameters after the first semicolon are ignored: "application/json; charset=utf-8" is cut to
// "application/json" and accepted. A missing header becomes empty text and is refused. A plain
// HTML form cannot send this type.
bool isJson(const Request& request)
{
    const std::string_view type = request.header("content-type").value_or("");
    const std::string_view mediaType = type.substr(0, type.find(';'));
    return mediaType == "application/json";
}

Response login(const Request& request, const Site& site)
{
    const std::optional<std::string> given = FormToken(request.body);
    if (!given || !SameToken(*given, site.token))
        return page(401, LoginPageHtml(true));
    // A 303 makes the browser fetch "/" with GET, so reloading the page does not post the token
    // again.
    Response response = TextResponse(303, "See /");
    response.headers.emplace_back("Location", "/");
    // HttpOnly hides the cookie from scripts, and SameSite=Strict keeps browsers from sending it
    // with requests that other sites start. Without an expiry it lasts for the browser session.
    response.headers.emplace_back("Set-Cookie",
                                  std::string(TokenCookie) + "=" + site.token + "; Path=/; HttpOnly; SameSite=Strict");
    return response;
}

Response switchOutputs(const Request& request, const Site& site)
{
    if (!isJson(request))
        return json(415, ErrorJson("the body must be application/json"));
    auto read = ReadOutputsSwitch(request.body);
    if (const std::string* fault = std::get_if<std::string>(&read))
        return json(400, ErrorJson(*fault));
    const OutputsSwitch& asked = std::get<OutputsSwitch>(read);
    // Taken before the switch, which is carried out later on another thread: a snapshot taken
    // afterwards could show either state. It supplies the value of an output that was not asked
    // for.
    const OutputsState before = site.sources.snapshot().outputs;
    site.sources.switchOutputs(asked);
    return json(200, OutputsSwitchJson(asked, before));
}

}  // namespace

bool NeedsTokenToSee(const Site& site)
{
    return !IsLoopbackAddress(site.boundAddress);
}

Response Respond(const Request& request, const Site& site)
{
    if (!HostNamesServer(request.header("host").value_or(""), site.boundAddress, site.port))
        return TextResponse(421, "The Host header must name this server's address or localhost");
    const bool read = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const std::string& path = request.path;
    // Must come before the token check, or logging in would need the very token that it hands
    // over.
    if (path == "/login")
        return post ? login(request, site) : methodNotAllowed("POST");

    const Credential credential = CredentialOf(request, site.token);
    const bool known = path == "/" || path == "/api/status" || path == "/metrics" || path == "/api/outputs";
    // Beyond loopback nothing shows without the token, not even which paths there are.
    if (NeedsTokenToSee(site) && credential != Credential::Right)
        return unauthorized(known ? request : Request{}, credential == Credential::Wrong);
    if (!known)
        return TextResponse(404, "Not found");
    if (path == "/api/outputs") {
        if (!post)
            return methodNotAllowed("POST");
        // On loopback the check above lets requests without a token through, so switching has to
        // ask for the right one itself.
        if (credential != Credential::Right)
            return unauthorized(request, credential == Credential::Wrong);
        return switchOutputs(request, site);
    }
    if (!read)
        return methodNotAllowed("GET, HEAD");
    if (path == "/")
        return page(200, std::string(StatusPageHtml()));
    // Taken after all the checks, so that refused requests do not make the owner copy its state.
    const StatusSnapshot status = site.sources.snapshot();
    if (path == "/api/status")
        return json(200, StatusJson(status));
    return {200, std::string(MetricsContentType), MetricsText(status), {}};
}

Response FaultResponse(int status)
{
    return TextResponse(status, ReasonPhrase(status));
}

}  // namespace http
