/*
 * Talks to a TCP port on loopback in lines of text ended by a newline, waiting for answers with
 * poll up to a deadline. Bytes received beyond one line stay in a buffer that the next read looks
 * through first, so answers arriving together come out one at a time and in order.
 */
#include "remote_client/remote_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in loopback(uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return where;
}

}  // namespace

uint16_t free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where = loopback(0);
    socklen_t length = sizeof where;
    bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    // Binding to port 0 lets the kernel choose; this reads its choice back.
    getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
    close(fd);
    return ntohs(where.sin_port);
}

int connect_to(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in where = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

Client::~Client() {
    if (fd >= 0) {
        close(fd);
    }
}

bool Client::send_text(const std::string& text) const {
    // MSG_NOSIGNAL turns a write to a closed connection into false instead of a SIGPIPE; a partial
    // send is false too.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

bool Client::next_line(std::string& line, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // With "a\nb\nc" pending this gives "a" and leaves "b\nc", without touching the socket.
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return true;
        }
        // Recomputed each round, so the limit covers the whole line however many pieces it comes
        // in.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return false;
        }
        pending.append(buffer, static_cast<size_t>(got));
    }
}

std::string Client::read_line(std::chrono::milliseconds limit) {
    std::string line;
    return next_line(line, limit) ? line : "(none)";
}

std::string Client::ask(const std::string& line) {
    send_text(line + "\n");
    return read_line();
}

bool Client::closed_by_peer(std::chrono::milliseconds limit) const {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    // Waiting data also ends the poll, but then recv returns 1; only end of file returns 0.
    return poll(&ready, 1, static_cast<int>(limit.count())) > 0 &&
           recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

}  // namespace remote
