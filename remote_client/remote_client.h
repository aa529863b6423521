// A client of the program's remote port on loopback, as the end-to-end tests
// and the benchmark use it: a free port, a connection, lines sent and answers
// read with a deadline. Not part of the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace remote {

// A port the kernel had free a moment ago.
uint16_t free_port();

// -1 if nothing listens there (yet).
int connect_to(uint16_t port);

struct Client {
    int fd = -1;
    std::string pending;  // read past the last line taken

    ~Client();
    bool send_text(const std::string& text) const;
    // The next answer line into `line`; false once the limit passed or the peer closed.
    bool next_line(std::string& line, std::chrono::milliseconds limit);
    // The next answer line, or "(none)" once the deadline passed or the peer closed.
    std::string read_line(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    std::string ask(const std::string& line);
    // Whether the program closed it: end of file within the limit.
    bool closed_by_peer(std::chrono::milliseconds limit) const;
};

}  // namespace remote
