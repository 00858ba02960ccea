// The POSIX terminal layer on a real pseudo-terminal: a small program built
// on PosixTerminal, Console and programMain (tests/pty/pty_helper.cpp) runs
// with the pty's slave side as its terminal, and the test reads the bytes
// it writes, the slave's modes, and how it ends.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "locale_glyphs_posix.h"
#include "terminal_posix.h"
#include "test_folder.h"
#include "vt_sequences.h"

#if defined(TELV_PTY_HELPER)

#include "pty_child.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Controlling: the pty is the program's controlling terminal, as in a shell
// session (Ctrl+C raises SIGINT). Plain: the program keeps the test's
// session and process group parent, so a stop signal really stops it.
enum class Session { Controlling, Plain };

struct Options {
    std::vector<std::string> args;
    Session session = Session::Plain;
    std::string locale = "C.UTF-8";
    std::string term = "xterm";
    std::vector<std::string> environment;  // more variables, NAME=value
    std::string typedBeforeStart;
    bool inputFromPipe = false;
    std::filesystem::path folder;
};

Options run(std::vector<std::string> args) {
    Options options;
    options.args = std::move(args);
    return options;
}

using pty::sameModes;

bool isRaw(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON)) == 0 && (t.c_lflag & ISIG) != 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

pty::Start startOf(const Options& options) {
    pty::Start start;
    start.argv = {TELV_PTY_HELPER};
    start.argv.insert(start.argv.end(), options.args.begin(), options.args.end());
    start.folder = options.folder;
    for (const std::string& v : pty::currentEnvironment()) {
        if (v.rfind("LANG=", 0) == 0 || v.rfind("LC_", 0) == 0 || v.rfind("TERM=", 0) == 0) continue;
        start.environment.push_back(v);
    }
    start.environment.push_back("LANG=" + options.locale);
    start.environment.push_back("LC_ALL=" + options.locale);
    start.environment.push_back("TERM=" + options.term);
    start.environment.insert(start.environment.end(), options.environment.begin(), options.environment.end());
    start.session = options.session == Session::Controlling ? pty::Session::Own : pty::Session::Parents;
    if (options.inputFromPipe) start.input = pty::Stream::Pipe;
    // Typed before the program even runs: it waits in the terminal's
    // input queue.
    start.typedAhead = options.typedBeforeStart;
    return start;
}

class PtyChild {
public:
    explicit PtyChild(const Options& options) : child_(startOf(options)) {}

    pid_t pid() const { return child_.pid(); }
    // The output as the program wrote it: the terminal's output processing
    // (ONLCR) turns each CR LF it wrote into CR CR LF on the wire.
    std::string output() const {
        std::string s = child_.output();
        for (std::size_t at = 0; (at = s.find("\r\r\n", at)) != std::string::npos;) s.erase(at, 1);
        return s;
    }
    const termios& modesBefore() const { return child_.modesAtStart(); }

    termios modes() const {
        const std::optional<termios> t = child_.modes();
        if (!t) ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
        return t.value_or(termios{});
    }

    void send(std::string_view bytes) {
        EXPECT_TRUE(child_.send(bytes)) << "write to the pty: " << std::strerror(errno);
    }

    // The window made `columns` x `rows`, and the program told, as a
    // terminal tells its foreground job.
    void resize(unsigned short columns, unsigned short rows) {
        child_.resize(rows, columns);
        ::kill(child_.pid(), SIGWINCH);
    }

    void hangUp() {
        child_.hangUp();
        hungUp_ = true;
    }

    void endPipeInput(std::string_view last) {
        if (!last.empty()) {
            EXPECT_TRUE(child_.send(last));
        }
        child_.closeInputPipe();
    }

    // Reads the output until it holds `needle` (true) or the time is up.
    bool readUntil(std::string_view needle, Clock::duration within = 10s) {
        const Clock::time_point deadline = Clock::now() + within;
        for (;;) {
            if (child_.output().find(needle) != std::string::npos) return true;
            if (Clock::now() >= deadline || hungUp_) return false;
            child_.pump(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
        }
    }

    // Waits until `ready` holds for the slave's modes.
    bool waitForModes(const std::function<bool(const termios&)>& ready, Clock::duration within = 10s) {
        const Clock::time_point deadline = Clock::now() + within;
        for (;;) {
            if (ready(modes())) return true;
            if (Clock::now() >= deadline) return false;
            child_.pump(5ms);
        }
    }

    // The wait status once the program has ended, or nothing if it has not
    // ended in time. `stopped`: return as soon as it stops instead.
    std::optional<int> waitStatus(Clock::duration within, bool stopped = false) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(within);
        const std::optional<int> status = stopped ? child_.waitForStop(wait) : child_.waitForExit(wait);
        // What the program wrote just before it ended may still be on its
        // way to the master: read until a short quiet.
        if (status) {
            for (std::size_t before = child_.output().size() + 1; before != child_.output().size();) {
                before = child_.output().size();
                child_.pump(std::chrono::milliseconds(50));
            }
        }
        return status;
    }

    // Processor time the ended program used.
    Clock::duration cpuTime() const { return child_.cpuTime(); }

private:
    pty::Child child_;
    bool hungUp_ = false;
};

using pty::exitedWith;

std::string after(const std::string& text, std::string_view mark) {
    const std::size_t at = text.find(mark);
    return at == std::string::npos ? std::string() : text.substr(at + mark.size());
}

const std::string kGreen = "\x1b[0;32;40m";
const std::string kYellow = "\x1b[0;93;40m";
const std::string kWhite = "\x1b[0;37;40m";
const std::string kReset = "\x1b[0m\x1b[?25h";

TEST(PosixTerminal, QuestionOnTheWireInRawModeAndOnlyItsLetterAnswers) {
    struct Case {
        const char* locale;
        std::string glyphs;  // "\xC9\xCD\xBB\x10\xFE" as shown
    };
    const Case cases[] = {
        {"C.UTF-8", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\xBA\xE2\x96\xA0"},
        // No UTF-8: ASCII stand-ins of the same width.
        {"C", "+-+>#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The answer letters include every letter that ends the sequences
        // sent below: a sequence taken apart would answer with it.
        Options options = run({"choice", "ABCDOPHY"});
        options.locale = c.locale;
        PtyChild child(options);
        ASSERT_TRUE(child.readUntil(" (Y/N)")) << child.output();

        EXPECT_EQ(child.output(), kGreen + "Pick " + c.glyphs + kYellow + " (Y/N)");
        EXPECT_TRUE(isRaw(child.modes())) << "raw mode while the question waits";

        child.send(
            "\x1b[A\x1bOB\x1b[1;5C\x1bOP\x1b[15~\x1b[H\x1bOD\x1b[1;2D"
            "y");
        ASSERT_TRUE(child.readUntil("ANSWER=")) << child.output();
        const std::optional<int> status = child.waitStatus(10s);
        EXPECT_TRUE(exitedWith(status, 0));
        EXPECT_EQ(after(child.output(), " (Y/N)"), kWhite + "\r\nANSWER=Y\r\n" + kReset);
        EXPECT_TRUE(sameModes(child.modes(), child.modesBefore())) << "modes restored at the end";
    }
}

TEST(PosixTerminal, KeyTypedBeforeTheProgramStartedAnswersItsQuestion) {
    Options options = run({"choice", "YN"});
    options.typedBeforeStart = "n";
    PtyChild child(options);
    const std::optional<int> status = child.waitStatus(10s);
    EXPECT_TRUE(exitedWith(status, 0)) << child.output();
    EXPECT_NE(child.output().find("ANSWER=N"), std::string::npos) << child.output();
    EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
}

TEST(PosixTerminal, CtrlCEndsByTheSignalWithTheModesRestored) {
    Options options = run({"choice", "YN"});
    options.session = Session::Controlling;
    PtyChild child(options);
    ASSERT_TRUE(child.readUntil(" (Y/N)")) << child.output();
    ASSERT_TRUE(isRaw(child.modes()));

    child.send("\x03");  // the terminal turns it into SIGINT
    const std::optional<int> status = child.waitStatus(10s);
    ASSERT_TRUE(status.has_value()) << "still running after Ctrl+C";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
    EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
    // The default colours, and the shell's next line on a row of its own.
    EXPECT_EQ(after(child.output(), " (Y/N)"), kReset + "\r\n");
}

TEST(PosixTerminal, StopRestoresTheModesAndContinuingMakesThemRawAgain) {
    PtyChild child(run({"choice", "YN"}));
    ASSERT_TRUE(child.readUntil(" (Y/N)")) << child.output();
    ASSERT_TRUE(isRaw(child.modes()));

    ::kill(child.pid(), SIGTSTP);
    const std::optional<int> stopped = child.waitStatus(10s, true);
    ASSERT_TRUE(stopped && WIFSTOPPED(*stopped)) << "not stopped";
    EXPECT_TRUE(sameModes(child.modes(), child.modesBefore())) << "the shell gets its modes while stopped";

    ::kill(child.pid(), SIGCONT);
    EXPECT_TRUE(child.waitForModes(isRaw)) << "raw again once continued";
    child.send("y");
    ASSERT_TRUE(child.readUntil("ANSWER=Y")) << child.output();
    EXPECT_TRUE(exitedWith(child.waitStatus(10s), 0));
    EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
    // Default colours while stopped, and nothing written in the handler
    // once continued: the screen is painted again whole, cleared, then the
    // question, each colour sent afresh.
    const std::string question = kGreen + "Pick \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x96\xBA\xE2\x96\xA0" +
                                 kYellow + " (Y/N)";
    EXPECT_EQ(after(child.output(), " (Y/N)"),
              kReset + kWhite + "\x1b[2J\x1b[H" + question + kWhite + "\r\nANSWER=Y\r\n" + kReset)
        << child.output();
}

// The modes a program of the pair hands over travel in the environment; a
// first program that finds a variable of that name there which is no
// record of a hand-over to it (malformed, or modes the terminal is not in)
// takes the terminal's own modes, and puts those back.
// A window changed in the middle of a question, not only before the first
// screen: each change wakes the key wait with Resized, and the keys still
// come as typed.
TEST(PosixTerminal, AChangeOfTheWindowMidRunIsReadAsResized) {
    PtyChild child(run({"keys"}));
    ASSERT_TRUE(child.readUntil("READY")) << child.output();
    child.send("a");
    ASSERT_TRUE(child.readUntil("KEY=a")) << child.output();
    child.resize(100, 30);
    ASSERT_TRUE(child.readUntil("RESIZED 100x30")) << child.output();
    child.resize(60, 20);
    ASSERT_TRUE(child.readUntil("RESIZED 60x20")) << child.output();
    child.send("q");
    ASSERT_TRUE(child.readUntil("KEY=q")) << child.output();
    EXPECT_TRUE(exitedWith(child.waitStatus(10s), 0));
    EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
}

// A dumb terminal takes lines only: the console is told it cannot repaint.
TEST(PosixTerminal, ADumbTerminalMovesNoCursor) {
    for (const auto& [term, moves] : {std::pair{"xterm", "READY moves=1"}, std::pair{"dumb", "READY moves=0"}}) {
        Options options = run({"keys"});
        options.term = term;
        PtyChild child(options);
        EXPECT_TRUE(child.readUntil(moves)) << term << ": " << child.output();
        child.send("q");
        EXPECT_TRUE(exitedWith(child.waitStatus(10s), 0)) << term;
    }
}

TEST(PosixTerminal, AModesVariableThatIsNoHandOverIsIgnored) {
    const std::string wellFormed(2 * sizeof(termios), '0');
    for (const std::string& value : {std::string("zz"), wellFormed}) {
        SCOPED_TRACE(value);
        Options options = run({"choice", "YN"});
        options.environment = {"TELV_TERMINAL_MODES=" + value};
        PtyChild child(options);
        ASSERT_TRUE(child.readUntil(" (Y/N)")) << child.output();
        EXPECT_TRUE(isRaw(child.modes()));
        child.send("y");
        EXPECT_TRUE(exitedWith(child.waitStatus(10s), 0)) << child.output();
        EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
    }
}

TEST(PosixTerminal, EndOfInputEndsTheProgramPromptlyWithoutSpinning) {
    // The terminal hangs up: every read fails from then on.
    {
        PtyChild child(run({"choice", "YN"}));
        ASSERT_TRUE(child.readUntil(" (Y/N)")) << child.output();
        child.hangUp();
        const std::optional<int> status = child.waitStatus(5s);
        EXPECT_TRUE(exitedWith(status, 1));
        EXPECT_LT(child.cpuTime(), 500ms);
    }
    // Keys from a pipe that runs dry: no raw mode on the terminal beside it.
    {
        Options options = run({"choice", "YN"});
        options.inputFromPipe = true;
        PtyChild child(options);
        ASSERT_TRUE(child.readUntil(" (Y/N)")) << child.output();
        EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
        child.endPipeInput("x\x1b[A");
        const std::optional<int> status = child.waitStatus(5s);
        EXPECT_TRUE(exitedWith(status, 1));
        EXPECT_LT(child.cpuTime(), 500ms);
        // The line is ended, the terminal put back, and the reason said in
        // one line of its own.
        EXPECT_EQ(after(child.output(), " (Y/N)"),
                  kWhite + "\r\n" + kReset + " pty_helper: no more input: ended before the question was answered\r\n");
    }
}

TEST(PosixTerminal, WaysOutRestoreTheModesAndReportInOneWhiteLine) {
    struct Case {
        const char* name;
        const char* mode;
        bool nextProgramThere;
        int status;
        std::string tail;  // what follows the program's own first line
    };
    const Case cases[] = {
        // The next program finds the terminal still without echo, and puts
        // back at its end the modes found before the first.
        {"hand-off", "handoff", true, 7, "LISTING\r\n" + kReset + "NEXT argc=1 echo=0 icanon=0\r\n" + kReset},
        {"next program missing", "handoff", false, 1,
         "LISTING\r\n" + kReset + kWhite + " TELVXFR.CCT could not be started: No such file or directory\r\n" + kReset},
        {"platform failure", "fail", false, 2, "half\r\n CAREER01.SVE could not be written: Disk full\r\n" + kReset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        if (c.nextProgramThere) {
            std::filesystem::create_symlink(TELV_PTY_HELPER, folder.path() / "TELVXFR.CCT");
        }
        Options options = run({c.mode});
        options.folder = folder.path();
        PtyChild child(options);
        const std::optional<int> status = child.waitStatus(10s);
        EXPECT_TRUE(exitedWith(status, c.status)) << (status ? *status : -1);
        // Green for the listing line; the failing run prints in the
        // colour a program starts with.
        const std::string firstColour = std::string(c.mode) == "fail" ? kWhite : kGreen;
        EXPECT_EQ(child.output(), firstColour + c.tail);
        EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
    }
}

// Ctrl+C typed while the next program is being started (here one that
// takes its time before it reaches its terminal) is held until that program
// has the terminal, which it then gives back as the first program found it.
TEST(PosixTerminal, CtrlCDuringTheHandOverEndsTheNextProgramWithTheModesRestored) {
    if (!std::filesystem::exists("/proc/self/cmdline")) GTEST_SKIP() << "no /proc to see the exec by";
    TestFolder folder;
    std::filesystem::create_symlink(TELV_PTY_HELPER, folder.path() / "TELVXFR.CCT");
    Options options = run({"handoff"});
    options.session = Session::Controlling;
    options.folder = folder.path();
    options.environment = {"PTY_HELPER_SLOW_START=1"};
    PtyChild child(options);
    ASSERT_TRUE(child.readUntil("LISTING")) << child.output();
    // Sent once the exec is done, while the next program is on its way.
    const auto deadline = Clock::now() + 10s;
    auto isTheNextProgram = [&] {
        std::ifstream in("/proc/" + std::to_string(child.pid()) + "/cmdline");
        const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string name = line.substr(0, line.find('\0'));
        return name.size() >= 11 && name.compare(name.size() - 11, 11, "TELVXFR.CCT") == 0;
    };
    while (!isTheNextProgram() && Clock::now() < deadline) ::usleep(1000);
    child.send("\x03");
    const std::optional<int> status = child.waitStatus(10s);
    ASSERT_TRUE(status.has_value()) << "still running after Ctrl+C";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "status " << *status;
    EXPECT_NE(child.output().find("NEXT argc=1 echo=0 icanon=0"), std::string::npos) << child.output();
    EXPECT_TRUE(sameModes(child.modes(), child.modesBefore()));
}

}  // namespace

#endif  // TELV_PTY_HELPER

namespace {

int noLocaleByte(char32_t) { return -1; }
int latin1Byte(char32_t glyph) { return glyph < 256 ? static_cast<int>(glyph) : -1; }

bool isControl(unsigned char c) { return c < 32 || c == 127 || (c >= 0x80 && c < 0xA0); }

TEST(PosixTerminalOutput, WithoutUtf8EachGlyphIsOneCharacterOfTheLocaleOrAnAsciiStandIn) {
    const std::array<char, 256> ascii = singleByteGlyphs(noLocaleByte);  // LANG=C
    const std::array<char, 256> latin1 = singleByteGlyphs(latin1Byte);   // a Latin-1 locale
    auto at = [](const std::array<char, 256>& glyphs, unsigned char b) {
        return static_cast<unsigned char>(glyphs[b]);
    };
    // The boxes, the arrow and the square of the screens, which no
    // single-byte locale has; and control codes' glyphs.
    const std::pair<unsigned char, char> standIns[] = {
        {0xC9, '+'}, {0xCD, '-'}, {0xBB, '+'}, {0xBA, '|'}, {0xC8, '+'}, {0xBC, '+'}, {0x10, '>'},
        {0xFE, '#'}, {0xC4, '-'}, {0xB3, '|'}, {0xDB, '#'}, {0, ' '},    {27, '<'},   {127, '^'},
    };
    for (const auto& [byte, standIn] : standIns) {
        EXPECT_EQ(ascii[byte], standIn) << "byte " << int(byte);
        EXPECT_EQ(latin1[byte], standIn) << "byte " << int(byte);
    }
    // Letters and signs: the locale's own where it has them, else without
    // their accents. Shown raw, 0x90 would open a device control string and
    // 0x9B a control sequence.
    const std::tuple<unsigned char, char, unsigned char> letters[] = {
        {0x82, 'e', 0xE9}, {0x90, 'E', 0xC9}, {0x9B, 'c', 0xA2},
        {0x81, 'u', 0xFC}, {0xE1, 'B', 0xDF}, {0xF8, 'o', 0xB0},
    };
    for (const auto& [byte, standIn, own] : letters) {
        EXPECT_EQ(ascii[byte], standIn) << "byte " << int(byte);
        EXPECT_EQ(at(latin1, byte), own) << "byte " << int(byte);
    }
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        EXPECT_TRUE(at(ascii, byte) >= 32 && at(ascii, byte) < 127) << "byte " << b;
        EXPECT_FALSE(isControl(at(latin1, byte))) << "byte " << b;
        if (b >= 32 && b < 127) {
            EXPECT_EQ(at(ascii, byte), byte);
        }
    }
}

TEST(PosixTerminalOutput, PaletteNumbersBecomeAnsiColoursOnBlack) {
    EXPECT_EQ(colourSequence(2), "\x1b[0;32;40m");
    EXPECT_EQ(colourSequence(4), "\x1b[0;31;40m");
    EXPECT_EQ(colourSequence(7), "\x1b[0;37;40m");
    EXPECT_EQ(colourSequence(14), "\x1b[0;93;40m");
    EXPECT_EQ(colourSequence(1), "\x1b[0;34;40m");
    EXPECT_EQ(colourSequence(6), "\x1b[0;33;40m");
    EXPECT_EQ(colourSequence(9), "\x1b[0;94;40m");
}

}  // namespace

#endif  // !_WIN32
