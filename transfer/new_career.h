// The new career of a transfer, from the moment the pair is chosen to the
// run's last write: the one file its name stood for then, held against a
// second run; its bytes as found; every write to it as one write step; and
// whether what was written is on disk yet.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "career_file.h"

class NewCareer {
public:
    // Looks the name up, once (a name two files answer to fails with both
    // names), and locks the file found until the run ends: a second run on
    // it fails (PlatformError) at once.
    void take(const std::string& name);
    bool taken() const { return file_.has_value(); }
    // The file as found: its bytes, its names, which file it is.
    const CareerFile& file() const { return *file_; }

    // One write step: with the signals held (WriteStep), the file opened
    // afresh for writing and checked to be the one found, `writes` made on
    // it (each read back), and closed. All of the step's writes, or none,
    // are made before a signal takes effect.
    void write(const std::function<void(CareerFile&)>& writes);
    // The run's last write step: as write(), then flushed through the same
    // opening, after the step, so that Ctrl+C need not wait for the disk.
    void writeLast(const std::function<void(CareerFile&)>& writes);
    // Every write made is on disk afterwards: the final flush, before the
    // run says it is done. Nothing to do when nothing is left unflushed.
    void flush();

    // A write step has opened it for writing: from then on it may differ
    // from its backup, and a failure must say so.
    bool changed() const { return state_ != State::AsFound; }

private:
    CareerFile openForStep();

    enum class State {
        AsFound,       // no write step has opened it
        NotOnDiskYet,  // written since it was last flushed
        OnDisk,        // every write flushed
    };
    std::optional<CareerFile> file_;
    State state_ = State::AsFound;
};
