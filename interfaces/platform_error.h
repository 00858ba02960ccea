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
// question waited for it: the program ends.
class InputEnded : public std::runtime_error {
public:
    InputEnded() : std::runtime_error("end of input") {}
};
