// The selector started by its bare name, found along PATH, from a folder
// that holds neither program: the hand-off must find the transfer program
// installed beside the selector. Where the system does not say where a
// program's file is, only argv[0] and PATH tell it.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "fault_careers.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// The folders of one start: where the player stands, the savedata folder,
// and the folder of links to the built programs.
struct Places {
    fs::path start;
    fs::path savedata;
    fs::path links;
};

struct PathStart {
    const char* name;
    bool folderArgument;  // the savedata folder given on the command line; else started in it
    // PATH's first entries; "{bin}" is the build's folder of programs,
    // "{relbin}" the same as a way from the folder started in, "{links}" a
    // folder holding a link to the selector, "{decoy}" one holding a
    // TELVORA.EXE that cannot be run.
    const char* path;
};

void PrintTo(const PathStart& c, std::ostream* out) { *out << c.name; }

std::string replaced(std::string text, const std::string& key, const std::string& by) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size())) {
        text.replace(at, key.size(), by);
    }
    return text;
}

// The relative way from `from` to `to`, both absolute.
std::string upTo(const fs::path& from, const fs::path& to) { return fs::relative(to, from).string(); }

class StartedThroughPath : public ::testing::TestWithParam<PathStart> {};

TEST_P(StartedThroughPath, HandsOverToTheTransferProgramBesideIt) {
    const PathStart& c = GetParam();
    TestFolder folder;
    const fs::path root = fs::canonical(folder.path());
    const Places places{root / "home", root / "savedata", root / "links"};
    for (const fs::path& p : {places.start, places.savedata, places.links, root / "decoy"}) fs::create_directories(p);
    writeCareers(places.savedata);
    // Links to the programs, not copies: the partner is beside the file the
    // link leads to, not beside the link.
    fs::create_symlink(selectorProgram(), places.links / "TELVORA.EXE");
    builder::writeFile(root / "decoy" / "TELVORA.EXE", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    fs::permissions(root / "decoy" / "TELVORA.EXE", fs::perms(0644));

    const fs::path from = c.folderArgument ? places.start : places.savedata;
    std::string path = c.path;
    path = replaced(path, "{bin}", fs::canonical(binaryDir()).string());
    path = replaced(path, "{links}", places.links.string());
    path = replaced(path, "{decoy}", (root / "decoy").string());
    path = replaced(path, "{relbin}", upTo(from, fs::canonical(binaryDir())));
    path += ":/usr/bin:/bin";

    Launch launch;
    // env finds the program along the PATH it is given and starts it with
    // the bare name as its argv[0], as a shell does.
    launch.argv = {"/usr/bin/env", "PATH=" + path, "TELVORA.EXE"};
    if (c.folderArgument) launch.argv.push_back(places.savedata.string());
    launch.folder = from;
    ChildProcess child(launch);
    child.send("S");
    EXPECT_TRUE(child.waitForText(runScript()["last career"].text)) << "PATH=" << path << "\n" << child.plainOutput();
    EXPECT_EQ(child.plainOutput().find("could not be started"), std::string::npos) << child.plainOutput();
    child.closeInput();
    child.waitForExit();
    EXPECT_TRUE(fs::is_empty(places.start)) << "nothing is written where the player stands";
}

INSTANTIATE_TEST_SUITE_P(Starts, StartedThroughPath,
                         ::testing::Values(PathStart{"FromAnotherFolderWithTheFolderArgument", true, "{bin}"},
                                           PathStart{"InTheSavedataFolder", false, "{bin}"},
                                           PathStart{"ThroughARelativeEntryOfPath", true, "{relbin}"},
                                           PathStart{"ThroughALinkOnPath", true, "{links}"},
                                           PathStart{"PastAnEarlierFileOfTheSameNameThatCannotBeRun", true,
                                                     "{decoy}:{bin}"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace faults
