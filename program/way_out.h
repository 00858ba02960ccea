// How a program run ends. Program logic never ends the process or starts
// another program itself: its stages return an Outcome, which the program's
// thin main carries out through the platform layer (and a test just reads).
#pragma once

inline constexpr const char* kSelectorProgram = "TELVORA.EXE";
inline constexpr const char* kTransferProgram = "TELVXFR.CCT";

enum class Next {
    End,            // end the program with `status`
    StartSelector,  // the selector in place of this program
    StartTransfer,  // the transfer program in place of this program
};

struct Outcome {
    Next next = Next::End;
    int status = 0;

    static Outcome end(int status = 0) { return {Next::End, status}; }
    static Outcome startSelector() { return {Next::StartSelector, 0}; }
    static Outcome startTransfer() { return {Next::StartTransfer, 0}; }
    bool operator==(const Outcome&) const = default;
};
