// Work done inside one of the test's network namespaces from this process. A network namespace
// belongs to a thread, not a process, and a socket stays in the namespace it was made in: so a
// short-lived thread joins the namespace, makes the socket (and looks up interface names), and
// the socket then serves any thread of the test. No helper process, no tool.
#pragma once

#include <functional>
#include <string>

namespace netdmxTest {

// Runs `work` on a new thread that has joined the network namespace `name` (made with
// `ip netns add`), and waits for it. False, with the reason, when the namespace cannot be joined.
bool inNamespace(const std::string& name, const std::function<void()>& work, std::string& error);

// A socket made in the namespace, or -1 with the reason.
int socketInNamespace(const std::string& name, int domain, int type, int protocol, std::string& error);

// A socket's descriptor (or -1), closed on every way out.
struct Socket {
    int fd;
    ~Socket();
};

}  // namespace netdmxTest
