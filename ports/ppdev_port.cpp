#include "ports/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ports/port_device.h"

namespace {

int result_of(int status) {
    return status < 0 ? -errno : status;
}

int linux_open(const char* path) {
    return result_of(open(path, O_RDWR | O_CLOEXEC));
}
int linux_exclusive(int fd) {
    return result_of(ioctl(fd, PPEXCL));
}
int linux_claim(int fd) {
    return result_of(ioctl(fd, PPCLAIM));
}
int linux_release(int fd) {
    return result_of(ioctl(fd, PPRELEASE));
}
void linux_close(int fd) {
    close(fd);
}

int linux_write_data(int fd, uint8_t code) {
    unsigned char data = code;
    return result_of(ioctl(fd, PPWDATA, &data));
}

const PpdevCalls* calls_in_use = nullptr;
int port_fd = -1;
PortFailureCalls failure_calls = IGNORE_PORT_FAILURES;
std::string port_path;
bool write_failed = false;

std::string open_failure(const std::string& path, int error_number) {
    switch (error_number) {
        case EACCES:
        case EPERM:
            return path +
                   ": permission denied (join the lp group: sudo usermod -aG lp $USER,"
                   " then log in again)";
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return path + ": no such parallel port (is the ppdev module loaded? modprobe ppdev)";
        default:
            return path + ": cannot open: " + std::strerror(error_number);
    }
}

// The devices the kernel has registered on the port (lp0, ppdev0, ...), from its
// devices folder; the file "active" only names which of them holds the port now.
std::vector<std::string> registered_devices(const std::string& path, const char* proc_root) {
    const std::string port = std::filesystem::path(path).filename().string();
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(proc_root) / port / "devices";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_directory(error)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A driver's module is its device's name without a unit number: lp is lp's, ppdev0 ppdev's.
std::string module_of(const std::string& device) {
    const size_t end = device.find_last_not_of("0123456789");
    return end == std::string::npos ? device : device.substr(0, end + 1);
}

// ppdev refuses the claim (ENXIO) when another device is registered on the port:
// a driver such as the printer driver lp, or another program's ppdev device.
std::string held_port_failure(const std::string& path, const char* proc_root) {
    const std::vector<std::string> devices = registered_devices(path, proc_root);
    for (const std::string& device : devices) {
        if (module_of(device) != "ppdev") {
            const std::string module = module_of(device);
            const std::string unit = device == module ? "" : " (device " + device + ")";
            return path + ": the port is held by another driver, " + module + unit +
                   "; free it with: sudo rmmod " + module;
        }
    }
    if (!devices.empty()) {
        return path + ": the port is in use by another program; end that program first";
    }
    return path +
           ": the port is held by another driver or program (the printer driver lp? free it with:"
           " sudo rmmod lp)";
}

std::string claim_failure(const std::string& path, int error_number, const char* proc_root) {
    if (error_number == ENOTTY || error_number == EINVAL) {
        return path + ": not a ppdev parallel port";
    }
    if (error_number == ENXIO || error_number == EBUSY) {
        return held_port_failure(path, proc_root);
    }
    return path + ": cannot claim the port: " + std::strerror(error_number);
}

void write_sample(uint8_t code) {
    if (write_failed) {
        return;
    }
    const int status = calls_in_use->write_data(port_fd, code);
    if (status < 0) {
        write_failed = true;
        const std::string line =
            port_path + ": writing the data register failed: " + std::strerror(-status);
        failure_calls.write_failed(line.c_str());
    }
}

void release_port() {
    if (port_fd < 0) {
        return;
    }
    calls_in_use->release(port_fd);
    calls_in_use->close_device(port_fd);
    port_fd = -1;
}

const PortDevice ppdev_device = {"ppdev", write_sample, release_port};

// The first field of a base-addr file: the address in decimal.
long read_base_address(const std::filesystem::path& file) {
    std::ifstream in(file);
    long address = -1;
    if (!(in >> address)) {
        return -1;
    }
    return address;
}

bool is_parport_name(const std::string& name) {
    return name.size() > 7 && name.compare(0, 7, "parport") == 0 &&
           std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const PpdevCalls linux_ppdev_calls = {
    linux_open,  linux_exclusive,        linux_claim, linux_write_data, linux_release,
    linux_close, "/proc/sys/dev/parport"};

std::string find_parport_device(const char* proc_root, uint16_t address) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(proc_root, error)) {
        if (is_parport_name(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    // parport0 before parport1: the lowest-numbered port at the address wins.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : names) {
        if (read_base_address(std::filesystem::path(proc_root) / name / "base-addr") == address) {
            return "/dev/" + name;
        }
    }
    return "";
}

const PortDevice* open_ppdev_port(const std::string& path, const PpdevCalls& calls,
                                  const PortFailureCalls& failure, std::string& error) {
    const int fd = calls.open_device(path.c_str());
    if (fd < 0) {
        error = open_failure(path, -fd);
        return nullptr;
    }
    int status = calls.make_exclusive(fd);
    if (status >= 0) {
        status = calls.claim(fd);
    }
    if (status < 0) {
        error = claim_failure(path, -status, calls.proc_root);
        calls.close_device(fd);
        return nullptr;
    }
    calls_in_use = &calls;
    failure_calls = failure;
    port_fd = fd;
    port_path = path;
    write_failed = false;
    return &ppdev_device;
}
