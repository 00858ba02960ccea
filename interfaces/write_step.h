// The writes of one step (the signature's four writes, one pilot, one
// logbook operation) are never torn by a signal: while a WriteStep lives,
// Ctrl+C, a hang-up, Ctrl+Z and every other signal that can wait are held
// back, and take effect (the terminal restored, the program ended or
// stopped) once the step's last write is done.
#pragma once

class WriteStep {
public:
    WriteStep();
    ~WriteStep();
    WriteStep(const WriteStep&) = delete;
    WriteStep& operator=(const WriteStep&) = delete;
};
