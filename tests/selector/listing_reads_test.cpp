// What the scan reads, with every file call recorded: one listing of the
// folder for the 22 slots, and of each career one opening for reading and
// two reads (the signature, and the span its line shows), however large
// the folder and its careers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "career_builder.h"
#include "memory_terminal.h"
#include "platform_error.h"
#include "recording_file_access.h"
#include "selector.h"
#include "test_folder.h"

TEST(ListingReads, OneListingOfTheFolderAndOfEachCareerItsLineOnly) {
    TestFolder folder;
    builder::Career addon;
    addon.addon = true;
    folder.write("Career03.sve", builder::Career{});
    folder.write("career11.sve", builder::Career{});  // found in another case
    folder.write("CareerXX.sve", addon);
    for (int i = 0; i < 50; ++i) folder.write("Mission" + std::to_string(i) + ".msn", std::vector<std::uint8_t>{1});
    MemoryTerminal screen;
    Console console(screen);
    screen.type("s");
    RecordingFileAccess files;
    std::optional<Outcome> outcome;
    try {
        outcome = runSelector(console, files.disk());
    } catch (const InputEnded&) {
    }
    EXPECT_EQ(outcome, Outcome::startTransfer());

    std::vector<std::string> expected = {"list folder"};
    for (const char* name : {"Career03.sve", "career11.sve", "CareerXX.sve"}) {
        expected.push_back(std::string("open ") + name + " read");
        expected.push_back(std::string("read ") + name);
        expected.push_back(std::string("read ") + name);
        expected.push_back(std::string("close ") + name);
    }
    EXPECT_EQ(files.calls(), expected);
    for (const char* name : {"Career03.sve", "career11.sve", "CareerXX.sve"}) {
        EXPECT_EQ(files.bytesRead(name), layout::signature.width + kRosterLineFields.width) << name;
    }
}
