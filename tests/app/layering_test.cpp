// The layout as the architecture says it: each folder includes only folders
// below it, so no include runs up and none goes round in a circle; and the
// environment is read in one place.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/source_settings.h"

namespace {

// Top to bottom; a folder may include itself and those after it.
const std::vector<std::string> layers = {"app",   "pc",     "ladder",   "ports",   "screen",
                                         "input", "output", "settings", "console", "common"};

int layer_of(const std::string& folder) {
    for (size_t index = 0; index < layers.size(); ++index) {
        if (layers[index] == folder) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// Every source file of a folder, with its text.
template <typename Visit>
void each_source(const std::string& folder, Visit visit) {
    const std::filesystem::path root = std::filesystem::path(LPTGEN_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        visit(entry.path(), read_whole_file(entry.path()));
    }
}

TEST(Layering, IncludesRunDownTheLayersOnly) {
    const std::regex own_include("#include \"([a-z_]+)/[^\"]+\"");
    for (const std::string& folder : layers) {
        each_source(folder, [&](const std::filesystem::path& path, const std::string& text) {
            for (std::sregex_iterator match(text.begin(), text.end(), own_include), end;
                 match != end; ++match) {
                const std::string target = (*match)[1].str();
                EXPECT_GE(layer_of(target), layer_of(folder))
                    << path.string() << " includes " << (*match)[0].str();
            }
        });
    }
}

TEST(Layering, TheEnvironmentsSettingsAreReadInOnePlace) {
    const std::regex lptgen_getenv("getenv\\(\"(LPTGEN_[A-Z0-9_]+)\"\\)");
    std::vector<std::string> readers;
    for (const std::string& folder : layers) {
        each_source(folder, [&](const std::filesystem::path& path, const std::string& text) {
            if (std::regex_search(text, lptgen_getenv)) {
                readers.push_back(path.lexically_relative(LPTGEN_SOURCE_DIR).string());
            }
        });
    }
    EXPECT_EQ(readers, std::vector<std::string>{"settings/environment.cpp"});
}

}  // namespace
