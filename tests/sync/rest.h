#pragma once

// Plain HTTP requests to a server on the loopback address, one connection each: enough for
// Syncthing's REST API, which the sync test drives.

#include <chrono>
#include <string>

namespace hopolo::test::sync {

struct Reply {
    int status = 0; // 0: no answer (nothing listening, or the time-out passed)
    std::string body;
};

// Sends method path (with its query) to 127.0.0.1:port with the API key, and body as JSON when
// it is not empty; waits for the whole answer up to timeout.
Reply Request(int port, const std::string& apiKey, const std::string& method, const std::string& path,
              const std::string& body = {}, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A port on 127.0.0.1 that nothing listens on at this moment. Another program may take it before
// the caller does: the caller checks that its server got it.
int FreePort();

} // namespace hopolo::test::sync
