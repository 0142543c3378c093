/*
 * Sends one HTTP/1.0 request per TCP connection to a loopback port and gathers the whole reply,
 * with one deadline shared by every send and receive wait. Socket owns the descriptor and closes
 * it when the function returns, and Ready waits on that deadline. Any failure yields a default
 * Reply, whose status is 0. FreePort binds port 0 and reads back the port the kernel chose.
 */
#include "rest.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace hopolo::test::sync {

namespace {

using Clock = std::chrono::steady_clock;

class Socket {
public:
    // SOCK_CLOEXEC keeps the descriptor out of programs this process later execs.
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (fd_ < 0)
            throw std::runtime_error("socket failed");
    }
    ~Socket() { ::close(fd_); }
    // Copies are deleted because two copies would close the same descriptor twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Waits until fd is ready for events or the deadline passed.
bool Ready(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // The time left is recomputed on each pass, so a poll interrupted after 5 s of a 20 s
        // timeout waits only 15000 ms more.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, events, 0};
        const int n = ::poll(&ready, 1, int(left));
        if (n > 0)
            return true;
        // An interrupted poll loops and waits again, while any other poll error ends the wait.
        if (n < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

Reply Request(int port, const std::string& apiKey, const std::string& method, const std::string& path,
              const std::string& body, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    Socket socket;
    const sockaddr_in address = Loopback(port);
    // The connect call blocks without the deadline, and a refused connection (nothing listening)
    // returns status 0.
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {};
    // HTTP/1.0: the server answers without chunks and closes the connection after it.
    std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port)
        + "\r\nX-API-Key: " + apiKey + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!body.empty())
        request += "Content-Type: application/json\r\n";
    request += "\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        if (!Ready(socket.fd(), POLLOUT, deadline))
            return {};
        // MSG_NOSIGNAL makes a closed peer fail the send instead of raising SIGPIPE.
        const ssize_t n = ::send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return {};
        sent += size_t(n);
    }
    std::string answer;
    char buffer[16384];
    for (;;) {
        if (!Ready(socket.fd(), POLLIN, deadline))
            return {};
        const ssize_t n = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (n < 0)
            return {};
        // A zero-byte read means the server closed the connection, so the answer is complete.
        if (n == 0)
            break;
        answer.append(buffer, size_t(n));
    }
    // "HTTP/1.x 200 OK\r\n" headers "\r\n\r\n" body
    const size_t space = answer.find(' ');
    const size_t headersEnd = answer.find("\r\n\r\n");
    if (space == std::string::npos || headersEnd == std::string::npos)
        return {};
    Reply reply;
    // atoi reads the digits after the first space, so "HTTP/1.0 404 Not Found" gives 404.
    reply.status = std::atoi(answer.c_str() + space + 1);
    reply.body = answer.substr(headersEnd + 4);
    return reply;
}

int FreePort()
{
    Socket socket;
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // Binding port 0 lets the kernel pick a free port, which getsockname then reports.
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

} // namespace hopolo::test::sync
