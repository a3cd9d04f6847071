/*
 * Judges a request by its text alone: whether the Host header names this server, and whether the
 * token that came along is the right one. BearerToken, CookieToken and FormToken each find a token
 * in their own kind of text; CredentialOf uses the first two and hands what they find to
 * SameToken. Nothing is kept between calls. Only the form's token is a copy, as it has to be
 * decoded; the other two are views into the caller's text and last no longer than that.
 */
#include "http/accessRules.h"

#include <cstdint>

#include "netdmx/ipv4.h"

namespace http {

namespace {

// Folds the case of `a` alone, so `b` has to be given in lower case. Only ASCII letters are
// folded, whatever the locale.
bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// Percent-decoding of a form field ('+' is a space); nullopt for a bad escape.
std::optional<std::string> formDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            const auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9')
                    return h - '0';
                if ((h | 0x20) >= 'a' && (h | 0x20) <= 'f')
                    return (h | 0x20) - 'a' + 10;
                return -1;
            };
            // A '%' needs two characters after it: in "%4" i + 2 is 2, which is the size, so the
            // whole field is refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, a '+' that stays a plus, since decoded characters are
            // not looked at again.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

}  // namespace

bool IsLoopbackAddress(std::string_view dotted)
{
    const std::optional<netdmx::Ipv4> address = netdmx::ParseIpv4(dotted);
    return address && (*address >> 24) == 127;
}

bool HostNamesServer(std::string_view host, std::string_view boundAddress, int port)
{
    std::string_view name = host;
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        // The port is compared as text, so "08080" does not match 8080. A host without a colon
        // skips this check.
        if (host.substr(colon + 1) != std::to_string(port))
            return false;
    }
    if (sameLetters(name, "localhost"))
        return true;
    if (boundAddress == "0.0.0.0")
        return netdmx::ParseIpv4(name).has_value();
    return name == boundAddress;
}

bool SameToken(std::string_view given, std::string_view token)
{
    // Every byte of the longer one is looked at whatever the others hold.
    const std::size_t length = given.size() > token.size() ? given.size() : token.size();
    // Unequal lengths or an empty server token set a bit that the loop can only add to. So a
    // server without a token matches nothing, not even an empty `given`.
    unsigned difference = given.size() == token.size() && !token.empty() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = static_cast<std::uint8_t>(i < given.size() ? given[i] : 0);
        const auto b = static_cast<std::uint8_t>(i < token.size() ? token[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}

std::optional<std::string_view> BearerToken(std::string_view authorization)
{
    constexpr std::string_view scheme = "bearer ";
    if (authorization.size() <= scheme.size() || !sameLetters(authorization.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    if (token.empty() || token.find(' ') != std::string_view::npos)
        return std::nullopt;
    return token;
}

std::optional<std::string_view> CookieToken(std::string_view cookie)
{
    while (!cookie.empty()) {
        const std::size_t end = cookie.find(';');
        std::string_view pair = cookie.substr(0, end);
        // Without a ';' this was the last pair, and the empty view ends the loop.
        cookie = end == std::string_view::npos ? std::string_view() : cookie.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const std::size_t equals = pair.find('=');
        // The first cookie of this name decides, even when its value is empty; later ones are not
        // looked at.
        if (equals != std::string_view::npos && pair.substr(0, equals) == TokenCookie) {
            std::string_view value = pair.substr(equals + 1);
            while (!value.empty() && value.back() == ' ')
                value.remove_suffix(1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> FormToken(std::string_view body)
{
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == "token")
            return formDecoded(pair.substr(equals + 1));
    }
    return std::nullopt;
}

Credential CredentialOf(const Request& request, std::string_view token)
{
    std::optional<std::string_view> given;
    // An Authorization header settles the matter: when it holds no usable token the cookie is not
    // tried. A Cookie header without the token cookie, on the other hand, counts as no token at
    // all.
    if (const auto authorization = request.header("authorization"))
        given = BearerToken(*authorization).value_or("");  // another scheme counts as a wrong token
    else if (const auto cookie = request.header("cookie"))
        given = CookieToken(*cookie);
    if (!given)
        return Credential::None;
    return SameToken(*given, token) ? Credential::Right : Credential::Wrong;
}

}  // namespace http
