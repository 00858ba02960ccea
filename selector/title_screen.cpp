// The selector's entry: the title and help box, and the wait for S or Q.
#include <string>
#include <string_view>

#include "selector.h"

namespace {

// Code page 437 box characters.
constexpr std::string_view kVertical = "\xBA";
constexpr std::string_view kHorizontal = "\xCD";
constexpr std::string_view kTopLeft = "\xC9";
constexpr std::string_view kTopRight = "\xBB";
constexpr std::string_view kBottomLeft = "\xC8";
constexpr std::string_view kBottomRight = "\xBC";

constexpr int kBoxInside = kScreenColumns - 2;

std::string repeated(std::string_view piece, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += piece;
    return s;
}

// A box row: the frame around `inside`, filled with blanks to the full width.
std::string boxRow(std::string_view inside) {
    std::string s(kVertical);
    s += inside;
    s.resize(1 + kBoxInside, ' ');
    s += kVertical;
    return s;
}

// The simulator's name in large letters, with a small spaced subtitle.
constexpr std::string_view kBanner[] = {
    R"(           ______   __   __   __    __)",
    R"(           \--- /   \ \ / /   ! \   ! !)",
    R"(             / /     \ V /    !  \  ! !      p i l o t   r e c o r d)",
    R"(            / /___    ! !     ! ! \ ! !      r e l a y   s e r v i c e)",
};

constexpr std::string_view kHelp[] = {
    " This utility copies your score (kills/missions, logbook data, rank, points   ",
    " and medals) from a career you completed to another one you are starting.     ",
    " It may also transfer some active pilots from the last career to the new one. ",
    "",
    " The utility must be copied and run in the savedata subfolder of your ZYN     ",
    " directory (the savedata subfolder contains the career files as Career??.sve  ",
    " where ?? is the # of the career).                                            ",
    "",
    " As a precaution, the program will automatically create a backup copy of the  ",
    " Career??.sve file to be modified as Backup??.sve                             ",
    "",
};

}  // namespace

Outcome runSelector(Console& console) {
    SelectorRun run{console, SelectorState{}};
    showTitleScreen(run);
    if (!waitForStartKey(run)) return Outcome::end(0);
    return scanCareers(run);
}

// The box takes rows 0 to 22 and the cursor waits on row 23: all of
// kNeededRows.
void showTitleScreen(SelectorRun& run) {
    Console& con = run.console;
    con.clearScreen();
    con.setColour(colour::kWhite);
    con.printLine("");

    con.printLine(std::string(kTopLeft) + repeated(kHorizontal, kBoxInside) + std::string(kTopRight));
    for (const std::string_view banner : kBanner) con.printLine(boxRow(banner));
    con.printLine(boxRow(""));
    const std::string stars = boxRow(repeated("*", kBoxInside));
    con.printLine(stars);

    con.printText(std::string(kVertical) + "**************    ");
    con.printText("TELVORAPILOTRELAY v1.1a  -  ");
    con.setColour(colour::kRed);
    con.printText("BRELUN Edition    ");
    con.setColour(colour::kWhite);
    // The four parts fill the row: the cursor waits at its end and the next
    // row starts where it would after any full row.
    con.printText("**************" + std::string(kVertical));

    con.printLine(stars);
    con.printLine(boxRow(""));
    for (const std::string_view help : kHelp) con.printLine(boxRow(help));
}

bool waitForStartKey(SelectorRun& run) {
    // The box's last row asks: its frame stays white around the question.
    // Built up in place: gcc 12 at -O3 warns falsely (-Wrestrict) on the
    // concatenation of a literal and a temporary here.
    std::string tail(1, ' ');
    tail += repeated(kHorizontal, 13);
    tail += kBottomRight;
    const Question startOrQuit = Question()
                                     .plain(std::string(kBottomLeft) + repeated(kHorizontal, 34))
                                     .say(" Press")
                                     .key(" S")
                                     .say(" to start or")
                                     .key(" Q")
                                     .say(" to quit")
                                     .plain(tail)
                                     .endRow();
    if (run.console.ask(startOrQuit, "SQ") == 'S') return true;
    run.console.clearScreen();
    return false;
}
