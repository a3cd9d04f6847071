// The status page and the page that asks for the token: whole documents in the program (no files
// from disk, nothing from the internet), so that they work on a venue network without internet.
#pragma once

#include <string>
#include <string_view>

namespace http {

// The live page: it reads /api/status four times a second and switches the outputs with
// POST /api/outputs.
std::string_view StatusPageHtml();
// The form that sends the token to /login; `wrong`: the token given before was not the right one.
std::string LoginPageHtml(bool wrong);

}  // namespace http
