// How a program run ends. Program logic never ends the process or starts
// another program itself: its stages return an Outcome, which programMain
// carries out through the platform's hooks (and a test just reads).
#pragma once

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

    static Outcome end(int status = 0) { return {AfterRun::End, status}; }
    static Outcome startSelector() { return {AfterRun::StartSelector, 0}; }
    static Outcome startTransfer() { return {AfterRun::StartTransfer, 0}; }
    bool operator==(const Outcome&) const = default;
};
