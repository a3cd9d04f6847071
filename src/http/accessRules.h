// Who may see and switch what. A server bound to a loopback address shows its status to anyone
// on this PC; bound to any other address it shows nothing without the token. Switching outputs
// always needs the token, so that a web page in the user's browser cannot switch them. The Host
// header must name the bound address or localhost, so that a name that an attacker's DNS points
// at this PC (DNS rebinding) reaches nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/httpRequest.h"

namespace http {

// The cookie that keeps the token for the page: HttpOnly, SameSite=Strict.
constexpr std::string_view TokenCookie = "bridge_token";

// Whether `dotted` is an IPv4 address of 127.0.0.0/8.
bool IsLoopbackAddress(std::string_view dotted);

// Whether a Host header ("name" or "name:port") names this server: localhost or `boundAddress`
// (bound to 0.0.0.0: any IPv4 address written as such), with `port` if it names one.
bool HostNamesServer(std::string_view host, std::string_view boundAddress, int port);

// Whether `given` is `token`, in a time that does not depend on where they differ.
bool SameToken(std::string_view given, std::string_view token);

// The token of "Authorization: Bearer TOKEN"; nullopt for another scheme or none.
std::optional<std::string_view> BearerToken(std::string_view authorization);
// The value of the token cookie in a Cookie header; nullopt when it has none.
std::optional<std::string_view> CookieToken(std::string_view cookie);
// The token of a login form's body (application/x-www-form-urlencoded, field "token").
std::optional<std::string> FormToken(std::string_view body);

enum class Credential {
    None,   // no token given
    Wrong,  // a token that is not the server's (or the server has none)
    Right,
};
// The request's token: by Authorization header, else by cookie.
Credential CredentialOf(const Request& request, std::string_view token);

}  // namespace http
