// Any bytes sent to the status page's server: cut into pieces as a connection reads them, given to
// the request reader and each whole request to the server's answers, on loopback and beyond it.
// Checks the rules, not just for crashes: a request is never larger than the bounds; without the
// right token, beyond loopback nothing but a refusal comes back and nowhere is anything switched;
// a switch holds exactly what its JSON body says; the tokens found lie inside their headers.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzzInput.h"
#include "fuzz/invariant.h"
#include "http/accessRules.h"
#include "http/statusJson.h"
#include "http/statusRoutes.h"

namespace {

constexpr char Token[] = "0123456789abcdef0123456789abcdef";

bool inside(std::string_view part, std::string_view whole)
{
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void checkRequest(const http::Request& request, bool loopback)
{
    std::size_t head = request.method.size() + request.path.size() + request.query.size();
    for (const auto& [name, value] : request.headers) {
        head += name.size() + value.size();
        if (name == "cookie")
            if (const auto token = http::CookieToken(value); token && !inside(*token, value))
                invariantBroken("a cookie's token outside its header");
        if (name == "authorization")
            if (const auto token = http::BearerToken(value); token && !inside(*token, value))
                invariantBroken("a bearer token outside its header");
    }
    if (head > http::HeadLimit || request.body.size() > http::BodyLimit)
        invariantBroken("a request beyond the bounds");

    const bool rightToken = http::CredentialOf(request, Token) == http::Credential::Right;
    int switched = 0;
    http::OutputsSwitch last;
    http::Site site{loopback ? "127.0.0.1" : "198.18.0.1", 8080, Token, {}};
    site.sources.snapshot = [] { return http::StatusSnapshot{}; };
    site.sources.switchOutputs = [&](const http::OutputsSwitch& asked) {
        ++switched;
        last = asked;
    };
    const http::Response response = http::Respond(request, site);
    const bool loggedIn = request.path == "/login" && response.status == 303;
    if (!loopback && !rightToken && !loggedIn && response.status == 200)
        invariantBroken("beyond loopback an answer without the token");
    if (switched > 0 && !rightToken)
        invariantBroken("a switch without the token");
    if (switched > 1)
        invariantBroken("a request switched twice");
    if (switched == 1) {
        const nlohmann::json body = nlohmann::json::parse(request.body);  // it was read, so it parses
        if (!body.is_object() || body.size() != (last.ftdi ? 1u : 0u) + (last.map3d ? 1u : 0u) ||
            (last.ftdi && body.at("ftdi") != *last.ftdi) || (last.map3d && body.at("map3d") != *last.map3d))
            invariantBroken("a switch that its body does not say");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const bool loopback = (input.byte() & 1) != 0;
    http::RequestReader reader;
    while (!input.empty()) {
        const std::vector<std::uint8_t> piece = input.bytes(1 + input.byte() * 16);
        reader.add(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        for (;;) {
            http::Request request;
            const http::RequestReader::Result result = reader.next(request);
            if (result == http::RequestReader::Result::Ready)
                checkRequest(request, loopback);
            else if (result == http::RequestReader::Result::Fault)
                return 0;  // the connection ends
            else
                break;
        }
    }
    // The body reader alone, on the whole input.
    const auto read = http::ReadOutputsSwitch(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)read;
    return 0;
}
