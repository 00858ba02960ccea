// The writes of one step (the signature's four writes, one pilot, one
// logbook operation) are never torn by a signal: while a WriteStep lives,
// Ctrl+C, a hang-up, Ctrl+Z and every other signal that can wait are held
// back, and take effect (the terminal restored, the program ended or
// stopped) once the step's last write is done.
#pragma once

// How the system holds a step's signals back. The platform's guard is put
// in place when a program starts (programMain); before that, and in a test
// that puts none, a step holds nothing back.
struct WriteStepGuard {
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};

inline WriteStepGuard& writeStepGuardInPlace() {
    static WriteStepGuard guard;
    return guard;
}

class WriteStep {
public:
    // The step ends through the guard it began with, even if another is
    // put in place meanwhile.
    WriteStep() : guard_(writeStepGuardInPlace()) {
        if (guard_.begin != nullptr) guard_.begin();
    }
    ~WriteStep() {
        if (guard_.end != nullptr) guard_.end();
    }
    WriteStep(const WriteStep&) = delete;
    WriteStep& operator=(const WriteStep&) = delete;

private:
    const WriteStepGuard guard_;
};
