/*
 * Serves SCPI clients over TCP from one thread that sleeps in poll. Bytes received are cut into
 * lines; a query is answered at once into the client's output buffer, while a line that changes
 * something is posted to the loop, whose answer comes back through the eventfd. The client slots
 * and the answer buffer belong to the thread while it runs, so they need no lock, and the closing
 * code touches the slots only after the join. The card is opened, then started, then closed.
 */
#include "pc/interface_card.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "scpi/error_queue.h"
#include "scpi/remote_lines.h"
#include "scpi/scpi_parser.h"

namespace {

// A client's answers waiting to be sent: a few lines' worth. A client that
// lets it fill is read no further until it drains.
constexpr size_t OUTPUT_BYTES = 4 * SCPI_ANSWER_BYTES;

// One slot, free while fd is -1. Its index also names the client to the loop when a line is posted
// and when the answer is fetched.
struct Client {
    int fd = -1;
    char input[REMOTE_LINE_BYTES];
    size_t input_length = 0;
    bool dropping = false;  // the rest of a line too long is thrown away
    bool waiting = false;   // its line is with the loop
    bool closing = false;   // gone while its line was with the loop: dropped at the answer
    char output[OUTPUT_BYTES];
    size_t output_length = 0;
};

int listen_fd = -1;
int wake_fd = -1;  // an eventfd: answers from the loop, or the stop
std::atomic<bool> stop_asked{false};
std::thread card_thread;
Client clients[REMOTE_CLIENTS];
std::string listening_on;
// Shared by queries and the loop's answers: each text is copied into a client's output before the
// next one overwrites it.
char answer[SCPI_ANSWER_BYTES];

// Runs on the loop's side as the answer hook. An eventfd adds its writes up, so two wakes may be
// seen as one, and take_answers therefore looks at every slot.
void wake_card() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_fd, &one, sizeof one);
}

// Everything but the buffers' bytes is reset, so that the next client in this slot does not start
// in the middle of a line or with another's output.
void drop_client(Client& client) {
    close(client.fd);
    client.fd = -1;
    client.input_length = 0;
    client.output_length = 0;
    client.dropping = false;
    client.waiting = false;
    client.closing = false;
}

void queue_answer(Client& client, const char* text, size_t length) {
    if (length == 0) {
        return;
    }
    if (client.output_length + length + 1 > OUTPUT_BYTES) {
        push_scpi_error(SCPI_COMMAND_ERROR);  // cannot happen while reading waits for room
        return;
    }
    std::memcpy(client.output + client.output_length, text, length);
    client.output_length += length;
    client.output[client.output_length++] = '\n';
}

void send_output(Client& client) {
    while (client.output_length > 0) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error here instead of a
        // SIGPIPE that would end the process.
        const ssize_t sent = send(client.fd, client.output, client.output_length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                drop_client(client);
            }
            return;
        }
        // A send may take only part: of 10 bytes with 6 sent, the last 4 move to the front and are
        // tried again. When the socket is full they stay, and serve polls for POLLOUT.
        client.output_length -= static_cast<size_t>(sent);
        std::memmove(client.output, client.output + sent, client.output_length);
    }
}

// One whole line: queries answered here, a change handed to the loop.
void take_line(int slot, Client& client, const char* line, size_t length) {
    if (length > 0 && line[length - 1] == '\r') {
        --length;
    }
    if (scpi_line_changes(line, length)) {
        // Set so that take_lines stops here: queries behind a change wait for its answer, which
        // keeps the answers in the order of the lines.
        client.waiting = true;
        post_remote_line(slot, line, length);
        return;
    }
    const InstrumentView view = published_instrument_view();
    queue_answer(client, answer, run_scpi_line(line, length, &view, answer, sizeof answer));
}

// The lines read so far, until one goes to the loop; the rest waits.
void take_lines(int slot, Client& client) {
    // With "A?\nB" read, the first line has length 2 and start becomes 3; the one byte left, "B",
    // moves to the front and waits for the rest of its line.
    size_t start = 0;
    while (!client.waiting) {
        const void* end = std::memchr(client.input + start, '\n', client.input_length - start);
        if (end == nullptr) {
            break;
        }
        const size_t length =
            static_cast<size_t>(static_cast<const char*>(end) - client.input) - start;
        if (client.dropping) {
            client.dropping = false;
        } else {
            take_line(slot, client, client.input + start, length);
        }
        start += length + 1;
    }
    client.input_length -= start;
    std::memmove(client.input, client.input + start, client.input_length);
    // Full here means that no newline was found in the whole buffer. Emptying it also leaves room
    // for the next recv, which with a size of 0 would return 0 and look like a hang-up.
    if (client.input_length == sizeof client.input) {
        push_scpi_error(SCPI_COMMAND_ERROR);  // a line longer than 4 KiB: its rest is dropped
        client.input_length = 0;
        client.dropping = true;
    }
}

// Asks for room for one longest answer and its newline. As the output holds four such answers,
// reading pauses once the waiting bytes reach three answers' worth.
bool may_read(const Client& client) {
    return !client.waiting && !client.closing &&
           client.output_length + SCPI_ANSWER_BYTES + 1 <= OUTPUT_BYTES;
}

void read_client(int slot, Client& client) {
    const ssize_t got = recv(client.fd, client.input + client.input_length,
                             sizeof client.input - client.input_length, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // A line of its may still be with the loop: the slot is kept until its answer.
        if (client.waiting) {
            client.closing = true;
        } else {
            drop_client(client);
        }
        return;
    }
    if (got > 0) {
        client.input_length += static_cast<size_t>(got);
        take_lines(slot, client);
    }
}

void accept_client() {
    // Non-blocking, so that no single client's recv or send can hold up the thread that serves
    // them all.
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    for (Client& client : clients) {
        if (client.fd < 0) {
            client.fd = fd;
            return;
        }
    }
    close(fd);  // four are served; a fifth is turned away at once
}

void take_answers() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = read(wake_fd, &count, sizeof count);
    for (int slot = 0; slot < REMOTE_CLIENTS; ++slot) {
        Client& client = clients[slot];
        size_t length = 0;
        if (client.fd >= 0 && client.waiting &&
            take_remote_answer(slot, answer, sizeof answer, length)) {
            client.waiting = false;
            if (client.closing) {
                drop_client(client);
                continue;
            }
            // Queued before take_lines goes on, because the next query writes into the same answer
            // buffer and its reply has to follow this one.
            queue_answer(client, answer, length);
            take_lines(slot, client);
        }
    }
}

void serve() {
    while (!stop_asked.load()) {
        pollfd fds[2 + REMOTE_CLIENTS];
        fds[0] = {listen_fd, POLLIN, 0};
        fds[1] = {wake_fd, POLLIN, 0};
        for (int slot = 0; slot < REMOTE_CLIENTS; ++slot) {
            const Client& client = clients[slot];
            const short events = static_cast<short>((may_read(client) ? POLLIN : 0) |
                                                    (client.output_length > 0 ? POLLOUT : 0));
            // A client read no more is not polled at all: its hang-up would wake the thread at
            // once.
            fds[2 + slot] = {events != 0 ? client.fd : -1, events, 0};
        }
        if (poll(fds, 2 + REMOTE_CLIENTS, -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            take_answers();
        }
        for (int slot = 0; slot < REMOTE_CLIENTS; ++slot) {
            Client& client = clients[slot];
            const short got = fds[2 + slot].revents;
            if (client.fd >= 0 && (got & (POLLIN | POLLHUP | POLLERR)) != 0 && may_read(client)) {
                read_client(slot, client);
            }
            // Tried without waiting for POLLOUT, so an answer made in this pass normally leaves in
            // this pass.
            if (client.fd >= 0 && client.output_length > 0) {
                send_output(client);
            }
        }
        // New clients come last: a slot freed above and filled here is not judged by the events
        // polled for its former client.
        if ((fds[0].revents & POLLIN) != 0) {
            accept_client();
        }
    }
}

}  // namespace

bool open_interface_card(uint32_t address, uint16_t port, std::string& error) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &where.sin_addr, text, sizeof text);
    listening_on = std::string(text) + ":" + std::to_string(port);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR lets the card bind its port again while connections of an earlier run are still
    // in TIME_WAIT.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        listen(fd, REMOTE_CLIENTS) != 0) {
        // The message is built before close, which could change errno.
        error = "--listen " + listening_on + ": cannot listen: " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    listen_fd = fd;
    wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return true;
}

std::string interface_card_address() {
    return listening_on;
}

void start_interface_card() {
    stop_asked.store(false);
    // Set before the thread starts, since the thread may post a line as soon as it runs and its
    // answer needs the wake.
    set_remote_answer_wake(wake_card);
    card_thread = std::thread(serve);
}

void close_interface_card() {
    if (listen_fd < 0) {
        return;
    }
    // Stored before the wake: in the other order the thread could wake, still read false and go
    // back to a poll without a timeout.
    stop_asked.store(true);
    wake_card();
    if (card_thread.joinable()) {
        card_thread.join();
    }
    // Taken away before wake_fd is closed, so that a later answer does not write to a closed
    // descriptor.
    set_remote_answer_wake(nullptr);
    for (Client& client : clients) {
        if (client.fd >= 0) {
            drop_client(client);
        }
    }
    close(listen_fd);
    close(wake_fd);
    listen_fd = -1;
    wake_fd = -1;
}
