// The sound library's own answers, under an ALSA configuration of the test's
// own: which PCM names go through the file plugin, found without opening any.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sound/sound_server.h"

namespace {

namespace fs = std::filesystem;

// Each definition would run a command that makes a file in the test's folder
// if anything opened it; the plain ones lead nowhere near the file plugin.
constexpr const char* CONFIG =
    "pcm_slave.to_file { pcm \"file:\\\"|touch @/ran_slave\\\",raw\" }\n"
    "pcm.by_slave { type route slave to_file ttable.0.0 1 }\n"
    "pcm.deep { type plug slave.pcm { type asym playback.pcm \"by_slave\" } }\n"
    "pcm_type.renamed { open \"_snd_pcm_file_open\" }\n"
    "pcm.renamed_file { type renamed slave.pcm null file \"|touch @/ran_renamed\" }\n"
    "pcm.mixed { type multi slaves.a.pcm null slaves.b.pcm { type file slave.pcm null "
    "file \"|touch @/ran_multi\" } bindings.0 { slave a channel 0 } }\n"
    "pcm.loop { type plug slave.pcm \"loop\" }\n"
    "pcm.plain { type plug slave.pcm { type null } }\n";

struct NameCase {
    const char* name;  // "@" stands for the test's folder
    bool through_file;
};

const NameCase name_cases[] = {
    {"file:\"|touch @/ran_name\",raw", true},  // the command written in the name
    {"plug:\"file:@/link,raw\"", true},        // a file through a link, a plugin deeper
    {"tee:null,\"@/tee_file\",raw", true},
    {"by_slave", true},
    {"deep", true},
    {"renamed_file", true},
    {"mixed", true},
    {"plain", false},
    {"null", false},
    {"loop", false},     // a circle ends at the depth limit, and is not the file plugin
    {"no_such", false},  // nothing to resolve: the open says so as before
};

std::string with_folder(std::string text, const std::string& folder) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, folder);
        at += folder.size();
    }
    return text;
}

class AlsaFilePlugin : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lptgen_alsa_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_path_ = std::getenv("ALSA_CONFIG_PATH");
        saved_home_ = std::getenv("HOME");
    }
    void TearDown() override {
        restore("ALSA_CONFIG_PATH", saved_path_);
        restore("HOME", saved_home_);
        fs::remove_all(dir_);
    }
    static void restore(const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    bool anything_ran() const {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().rfind("ran_", 0) == 0 ||
                entry.path().filename() == "tee_file" || entry.path().filename() == "target") {
                return true;
            }
        }
        return false;
    }
    fs::path dir_;
    const char* saved_path_ = nullptr;
    const char* saved_home_ = nullptr;
};

TEST_F(AlsaFilePlugin, IsFoundInTheNameAndThroughEveryKindOfSlaveWithoutOpening) {
    if (!fs::exists("/usr/share/alsa/alsa.conf")) {
        GTEST_SKIP() << "the library's configuration is not installed";
    }
    const std::string folder = dir_.string();
    fs::create_symlink(dir_ / "target", dir_ / "link");
    const std::string config = folder + "/asound.conf";
    // The library's own definitions (file:, tee:, plug:, null) first, as a system has them.
    std::ofstream(config) << std::ifstream("/usr/share/alsa/alsa.conf").rdbuf()
                          << with_folder(CONFIG, folder);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    for (const NameCase& c : name_cases) {
        const std::string name = with_folder(c.name, folder);
        EXPECT_EQ(alsa_sound_library.through_file_plugin(name.c_str()), c.through_file) << name;
    }
    EXPECT_FALSE(anything_ran());
}

// A definition in the user's own ~/.asoundrc counts as one in the name.
TEST_F(AlsaFilePlugin, IsFoundInTheUsersOwnConfiguration) {
    if (!fs::exists("/usr/share/alsa/alsa.conf")) {
        GTEST_SKIP() << "the library's configuration is not installed";
    }
    unsetenv("ALSA_CONFIG_PATH");
    setenv("HOME", dir_.c_str(), 1);
    std::ofstream(dir_ / ".asoundrc") << with_folder(
        "pcm.mine { type plug slave.pcm { type file slave.pcm null file \"|touch @/ran_home\" } "
        "}\n",
        dir_.string());
    EXPECT_TRUE(alsa_sound_library.through_file_plugin("mine"));
    EXPECT_FALSE(alsa_sound_library.through_file_plugin("null"));
    EXPECT_FALSE(anything_ran());
}

}  // namespace
