/*
 * Tests the wait that holds a program back until its window has at least 80 columns and 24 rows.
 * Most tests script it through an in-memory terminal whose blocking reads come from a queue of
 * keys and sizes, then check the screen, the colours, the calls that start and stop the size
 * watch, and what is left in the queue. The last test instead drives a plain in-memory terminal
 * from its idle callback, resizing it after each screen it records.
 */
#include "window_wait.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <variant>
#include <vector>

#include "memory_terminal.h"
#include "platform_error.h"

namespace {

// A screen in a window of a given size that changes as the test says.
class SizedWindow : public MemoryTerminal {
public:
    // Empty stands for a terminal that cannot tell its size; the wait must then let the program go
    // on.
    std::optional<WindowSize> size;
    // The size the window has by the time the watch has begun.
    std::optional<WindowSize> sizeOnceWatched;
    // What the wait gets next: a key, or a new size of the window.
    std::deque<std::variant<Key, WindowSize>> events;
    // The argument of each watch call in order: {true, false} is a watch begun once and given up
    // once, empty a watch never begun.
    std::vector<bool> watchCalls;

    std::optional<WindowSize> windowSize() override { return size; }
    // The size changes inside the call, with no resize event queued, so a caller learns of it only
    // by asking for the size again after the watch has begun.
    void watchWindowSize(bool on) override {
        watchCalls.push_back(on);
        if (on && sizeOnceWatched) size = sizeOnceWatched;
    }
    // A blocking read takes the next event. A new size is stored before the resize key is
    // returned, so the caller's next size query already sees it. An empty queue reads as the end
    // of input, which keeps a wait that should have ended from looping for ever.
    std::optional<Key> readKey(bool wait) override {
        if (!wait) return MemoryTerminal::readKey(false);
        if (events.empty()) return Key::endOfInput();
        // Copied before the pop, which destroys the queue's front element; the pointer from get_if
        // points into this copy.
        const auto next = events.front();
        events.pop_front();
        if (const Key* key = std::get_if<Key>(&next)) return *key;
        size = std::get<WindowSize>(next);
        return Key::resized();
    }
};

struct NoWait {
    const char* name;
    std::optional<WindowSize> size;
};

void PrintTo(const NoWait& w, std::ostream* out) { *out << w.name; }
// The name becomes part of the test's name, so googletest needs it unique and made of letters,
// digits and underscores.
std::string noWaitName(const ::testing::TestParamInfo<NoWait>& p) { return p.param.name; }

class WindowLargeEnough : public ::testing::TestWithParam<NoWait> {};

// 80 x 24 is the limit itself and must pass.
INSTANTIATE_TEST_SUITE_P(Window, WindowLargeEnough,
                         ::testing::Values(NoWait{"w80x24", WindowSize{80, 24}}, NoWait{"w80x25", WindowSize{80, 25}},
                                           NoWait{"w200x60", WindowSize{200, 60}},
                                           NoWait{"size_not_known", std::nullopt}),
                         noWaitName);

}  // namespace

TEST_P(WindowLargeEnough, GoesOnAtOnceWithoutANote) {
    SizedWindow screen;
    screen.size = GetParam().size;
    Console console(screen);
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    EXPECT_EQ(screen.dump(), std::string(25, '\n'));
    EXPECT_TRUE(screen.watchCalls.empty());
}

TEST(Window, TooSmallANoteThatFollowsTheSizeUntilItIsLargeEnough) {
    SizedWindow screen;
    screen.size = WindowSize{70, 20};
    // 's', F1 and Enter are ignored, 79 x 30 is too narrow and 120 x 23 too short. 120 x 24 ends
    // the wait, so the size row still reads 120 x 23 and one of the seven events remains.
    screen.events = {Key::character('s'), WindowSize{79, 30},  Key::extended(scan::kF1), Key::character('\r'),
                     WindowSize{120, 23}, WindowSize{120, 24}, Key::character('s')};
    Console console(screen);
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVXFR.CCT"));
    EXPECT_EQ(screen.rowTrimmed(0), " TELVXFR.CCT needs a window");
    EXPECT_EQ(screen.rowTrimmed(1), " of at least 80 x 24 characters.");
    EXPECT_EQ(screen.rowTrimmed(2), " Make it larger, or press Q to quit.");
    EXPECT_EQ(screen.rowTrimmed(3), " This window is 120 x 23.");
    EXPECT_EQ(screen.rowTrimmed(4), "");
    EXPECT_EQ(screen.colourAt(0, 1), colour::kWhite);
    EXPECT_EQ(screen.colourAt(2, 1), colour::kGreen);
    // Column 26 is the Q of "press Q", the one key picked out in yellow.
    EXPECT_EQ(screen.colourAt(2, 26), colour::kYellow);
    EXPECT_EQ(screen.colourAt(3, 1), colour::kWhite);
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(screen.cursorColumn(), 0);
    EXPECT_EQ(console.colour(), colour::kWhite);
    EXPECT_EQ(screen.watchCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(screen.events.size(), 1u) << "the key after the wait is left for the program";
}

// Ctrl+Z and fg at the note on a terminal of lines: the whole note, its
// question and the size, is said again below, once.
TEST(Window, ContinuedAfterAStopTheNoteIsShownAgain) {
    SizedWindow screen;
    screen.cursorMoves = false;
    screen.size = WindowSize{70, 20};
    screen.events = {Key::continued(), WindowSize{80, 24}};
    Console console(screen);
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    const std::vector<std::string> note = {" TELVORA.EXE needs a window", " of at least 80 x 24 characters.",
                                           " Make it larger, or press Q to quit.", " This window is 70 x 20."};
    // Rows 0 to 3 are the first note and 4 to 7 the second; the cursor on row 8 shows there was no
    // third.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(screen.rowTrimmed(r), note[r % 4]) << screen.dump();
    EXPECT_EQ(screen.colourAt(6, 26), colour::kYellow);
    EXPECT_EQ(screen.cursorRow(), 8);
    EXPECT_EQ(console.colour(), colour::kWhite);
}

// The same where the cursor moves: the note is written over whole, once,
// with the size the window has now.
TEST(Window, ContinuedAfterAStopTheNoteIsWrittenOver) {
    SizedWindow screen;
    screen.size = WindowSize{70, 20};
    screen.events = {Key::continued(), Key::continued(), WindowSize{80, 24}};
    Console console(screen);
    // Text already on the screen must not push the note down: it still has to start on row 0.
    screen.put("$ ./TELVORA.EXE");
    screen.endLine(false);
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    EXPECT_EQ(screen.rowTrimmed(0), " TELVORA.EXE needs a window") << screen.dump();
    EXPECT_EQ(screen.rowTrimmed(2), " Make it larger, or press Q to quit.");
    EXPECT_EQ(screen.colourAt(2, 26), colour::kYellow);
    EXPECT_EQ(screen.rowTrimmed(3), " This window is 70 x 20.");
    EXPECT_EQ(screen.rowTrimmed(5), "");
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(console.colour(), colour::kWhite);
}

// The first look finds 70 x 20, but the size is 80 x 25 once the watch is on. With no events
// queued, a wait that did not look again would run into the end of input.
TEST(Window, EnlargedJustBeforeTheWatchBeganNoNote) {
    SizedWindow screen;
    screen.size = WindowSize{70, 20};
    screen.sizeOnceWatched = WindowSize{80, 25};
    Console console(screen);
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    EXPECT_EQ(screen.rowTrimmed(0), "");
    EXPECT_EQ(screen.watchCalls, (std::vector<bool>{true, false}));
}

TEST(Window, QuitAtTheNoteAndTheEndOfInputThere) {
    for (const unsigned char q : {'q', 'Q'}) {
        SizedWindow screen;
        // One column short here, and one row short in the case after the loop: either alone is
        // enough to hold the program.
        screen.size = WindowSize{79, 25};
        screen.events = {Key::character('y'), Key::character(q), Key::character('s')};
        Console console(screen);
        EXPECT_FALSE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
        EXPECT_EQ(screen.cursorRow(), 4);
        EXPECT_EQ(screen.cursorColumn(), 0);
        EXPECT_EQ(screen.watchCalls, (std::vector<bool>{true, false}));
    }
    SizedWindow screen;
    screen.size = WindowSize{80, 23};
    Console console(screen);
    EXPECT_THROW(waitForLargeEnoughWindow(console, "TELVORA.EXE"), InputEnded);
    EXPECT_EQ(screen.watchCalls, (std::vector<bool>{true, false})) << "the watch is given up on the way out";
}

TEST(Window, TheSizeRowIsOneWidthForAnySize) {
    // Equal widths let a short size written over a longer one cover all of it.
    EXPECT_EQ(windowSizeRow({1, 1}).size(), windowSizeRow({9999, 9999}).size());
    EXPECT_EQ(windowSizeRow({70, 20}).rfind(" This window is 70 x 20.", 0), 0u);
    EXPECT_TRUE(windowIsLargeEnough({80, 24}));
    EXPECT_FALSE(windowIsLargeEnough({79, 100}));
    EXPECT_FALSE(windowIsLargeEnough({300, 23}));
}

// Before the first screen, in windows narrower than the note's rows: each
// new size writes the note over in the form that fits, alone on the
// screen, so nothing piles up; grown large enough, the program goes on.
TEST(Window, EachNewSizeWritesTheNoteOverInTheFormThatFits) {
    MemoryTerminal screen;
    screen.resizeWindow({40, 12});
    screen.readKey(false);
    const std::vector<WindowSize> sizes = {{30, 12}, {26, 12}, {24, 12}, {40, 12}, {100, 30}};
    std::vector<std::string> shown;
    // Each idle call records the screen, then applies the next size, so screen i was drawn under
    // sizes[i - 1] and the first under 40 x 12. The fifth call sets 100 x 30, which ends the wait
    // without a sixth screen.
    screen.onIdle = [&] {
        shown.push_back(screen.dump());
        if (shown.size() <= sizes.size()) screen.resizeWindow(sizes[shown.size() - 1]);
    };
    Console console(screen);
    EXPECT_TRUE(waitForLargeEnoughWindow(console, "TELVORA.EXE"));
    ASSERT_EQ(shown.size(), sizes.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const WindowSize size = i == 0 ? WindowSize{40, 12} : sizes[i - 1];
        std::string expected;
        // The expected rows come from the note's own builder, so this loop checks where they stand
        // and that nothing older is left around them; the literal text for 30 x 12 further down
        // checks the wording.
        const std::vector<ScreenRow> note = smallWindowNote("TELVORA.EXE", size, true);
        for (const ScreenRow& row : note) {
            std::string text = row.text;
            while (!text.empty() && text.back() == ' ') text.pop_back();
            expected += text + "\n";
        }
        // The rest of the window must be blank: a note of 3 rows in 12 leaves 9 empty rows.
        expected += std::string(static_cast<std::size_t>(size.rows) - note.size(), '\n');
        EXPECT_EQ(shown[i], expected) << size.columns << " x " << size.rows;
    }
    EXPECT_EQ(shown[1].rfind(" Needs 80 x 24.\n Press Q to quit.\n Now 30 x 12.\n", 0), 0u) << shown[1];
    EXPECT_EQ(console.column(), 0);
}
