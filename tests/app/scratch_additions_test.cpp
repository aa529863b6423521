// A newcomer's additions tried in a scratch copy of the tables' headers: the
// complete addition builds, and each one short of a piece is a build error
// that names the piece. The edits find their place by the lines they follow
// or precede, so a reworded table must keep these anchors or mend them here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "architecture_rooms.h"
#include "command_output.h"

namespace {

namespace fs = std::filesystem;

struct Edit {
    const char* header;  // a table's file, edited in the scratch copy
    const char* anchor;  // a line's text; the insertion goes before or after that line
    bool after;
    const char* text;
};

struct Addition {
    const char* name;
    std::vector<Edit> edits;
    const char* unit;     // a source that includes it, compiled against the copy
    const char* message;  // the build error expected; nullptr: it must build
};

// The rows go last, so that the tables' own additions leave these in place.
constexpr char WAVE_TABLE_END[] = "};\n\ninline constexpr int WAVEFORM_COUNT";
constexpr Edit WAVE_ID = {"settings/waveforms.h", "    WAVEFORM_ID_COUNT", false,
                          "    WAVE_NOISE,\n"};
constexpr Edit WAVE_ROW_WITHOUT_CODE = {
    "settings/waveforms.h", WAVE_TABLE_END, false,
    "    {WAVE_NOISE, \" Noise \", \"   N o i s e   \", \"noise\"},\n"};
constexpr Edit WAVE_ROW = {
    "settings/waveforms.h", WAVE_TABLE_END, false,
    "    {WAVE_NOISE, \" Noise \", \"   N o i s e   \", \"noise\", square_code},\n"};

constexpr Edit WAVE_REMOTE_NAME = {"scpi/instrument_commands.cpp",
                                   "};\nstatic_assert(std::size(function_names)", false,
                                   "    \"USER\",\n"};

constexpr Edit MENU_ID = {"input/menu_actions.h", "    MENU_ID_COUNT", false, "    MENU_SWEEP,\n"};
constexpr Edit MENU_ROW = {
    "input/menu_table.h", "};\n// clang-format on", false,
    "    {MENU_SWEEP,\n"
    "     {{menu_keys::HELP_LABEL, show_help<MENU_SWEEP>}, menu_keys::OUTPUT_KEY,\n"
    "      menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY,\n"
    "      menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY,\n"
    "      menu_keys::UNUSED_KEY, {\" Exit \", open_menu<MENU_MAIN>}},\n"
    "     SWEEP_HELP},\n"};
// The page the row names, four lines of 79 characters; and one that is not.
constexpr Edit MENU_HELP_PAGE = {
    "input/menu_table.h", "// clang-format off", false,
    "#define SWEEP_HELP \""
    "        Help  - display this help                                              \\r\\n"
    "        Start - start or stop output                                           \\r\\n"
    "                                                                               \\r\\n"
    "                                             Exit  - return to Main Menu       \\r\\n\"\n"};
constexpr Edit MENU_HELP_PAGE_SHORT = {"input/menu_table.h", "// clang-format off", false,
                                       "#define SWEEP_HELP \"sweep help\"\n"};
constexpr Edit MENU_ROW_WITHOUT_HELP = {
    "input/menu_table.h", "};\n// clang-format on", false,
    "    {MENU_SWEEP,\n"
    "     {{menu_keys::HELP_LABEL, show_help<MENU_SWEEP>}, menu_keys::OUTPUT_KEY,\n"
    "      menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY,\n"
    "      menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY, menu_keys::UNUSED_KEY,\n"
    "      menu_keys::UNUSED_KEY, {\" Exit \", open_menu<MENU_MAIN>}}},\n"};

const fs::path source_dir = LPTGEN_SOURCE_DIR;

// The edit made in the scratch copy of its header (a copy of the source's, or
// one an earlier edit made); false if its anchor is not found.
bool make_edit(const fs::path& scratch, const Edit& edit) {
    const fs::path copy = scratch / edit.header;
    if (!fs::exists(copy)) {
        fs::create_directories(copy.parent_path());
        fs::copy_file(source_dir / edit.header, copy);
    }
    std::string text = read_whole_file(copy);
    const size_t found = text.find(edit.anchor);
    if (found == std::string::npos) {
        return false;
    }
    const size_t at = edit.after ? text.find('\n', found) + 1 : text.rfind('\n', found) + 1;
    text.insert(at, edit.text);
    std::ofstream(copy) << text;
    return true;
}

struct Build {
    bool built;
    std::string output;
};

// The unit is the scratch copy's where an edit made one, else the source's.
Build build_against(const fs::path& scratch, const std::string& unit) {
    const fs::path source = fs::exists(scratch / unit) ? scratch / unit : source_dir / unit;
    const std::string command = std::string(LPTGEN_CXX_COMPILER) +
                                " -std=c++20 -fsyntax-only -DLPTGEN_VERSION='\"0\"' -I " +
                                scratch.string() + " -I " + source_dir.string() + " " +
                                source.string() + " 2>&1; echo \"status $?\"";
    const std::string output = command_output(command);
    return {output.ends_with("status 0\n"), output};
}

class ScratchAdditions : public testing::TestWithParam<Addition> {};

TEST_P(ScratchAdditions, BuildOrNameWhatIsMissing) {
    const Addition& addition = GetParam();
    const fs::path scratch = fs::temp_directory_path() /
                             ("lptgen_scratch_" + std::to_string(getpid()) + "_" + addition.name);
    fs::remove_all(scratch);
    for (const Edit& edit : addition.edits) {
        ASSERT_TRUE(make_edit(scratch, edit)) << edit.header << " no longer has " << edit.anchor;
    }

    const Build build = build_against(scratch, addition.unit);
    fs::remove_all(scratch);
    if (addition.message == nullptr) {
        EXPECT_TRUE(build.built) << build.output;
    } else {
        EXPECT_FALSE(build.built) << "built with a piece missing";
        EXPECT_NE(build.output.find(addition.message), std::string::npos) << build.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ScratchAdditions,
    testing::Values(
        Addition{"WaveformComplete", {WAVE_ID, WAVE_ROW}, "output/wave_tables.cpp", nullptr},
        Addition{"WaveformWithoutItsCode",
                 {WAVE_ID, WAVE_ROW_WITHOUT_CODE},
                 "output/wave_tables.cpp",
                 "every waveform row has its code function"},
        Addition{"WaveformIdWithoutItsRow",
                 {WAVE_ID},
                 "output/wave_tables.cpp",
                 "every waveform id has its row in waveforms"},
        Addition{"WaveformCompleteWithItsRemoteName",
                 {WAVE_ID, WAVE_ROW, WAVE_REMOTE_NAME},
                 "scpi/instrument_commands.cpp",
                 nullptr},
        Addition{"WaveformWithoutItsRemoteName",
                 {WAVE_ID, WAVE_ROW},
                 "scpi/instrument_commands.cpp",
                 "every waveform has its answer to FUNC?"},
        Addition{"MenuComplete", {MENU_ID, MENU_HELP_PAGE, MENU_ROW}, "input/menus.cpp", nullptr},
        Addition{"MenuWithAHelpPageNotFourLines",
                 {MENU_ID, MENU_HELP_PAGE_SHORT, MENU_ROW},
                 "input/menus.cpp",
                 "every help page is four lines of 79 characters"},
        Addition{"MenuWithoutItsHelpPage",
                 {MENU_ID, MENU_ROW_WITHOUT_HELP},
                 "input/menus.cpp",
                 "every menu row has its help page"},
        Addition{"MenuIdWithoutItsRow",
                 {MENU_ID},
                 "input/menus.cpp",
                 "every menu id has its row in menus"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
