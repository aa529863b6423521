// The user's pages cannot rot: every link in the README and in docs/ reaches a
// file that is there, and a heading in it where it names one; the README stays a
// first page; and the user's guide explains every setting the program reads, as
// the manual page does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/source_settings.h"

namespace {

namespace fs = std::filesystem;

const fs::path source_dir = LPTGEN_SOURCE_DIR;

// The anchor a heading gets where Markdown is shown: lower case, punctuation
// dropped, spaces as hyphens, a repeated one numbered.
std::string heading_anchor(const std::string& heading, std::map<std::string, int>& seen) {
    std::string anchor;
    for (const char ch : heading) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
            anchor += static_cast<char>(std::tolower(c));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    const int repeats = seen[anchor]++;
    return repeats == 0 ? anchor : anchor + "-" + std::to_string(repeats);
}

// The anchors of a page's headings, those in fenced code left out.
std::set<std::string> anchors_of(const fs::path& page) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    std::istringstream lines(read_whole_file(page));
    bool in_fence = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) {
            in_fence = !in_fence;
        } else if (!in_fence && line.rfind('#', 0) == 0) {
            const size_t text = line.find_first_not_of('#');
            if (text != std::string::npos && line[text] == ' ') {
                anchors.insert(heading_anchor(line.substr(text + 1), seen));
            }
        }
    }
    return anchors;
}

// Why a link from the page does not resolve; empty where it does.
std::string link_fault(const fs::path& page, const std::string& target) {
    if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
        target.rfind("mailto:", 0) == 0) {
        return "";
    }
    const size_t hash = target.find('#');
    const std::string file = target.substr(0, hash);
    const fs::path linked = file.empty() ? page : page.parent_path() / file;
    if (!fs::exists(linked)) {
        return "no such file";
    }
    if (hash != std::string::npos && !anchors_of(linked).count(target.substr(hash + 1))) {
        return "no heading for that anchor";
    }
    return "";
}

std::vector<fs::path> user_pages() {
    std::vector<fs::path> pages{source_dir / "README.md"};
    for (const auto& entry : fs::directory_iterator(source_dir / "docs")) {
        if (entry.path().extension() == ".md") {
            pages.push_back(entry.path());
        }
    }
    return pages;
}

TEST(UserDocs, EveryLinkReachesItsFileAndHeading) {
    const std::regex link("\\]\\(([^)\\s]+)\\)");
    size_t links = 0;
    for (const fs::path& page : user_pages()) {
        const std::string text = read_whole_file(page);
        for (std::sregex_iterator match(text.begin(), text.end(), link), end; match != end;
             ++match, ++links) {
            const std::string target = (*match)[1].str();
            EXPECT_EQ(link_fault(page, target), "")
                << page.filename().string() << " links to " << target;
        }
    }
    EXPECT_GT(links, 10u) << "no links found: the pattern is wrong";
}

TEST(UserDocs, ReadmeStaysAFirstPageThatLeadsToTheGuide) {
    const std::string readme = read_whole_file(source_dir / "README.md");
    const long lines = std::count(readme.begin(), readme.end(), '\n');
    EXPECT_LT(lines, 150) << "the rest belongs in docs/GUIDE.md";
    EXPECT_NE(readme.find("](docs/GUIDE.md)"), std::string::npos);
}

TEST(UserDocs, GuideExplainsEverySettingTheProgramReads) {
    const std::string guide = read_whole_file(source_dir / "docs/GUIDE.md");
    for (const std::string& name : settings_read_by_the_program()) {
        EXPECT_NE(guide.find("`" + name), std::string::npos)
            << name << " is read by the program but the user's guide never names it";
    }
}

}  // namespace
