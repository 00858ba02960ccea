// A TELVXFR.CCT in the folder that cannot be started (the Windows program,
// in a folder shared with Windows; a file without the execute bit): the
// selector hands over to the one installed beside it and says nothing
// about the other; only when no candidate starts is that one line.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "child_process.h"
#include "fault_careers.h"
#include "fault_checks.h"
#include "fault_run.h"
#include "test_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

struct Foreign {
    const char* name;
    Bytes bytes;
    fs::perms perms;
};

void PrintTo(const Foreign& f, std::ostream* out) { *out << f.name; }

class ForeignTransferProgram : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignTransferProgram, GivesWayToTheOneBesideTheSelector) {
    const Foreign& c = GetParam();
    TestFolder folder;
    writeCareers(folder.path());
    builder::writeFile(folder.path() / "TELVXFR.CCT", c.bytes);
    fs::permissions(folder.path() / "TELVXFR.CCT", c.perms);
    Launch launch;
    launch.argv = {selectorProgram().string()};
    launch.folder = folder.path();
    ChildProcess child(launch);
    child.send("S");
    EXPECT_TRUE(child.waitForText(runScript()["last career"].text)) << child.plainOutput();
    EXPECT_EQ(child.plainOutput().find("could not be started"), std::string::npos) << child.plainOutput();
    child.closeInput();
    child.waitForExit();
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignTransferProgram,
                         ::testing::Values(Foreign{"AWindowsProgram", {'M', 'Z', 0x90, 0, 3, 0, 0, 0}, fs::perms(0755)},
                                           Foreign{"WithoutTheExecuteBit",
                                                   {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'},
                                                   fs::perms(0644)}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace faults
