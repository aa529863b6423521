// The recording process of the wav: SIGTERM test, a program of its own (a fork
// of a threaded test process may not start threads): records to the file named
// by its argument, writing as fast as it can, until SIGTERM. As the terminal
// does, another thread takes the signal and runs the exit cleanup while the
// sample loop is still writing. Exit status 0 once the recording is finished.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/process_environment.h"
#include "output/pc_ops.h"
#include "pc/pc_platform.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: record_until_sigterm FILE\n", stderr);
        return 2;
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    setenv("LPTGEN_PORT", (std::string("wav:") + argv[1]).c_str(), 1);
    read_process_environment();
    std::string error;
    if (!check_pc_settings(error) || !open_pc_platform(0x378, error)) {
        std::fprintf(stderr, "record_until_sigterm: %s\n", error.c_str());
        return 1;
    }
    std::thread([term] {
        int signal_number = 0;
        sigwait(&term, &signal_number);
        close_pc_platform();
        _exit(0);
    }).detach();
    for (uint8_t code = 1;; code = static_cast<uint8_t>(code + 2)) {
        write_port_byte(0x378, code);
    }
}
