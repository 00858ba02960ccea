// How a program run ends. Program logic never ends the process or starts
// another program itself: its stages return an Outcome, which programMain
// carries out through the platform's hooks (and a test just reads).
#pragma once

#include <optional>
#include <string>
#include <utility>

inline constexpr const char* kSelectorProgram = "TELVORA.EXE";
inline constexpr const char* kTransferProgram = "TELVXFR.CCT";

// What follows the run.
enum class AfterRun {
    End,            // end the program with `status`
    StartSelector,  // the selector in place of this program
    StartTransfer,  // the transfer program in place of this program
};

struct Outcome {
    AfterRun next = AfterRun::End;
    int status = 0;
    // The next program's name as a listing of the current folder that the
    // run made anyway gives it, "" when it is not there; nothing when the
    // run listed no folder, and the platform looks for itself. The folder
    // is listed once a program, whoever looks in it.
    std::optional<std::string> program_listed;

    static Outcome end(int status = 0) { return {AfterRun::End, status, std::nullopt}; }
    static Outcome startSelector() { return {AfterRun::StartSelector, 0, std::nullopt}; }
    static Outcome startTransfer(std::optional<std::string> listed = std::nullopt) {
        return {AfterRun::StartTransfer, 0, std::move(listed)};
    }
    // The same way out; where the next program was found is the platform's
    // concern.
    bool operator==(const Outcome& other) const { return next == other.next && status == other.status; }
};
