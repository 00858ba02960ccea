// The players' texts (README.md and docs/PLAYERS.txt, which the Windows ZIP
// and the Linux tarball carry) kept true to the programs: each synopsis line
// they show is a program's own usage line, both show both programs' lines,
// and every option the programs' help names is in both.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "selector.h"
#include "transfer.h"

namespace {

#ifdef TELV_SOURCE_DIR
std::string fileText(const std::string& name) {
    std::ifstream in(std::string(TELV_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string synopsisOf(const ProgramSyntax& syntax) {
    const std::string usage = usageText(syntax);
    const std::string first = usage.substr(0, usage.find('\n'));
    return first.substr(std::string("Usage: ").size());
}
#endif

// The lines of `text` that show a program's command line: the program's
// name (after "./", as typed on Linux), then an option in brackets.
std::vector<std::string> synopsisLines(const std::string& text) {
    std::vector<std::string> lines;
    const std::regex shown(R"(^\s*(\./)?((TELVORA\.EXE|TELVXFR\.CCT) \[.*\]( \[FOLDER\])?)\s*$)");
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, shown)) lines.push_back(m[2]);
    }
    return lines;
}

// Every option a usage text names: -h, --help, /? and the like.
std::set<std::string> optionsNamed(const std::string& usage) {
    std::set<std::string> options;
    const std::regex option(R"((^|[\s\[|,])(--?[a-z]+|/\?))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        options.insert((*it)[2]);
    }
    return options;
}

}  // namespace

TEST(PlayersText, ShowsTheProgramsOwnSynopsesAndEveryOptionTheyName) {
#ifndef TELV_SOURCE_DIR
    GTEST_SKIP() << "the sources are not at hand for this build";
#else
    const std::vector<const ProgramSyntax*> programs = {&kSelectorSyntax, &kTransferSyntax};
    for (const char* name : {"README.md", "docs/PLAYERS.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = fileText(name);
        ASSERT_FALSE(text.empty());
        const std::vector<std::string> shown = synopsisLines(text);
        for (const std::string& line : shown) {
            EXPECT_TRUE(line == synopsisOf(kSelectorSyntax) || line == synopsisOf(kTransferSyntax))
                << "not a program's usage line: " << line;
        }
        for (const ProgramSyntax* syntax : programs) {
            EXPECT_NE(std::find(shown.begin(), shown.end(), synopsisOf(*syntax)), shown.end())
                << "the synopsis of " << syntax->name << " is not shown";
            for (const std::string& option : optionsNamed(usageText(*syntax))) {
                EXPECT_NE(text.find(option), std::string::npos) << option << " of " << syntax->name;
            }
        }
    }
#endif
}

// The reading of the texts above, on lines made for it.
TEST(PlayersText, TheSynopsisAndOptionsAreReadAsShown) {
    EXPECT_EQ(synopsisLines("    TELVORA.EXE [--help | --version] [FOLDER]\n"
                            "  ./TELVXFR.CCT [--help] [FOLDER]\n"
                            "run TELVORA.EXE [there]\n"),
              (std::vector<std::string>{"TELVORA.EXE [--help | --version] [FOLDER]", "TELVXFR.CCT [--help] [FOLDER]"}));
    EXPECT_EQ(optionsNamed("Usage: X [--help | --restore NN]\n  -h, --help, /?  help\n  a-b well-known\n"),
              (std::set<std::string>{"--help", "--restore", "-h", "/?"}));
}
