#include "new_career.h"

#include "write_step.h"

void NewCareer::take(const std::string& name) {
    // Locked before a byte is read: a career another run is changing is
    // refused, never read half-changed.
    CareerFile career = CareerFile::openSole(name, [](CareerFile& opened) { opened.lock(); });
    file_ = std::move(career);
    state_ = State::AsFound;
}

CareerFile NewCareer::openForStep() {
    CareerFile career = file_->reopenForWriting();
    // Only a write that can reach the disk makes the backup worth naming.
    if (career.writable()) state_ = State::NotOnDiskYet;
    return career;
}

void NewCareer::write(const std::function<void(CareerFile&)>& writes) {
    WriteStep step;
    CareerFile career = openForStep();
    writes(career);
    career.close();
}

void NewCareer::writeLast(const std::function<void(CareerFile&)>& writes) {
    std::optional<CareerFile> career;
    {
        WriteStep step;
        career = openForStep();
        writes(*career);
    }
    career->flush();
    state_ = State::OnDisk;
    career->close();
}

void NewCareer::flush() {
    if (state_ != State::NotOnDiskYet) return;
    file_->flushThroughNewHandle();
    state_ = State::OnDisk;
}
