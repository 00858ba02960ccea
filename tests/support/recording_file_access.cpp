/*
 * Turns file operations into lines of text that a test can search, and puts chosen failures in the
 * place of real results. Opening a file wraps the system's file in an object that reports back to
 * the access that opened it, so folder calls and calls on open files share one list in the order
 * they were made. Nearly all of them go through record(), which adds the line first and then
 * decides whether the real call happens.
 */
#include "recording_file_access.h"

#include "system_disk.h"

namespace {

using files::Status;

// These words become part of the recorded line, so the expected strings in tests depend on them:
// ReadWrite on Career02.sve gives "open Career02.sve write".
const char* roleName(files::Role role) {
    switch (role) {
        case files::Role::Read: return "read";
        case files::Role::ReadWrite: return "write";
        case files::Role::CreateNew: return "create";
        case files::Role::Lock: return "lock-file";
    }
    return "?";
}

// Holds a reference to the access that opened it, so it must not outlive that access. The name
// stays the one used at opening: after a rename, its lines still carry the old name.
class RecordingFile final : public files::OpenFile {
public:
    RecordingFile(RecordingFileAccess& access, std::string name, std::unique_ptr<files::OpenFile> file)
        : access_(access), name_(std::move(name)), file_(std::move(file)) {}

    // Passed straight on: it leaves no line, so failOn cannot reach it.
    Status info(files::Info& info) override { return file_->info(info); }
    Status readAt(std::uint64_t offset, void* into, std::size_t count, std::size_t& got) override {
        Status failure;
        if (!access_.record("read " + name_, failure)) return failure;
        const Status s = file_->readAt(offset, into, count, got);
        // Counts the bytes actually got, not those asked for: a request for 100 that gets 40 adds
        // 40.
        access_.noteRead(name_, got);
        return s;
    }
    Status writeAt(std::uint64_t offset, const void* from, std::size_t count) override {
        Status failure;
        if (!access_.record("write " + name_, failure)) return failure;
        return file_->writeAt(offset, from, count);
    }
    Status flush() override {
        Status failure;
        if (!access_.record("flush " + name_, failure)) return failure;
        return file_->flush();
    }
    Status lock() override {
        Status failure;
        if (!access_.record("lock " + name_, failure)) return failure;
        return file_->lock();
    }
    Status lockShared() override {
        Status failure;
        if (!access_.record("lock-shared " + name_, failure)) return failure;
        return file_->lockShared();
    }
    Status takeOwnerAndMode(const files::Info& of) override {
        Status failure;
        if (!access_.record("owner-mode " + name_, failure)) return failure;
        return file_->takeOwnerAndMode(of);
    }
    Status close() override {
        Status failure;
        if (!access_.record("close " + name_, failure)) {
            (void)file_->close();
            return failure;
        }
        return file_->close();
    }

private:
    RecordingFileAccess& access_;
    std::string name_;
    std::unique_ptr<files::OpenFile> file_;
};

}  // namespace

RecordingFileAccess::RecordingFileAccess() : system_(files::makeSystemFileAccess()) {}

RecordingFileAccess::~RecordingFileAccess() = default;

Disk RecordingFileAccess::disk() { return {*this, systemDisk().writeSteps()}; }

std::vector<std::string> RecordingFileAccess::callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : calls_) {
        // Matches at position 0 only. The prefix "lock" also finds "lock-shared" lines; "lock "
        // with its blank does not.
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
}

std::size_t RecordingFileAccess::find(const std::string& call, std::size_t from) const {
    for (std::size_t i = from; i < calls_.size(); ++i) {
        if (calls_[i] == call) return i;
    }
    return calls_.size();
}

std::size_t RecordingFileAccess::findLast(const std::string& call) const {
    // The index runs one ahead, so the unsigned counter stops at 0 instead of wrapping; an empty
    // list gives 0, which is its size.
    for (std::size_t i = calls_.size(); i > 0; --i) {
        if (calls_[i - 1] == call) return i - 1;
    }
    return calls_.size();
}

void RecordingFileAccess::failOn(const std::string& call, int nth, const std::string& reason, files::Fault fault) {
    // Counting starts here: equal calls made earlier do not count towards `nth`.
    failing_.push_back({call, nth, {fault, reason}});
}

bool RecordingFileAccess::record(const std::string& call, Status& failure) {
    calls_.push_back(call);
    // Runs before the failures are looked at, so the callback can still call failOn for this very
    // call.
    if (onCall) onCall(call);
    for (Failing& f : failing_) {
        if (f.call != call) continue;
        ++f.seen;
        // With nth 2, the first equal call passes, the second fails and the third passes again.
        if (f.nth == 0 || f.nth == f.seen) {
            failure = f.status;
            return false;
        }
    }
    return true;
}

Status RecordingFileAccess::open(const std::string& name, files::Role role, std::unique_ptr<files::OpenFile>& file) {
    Status failure;
    if (!record("open " + name + " " + roleName(role), failure)) return failure;
    std::unique_ptr<files::OpenFile> real;
    const Status s = system_->open(name, role, real);
    // `file` is set only on success; otherwise the caller's pointer stays as it was.
    if (s.ok()) file = std::make_unique<RecordingFile>(*this, name, std::move(real));
    return s;
}

files::Entry RecordingFileAccess::entryAt(const std::string& name) {
    Status ignored;
    // A look is recorded, but a failure chosen for it has no effect: the system's answer is
    // returned all the same.
    record("look " + name, ignored);
    return system_->entryAt(name);
}

Status RecordingFileAccess::rename(const std::string& from, const std::string& to) {
    Status failure;
    if (!record("rename " + from + " " + to, failure)) return failure;
    return system_->rename(from, to);
}

Status RecordingFileAccess::renameNoReplace(const std::string& from, const std::string& to) {
    Status failure;
    if (!record("rename-no-replace " + from + " " + to, failure)) return failure;
    return system_->renameNoReplace(from, to);
}

Status RecordingFileAccess::remove(const std::string& name) {
    Status failure;
    if (!record("remove " + name, failure)) return failure;
    return system_->remove(name);
}

Status RecordingFileAccess::flushFolder() {
    Status failure;
    // The prefix "flush " finds this line along with the flushes of single files, which shows
    // their order.
    if (!record("flush folder", failure)) return failure;
    return system_->flushFolder();
}

Status RecordingFileAccess::listFolder(std::vector<std::string>& names) {
    Status failure;
    if (!record("list folder", failure)) return failure;
    return system_->listFolder(names);
}
