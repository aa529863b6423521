// Where a recording starts: never through a link of its own name, and nothing
// created or changed until the start is known to succeed.
#include "ladder/wav_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ladder/wav_recorder.h"
#include "ports/port_device.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD_CONTENTS(100000, 'x');

// The recorder started and closed at once: the error, empty if it started.
std::string start(const std::string& path) {
    std::string error;
    const OwnedPortDevice device =
        open_wav_recorder(path, {8000, WavFormat::staircase_8bit}, IGNORE_PORT_FAILURES, error);
    if (device != nullptr) {
        device->close();
    }
    return error;
}

class WavFileStart : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lptgen_wav_file_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string at(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool exists_as_is(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// A link as the recording's own name is refused in one line naming it, and
// what it points at is left alone: a file unchanged, a missing path not made.
TEST_F(WavFileStart, ALinkOfItsOwnNameIsRefusedAndItsTargetLeftAlone) {
    std::ofstream(at("target")) << OLD_CONTENTS;
    struct Case {
        const char* link;
        std::string target;
    } cases[] = {{"to_file.wav", at("target")},
                 {"to_missing_device.wav", at("dev_sda")},
                 {"to_dev_null.wav", "/dev/null"}};
    for (const Case& c : cases) {
        ASSERT_EQ(symlink(c.target.c_str(), at(c.link).c_str()), 0);
        EXPECT_EQ(start(at(c.link)),
                  "is a symbolic link, which wav: does not write through "
                  "(wav:PATH names a file to create or overwrite)")
            << c.link;
    }
    EXPECT_EQ(contents(at("target")), OLD_CONTENTS);
    EXPECT_FALSE(exists_as_is(at("dev_sda")));
}

// Folders on the way may be links (a home often is one): the file in the
// folder it leads to is recorded.
TEST_F(WavFileStart, AFolderOnTheWayMayBeALink) {
    fs::create_directory(dir_ / "real");
    ASSERT_EQ(symlink(at("real").c_str(), at("linked").c_str()), 0);
    EXPECT_EQ(start(at("linked") + "/a.wav"), "");
    EXPECT_EQ(contents(at("real") + "/a.wav").substr(0, 4), "RIFF");
}

// An existing file is written in place: its owner, mode and other names stay.
TEST_F(WavFileStart, AnExistingFileKeepsItsModeOwnerAndHardLinks) {
    std::ofstream(at("old.wav")) << OLD_CONTENTS;
    ASSERT_EQ(chmod(at("old.wav").c_str(), 0640), 0);
    ASSERT_EQ(link(at("old.wav").c_str(), at("other_name.wav").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(stat(at("old.wav").c_str(), &before), 0);
    EXPECT_EQ(start(at("old.wav")), "");
    struct stat after {};
    ASSERT_EQ(stat(at("old.wav").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_LT(after.st_size, 100);  // the old contents cut after the header
    EXPECT_EQ(contents(at("other_name.wav")).substr(0, 4), "RIFF");
}

// Run in a child, whose limits and signals are its own: 0 if the start was
// refused with the line given and left the old file and no new one.
template <typename Prepare>
int refused_start_in_child(const std::string& old_file, const std::string& new_file,
                           const std::string& line, Prepare prepare) {
    const pid_t child = fork();
    if (child == 0) {
        prepare();
        const std::string old_error = start(old_file);
        const std::string new_error = start(new_file);
        if (old_error != line || new_error != line) {
            _exit(1);
        }
        _exit(contents(old_file) != OLD_CONTENTS ? 2 : exists_as_is(new_file) ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// ulimit -f 0: refused in words (no SIGXFSZ kill), the old file byte for byte.
TEST_F(WavFileStart, AFileSizeLimitBelowTheHeaderRefusesTheStartLeavingTheOldFile) {
    std::ofstream(at("old.wav")) << OLD_CONTENTS;
    EXPECT_EQ(refused_start_in_child(at("old.wav"), at("new.wav"),
                                     "cannot start the recording: File too large (the file size "
                                     "limit, ulimit -f, is 0 bytes)",
                                     [] {
                                         signal(SIGXFSZ, SIG_DFL);
                                         const rlimit none = {0, RLIM_INFINITY};
                                         setrlimit(RLIMIT_FSIZE, &none);
                                     }),
              0)
        << "1: not the line, 2: the old file changed, 3: a new file left, else killed";
}

// A full file system: refused, the old file byte for byte, no new file.
TEST_F(WavFileStart, AFullFileSystemRefusesTheStartLeavingTheOldFile) {
    const std::string small = at("small");
    fs::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "mounting a tmpfs was refused (" << std::strerror(errno) << "); needs root";
    }
    const std::string old_file = small + "/old.wav";
    std::ofstream(old_file) << OLD_CONTENTS;
    {
        std::ofstream filler(small + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        const auto size = static_cast<std::streamsize>(block.size());
        while (filler.write(block.data(), size)) {
        }
    }
    const int outcome = refused_start_in_child(
        old_file, small + "/new.wav", "cannot start the recording: No space left on device", [] {});
    umount2(small.c_str(), MNT_DETACH);
    EXPECT_EQ(outcome, 0) << "1: not the line, 2: the old file changed, 3: a new file left";
}

}  // namespace
