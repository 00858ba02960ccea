// A failure of the platform (a file that cannot be opened, a write refused)
// ends the program with a clear report; this carries the report to the one
// place that prints it and restores the terminal.
#pragma once

#include <stdexcept>
#include <string>

class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& report) : std::runtime_error(report) {}
};

// The player's input ended (the terminal closed, a pipe ran dry) while a
// question waited for it: the program ends, and says so on standard error.
// `after`: what the run leaves behind, when that needs saying.
class InputEnded : public std::runtime_error {
public:
    explicit InputEnded(const std::string& after = {})
        : std::runtime_error("no more input: ended before the question was answered" + after) {}
};

// What the program writes for the player could not be written (standard
// output closed, a pipe whose reader has gone, a full disk): nothing more
// can be shown, so the run ends at once, before it takes another key, and
// says so on standard error.
class OutputFailed : public std::runtime_error {
public:
    explicit OutputFailed(const std::string& reason, const std::string& after = {})
        : std::runtime_error("standard output could not be written: " + reason + after), reason_(reason) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};
