// What the console needs of a screen and a keyboard. One backend talks to
// the real terminal of the platform; another is an in-memory 80x25 screen
// with scripted keys for the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct Key {
    enum class Kind {
        Char,        // an ordinary key: `code` is the byte typed (Enter and
                     // Backspace always as kEnter and kBackspace)
        Extended,    // a cursor, function or other extended key: `code` is its scan code
        EndOfInput,  // the keyboard is gone (closed terminal, empty pipe)
        Continued,   // no key: the program was stopped and has been continued,
                     // and what the screen showed may be gone
        Resized,     // no key: the window's size may have changed, so what
                     // the screen shows may be out of step
    };
    Kind kind = Kind::Char;
    unsigned char code = 0;

    static Key character(unsigned char c) { return {Kind::Char, c}; }
    static Key extended(unsigned char scan) { return {Kind::Extended, scan}; }
    static Key endOfInput() { return {Kind::EndOfInput, 0}; }
    static Key continued() { return {Kind::Continued, 0}; }
    static Key resized() { return {Kind::Resized, 0}; }
    bool operator==(const Key&) const = default;
};

// The codes of Enter and Backspace, whatever byte the keyboard sent for them
// (each backend makes them so through keyOfTypedByte, key_decoder.h).
inline constexpr unsigned char kEnter = 13;
inline constexpr unsigned char kBackspace = 8;

// Scan codes of the PC keyboard, as extended keys carry them.
namespace scan {
inline constexpr unsigned char kUnknown = 0;
inline constexpr unsigned char kF1 = 59;  // F1..F10 are 59..68
inline constexpr unsigned char kF11 = 133;
inline constexpr unsigned char kF12 = 134;
inline constexpr unsigned char kHome = 71;
inline constexpr unsigned char kUp = 72;
inline constexpr unsigned char kPageUp = 73;
inline constexpr unsigned char kLeft = 75;
inline constexpr unsigned char kRight = 77;
inline constexpr unsigned char kEnd = 79;
inline constexpr unsigned char kDown = 80;
inline constexpr unsigned char kPageDown = 81;
inline constexpr unsigned char kInsert = 82;
inline constexpr unsigned char kDelete = 83;
}  // namespace scan

struct WindowSize {
    int columns = 0;
    int rows = 0;
    bool operator==(const WindowSize&) const = default;
};

class Terminal {
public:
    virtual ~Terminal() = default;

    // Blanks the whole screen to black and puts the cursor at row 0, column 0.
    virtual void clear() = 0;
    // Foreground colour of the 16-colour text palette; background stays black.
    virtual void setColour(int colour) = 0;
    // Code page 437 bytes shown as glyphs at the cursor, never obeyed as
    // control codes. The console never passes a line end here, and splits its
    // output so that one call never runs past the end of a row.
    virtual void put(std::string_view cp437) = 0;
    // Ends the line. `rowWasFull`: the last output filled the row to column
    // 79, so the cursor must not move down a second row. The console also
    // ends a full row this way before more output follows on the next one:
    // a window wider than 80 columns does not wrap there by itself.
    virtual void endLine(bool rowWasFull) = 0;
    // Line editing: blanks the cell at `column` of the cursor's row (or of the
    // row above when `previousRow`) and leaves the cursor on it.
    virtual void eraseCell(int column, bool previousRow) = 0;
    // The next key. With `wait` the call blocks until one arrives (it never
    // spins); without, nothing means no key is waiting. EndOfInput repeats.
    // A blocking read may also return Continued, once per continuation (a
    // stray SIGCONT may give one more), and Resized whenever the window
    // changes (the one word of a change, which the console acts on).
    virtual std::optional<Key> readKey(bool wait) = 0;
    // Everything written so far is on the screen.
    virtual void flush() = 0;
    // Once the output could not be written (closed, a pipe whose reader is
    // gone, a full disk): the system's reason; nothing before. Nothing more
    // can reach the player then, and the console ends the run at once.
    virtual std::optional<std::string> outputFailure() const { return std::nullopt; }
    // False where the terminal cannot clear or move the cursor (TERM=dumb,
    // output that is no terminal): the screen is then lines, and what was
    // shown is said again below instead of painted again.
    virtual bool movesCursor() const { return true; }

    // The size of the window the screen is shown in, when both the keyboard
    // and the screen are a terminal that knows it; nothing otherwise.
    virtual std::optional<WindowSize> windowSize() { return std::nullopt; }
    // While on, a blocking readKey also looks at the window now and then
    // where the system may send no word of a change.
    virtual void watchWindowSize(bool /*on*/) {}
};

// NO_COLOR, given its value (null when it is not set): colour is sent
// unless it is set and not empty.
inline bool coloursWanted(const char* noColour) { return noColour == nullptr || noColour[0] == '\0'; }
