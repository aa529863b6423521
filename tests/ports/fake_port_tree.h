// A fake system root for the port inventory: /proc/sys/dev/parport with its
// ports, /dev nodes, /proc/ioports and USB printer adapters, as the kernel lays
// them out. Removed again when the tree goes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

class FakePortTree {
  public:
    explicit FakePortTree(const std::string& tag)
        : root_(std::filesystem::temp_directory_path() /
                ("lptgen_" + tag + "_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "dev");
    }
    ~FakePortTree() { std::filesystem::remove_all(root_); }
    FakePortTree(const FakePortTree&) = delete;
    FakePortTree& operator=(const FakePortTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // The parport driver loaded, with no port yet.
    void load_parport() { std::filesystem::create_directories(proc() / "default"); }

    // parportN at base (decimal in base-addr, as the kernel writes it), ECP at base + 0x400.
    void add_port(int number, unsigned base, const std::string& modes = "PCSPP,TRISTATE") {
        const std::filesystem::path folder = port_folder(number);
        std::filesystem::create_directories(folder / "devices");
        std::ofstream(folder / "base-addr") << base << "\t" << base + 0x400 << "\n";
        std::ofstream(folder / "modes") << modes << "\n";
        std::ofstream(folder / "devices" / "active") << "none\n";
    }
    // /dev/parportN, as ppdev makes it: a file here, with the mode given.
    void add_node(int number, mode_t mode = 0660) {
        const std::filesystem::path node = root_ / "dev" / ("parport" + std::to_string(number));
        std::ofstream(node).flush();
        chmod(node.c_str(), mode);
    }
    void register_device(int number, const std::string& name) {
        std::filesystem::create_directories(port_folder(number) / "devices" / name);
    }
    void write(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    // /dev/usb/lpN, and its product name where the kernel's USB device gives one.
    void add_usb_printer(int number, const std::string& product) {
        const std::string name = "lp" + std::to_string(number);
        write("dev/usb/" + name, "");
        const std::filesystem::path usb = root_ / "sys/bus/usb/devices/1-1";
        std::filesystem::create_directories(usb / "1-1:1.0");
        std::ofstream(usb / "product") << product << "\n";
        std::filesystem::create_directories(root_ / "sys/class/usbmisc" / name);
        std::filesystem::create_directory_symlink(usb / "1-1:1.0",
                                                  root_ / "sys/class/usbmisc" / name / "device");
    }

  private:
    std::filesystem::path proc() const { return root_ / "proc/sys/dev/parport"; }
    std::filesystem::path port_folder(int number) const {
        return proc() / ("parport" + std::to_string(number));
    }
    std::filesystem::path root_;
};
