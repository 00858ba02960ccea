// The running program's path read from its argv[0], as the systems without
// a way of their own to tell it find it: a path taken from the current
// folder, a bare name searched along PATH as the shell searched it.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "own_path_posix.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs `programPathFromArgv0` against small folder trees built for each test and compares the path
// it returns as a string. A table row gives the name the program was started by, a search path, a
// function that lays out the files, and the expected result. The parameterized test creates a
// fresh folder, lets the row fill it, spells the search path out for that folder, then makes the
// call. Files are stubs written here, with parent folders made first because opening a stream
// creates none, and permissions set last so that the umask has no say in them. A separate test
// covers the null arguments, whose outcome partly depends on the system.
void program(const fs::path& path, fs::perms perms = fs::perms(0755)) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, perms);
}

struct SearchCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* argv0;
    const char* searchPath;  // nullptr: not set
    // Runs before the search, with the folder's canonical path; whatever it doesn't create, such
    // as `none`, stays missing.
    std::function<void(const fs::path& root)> arrange;
    const char* expected;  // from the folder's root; "" when nothing is found
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in place of a dump
// of its bytes.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class ProgramPathFromArgv0 : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ProgramPathFromArgv0, FindsTheFileTheShellStarted) {
    const SearchCase& c = GetParam();
    TestFolder folder;
    // Results are compared as text and the link case expects the link's target, so the root itself
    // must hold no links, as a temporary folder's path may.
    const fs::path root = fs::canonical(folder.path());
    c.arrange(root);
    // Absolute entries of PATH are spelled from the root; relative ones
    // are left to the current folder.
    std::string searchPath;
    // Each `@` stands for the root: with a root of `/tmp/x`, `@/none:games/bin` becomes
    // `/tmp/x/none:games/bin`.
    if (c.searchPath != nullptr) {
        for (const char* p = c.searchPath; *p != '\0'; ++p) {
            searchPath += *p == '@' ? root.string() : std::string(1, *p);
        }
    }
    // An unset path must arrive as nullptr, not as an empty string. The root is passed as the
    // current folder, so the test process never has to change its own.
    const std::string found = programPathFromArgv0(c.argv0, c.searchPath != nullptr ? searchPath.c_str() : nullptr,
                                                   root.string());
    // Joining an empty name to the root would give the root with a trailing slash, so "not found"
    // needs its own branch.
    const std::string expected = c.expected[0] == '\0' ? std::string() : (root / c.expected).string();
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramPathFromArgv0,
    ::testing::Values(SearchCase{"ARelativePathIsTakenFromTheCurrentFolder", "sub/TELVORA.EXE", "@/bin",
                                 [](const fs::path& r) {
                                     program(r / "sub/TELVORA.EXE");
                                     // A decoy: looking up the last part of the name along the
                                     // search path would return this one.
                                     program(r / "bin/TELVORA.EXE");
                                 },
                                 "sub/TELVORA.EXE"},
                      SearchCase{"DotSlashIsTheCurrentFolder", "./TELVORA.EXE", "@/bin",
                                 [](const fs::path& r) {
                                     program(r / "TELVORA.EXE");
                                     program(r / "bin/TELVORA.EXE");
                                 },
                                 "TELVORA.EXE"},
                      SearchCase{"ABareNameIsTheFirstEntryOfPathThatHoldsIt", "TELVORA.EXE", "@/none:@/games:@/bin",
                                 [](const fs::path& r) {
                                     program(r / "games/TELVORA.EXE");
                                     program(r / "bin/TELVORA.EXE");
                                 },
                                 "games/TELVORA.EXE"},
                      SearchCase{"AFileThatCannotBeRunIsPassedOver", "TELVORA.EXE", "@/copies:@/games",
                                 [](const fs::path& r) {
                                     // Mode 0644 has no execute bit for anyone, so this earlier
                                     // entry must lose to the later one.
                                     program(r / "copies/TELVORA.EXE", fs::perms(0644));
                                     program(r / "games/TELVORA.EXE");
                                 },
                                 "games/TELVORA.EXE"},
                      SearchCase{"AFolderOfThatNameIsPassedOver", "TELVORA.EXE", "@/copies:@/games",
                                 [](const fs::path& r) {
                                     // Folders normally carry execute bits too, so a check of
                                     // permissions alone would accept this one.
                                     fs::create_directories(r / "copies/TELVORA.EXE");
                                     program(r / "games/TELVORA.EXE");
                                 },
                                 "games/TELVORA.EXE"},
                      SearchCase{"AnEmptyEntryIsTheCurrentFolder", "TELVORA.EXE", "@/none::@/games",
                                 [](const fs::path& r) {
                                     // `@/none::@/games` splits into three entries; the empty
                                     // middle one comes before `games`, so this file wins.
                                     program(r / "TELVORA.EXE");
                                     program(r / "games/TELVORA.EXE");
                                 },
                                 "TELVORA.EXE"},
                      SearchCase{"AnEmptyLastEntryIsTheCurrentFolder", "TELVORA.EXE",
                                 "@/none:", [](const fs::path& r) { program(r / "TELVORA.EXE"); }, "TELVORA.EXE"},
                      SearchCase{"ARelativeEntryIsTakenFromTheCurrentFolder", "TELVORA.EXE", "@/none:games/bin",
                                 [](const fs::path& r) { program(r / "games/bin/TELVORA.EXE"); },
                                 "games/bin/TELVORA.EXE"},
                      SearchCase{"ALinkOnPathIsTheFileItLeadsTo", "TELVORA.EXE", "@/links",
                                 [](const fs::path& r) {
                                     program(r / "games/TELVORA.EXE");
                                     fs::create_directories(r / "links");
                                     // The link's target is absolute, and the expected result is
                                     // the target's path, not the link's.
                                     fs::create_symlink(r / "games/TELVORA.EXE", r / "links/TELVORA.EXE");
                                 },
                                 "games/TELVORA.EXE"},
                      SearchCase{"ANameOnNoEntryIsNotFound", "TELVORA.EXE", "@/none:@/games",
                                 [](const fs::path& r) { program(r / "games/TELVXFR.CCT"); }, ""},
                      SearchCase{"ABareNameIsNeverTakenFromTheCurrentFolderUnlessPathSaysSo", "TELVORA.EXE", "@/none",
                                 [](const fs::path& r) { program(r / "TELVORA.EXE"); }, ""},
                      SearchCase{"AnEmptyNameIsNotFound", "", "@/games",
                                 [](const fs::path& r) { program(r / "games/TELVORA.EXE"); }, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProgramPathFromArgv0, WithoutPathTheSystemsDefaultSearchFindsItsShell) {
    if (!fs::exists("/bin/sh")) GTEST_SKIP() << "no /bin/sh here";
    TestFolder folder;
    const std::string found = programPathFromArgv0("sh", nullptr, folder.path().string());
    // Where the shell lives differs between systems, so only an absolute path to a regular file is
    // required.
    EXPECT_TRUE(!found.empty() && found[0] == '/' && fs::is_regular_file(found)) << found;
    // A null name gives an empty result even with a usable search path.
    EXPECT_EQ(programPathFromArgv0(nullptr, "/bin", folder.path().string()), "");
}

}  // namespace

#endif  // !_WIN32
