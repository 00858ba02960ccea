// The writes of one step (the signature's four writes, one pilot, one
// logbook operation) are never torn by Ctrl+C or a hang-up: while a
// WriteStep lives, such a signal is held back, and it takes effect (the
// terminal restored, the program ended) once the step's last write is done.
#pragma once

class WriteStep {
public:
    WriteStep();
    ~WriteStep();
    WriteStep(const WriteStep&) = delete;
    WriteStep& operator=(const WriteStep&) = delete;
};
