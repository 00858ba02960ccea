// The writes of one step (the commit of a career: a backup kept, the new
// bytes renamed into place, the folder flushed) are never torn by a signal:
// while a WriteStep lives, Ctrl+C, a hang-up, Ctrl+Z and every other signal
// that can wait are held back, and take effect (the terminal restored, the
// program ended or stopped) once the step's last write is done.
#pragma once

// How the system holds a step's signals back: the platform's, handed to the
// run with the file access (disk.h). One made empty, as a test may hand,
// holds nothing back.
struct WriteStepGuard {
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};

class WriteStep {
public:
    explicit WriteStep(const WriteStepGuard& guard) : guard_(guard) {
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
