// A file access for tests that passes every call on to the system's and
// keeps one line per call ("open Career02.sve write", "write Career02.sve",
// "flush Backup02.tmp", "lock Career02.sve", "lock-shared Career00.sve",
// "owner-mode Backup02.tmp", "rename Backup02.tmp Backup02.sve",
// "flush folder", "list folder"),
// so the order of a run's calls can be checked on every platform; a chosen
// call can be made to fail instead, with the reason a system would give.
// A test hands it to what it runs, alone or as a Disk (disk()).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disk.h"
#include "file_access.h"

class RecordingFileAccess final : public files::FileAccess {
public:
    RecordingFileAccess();
    ~RecordingFileAccess() override;
    RecordingFileAccess(const RecordingFileAccess&) = delete;
    RecordingFileAccess& operator=(const RecordingFileAccess&) = delete;

    // This file access with the system's write-step guard, for a run.
    Disk disk();

    // Every call so far, in order.
    const std::vector<std::string>& calls() const { return calls_; }
    // The calls that start with `prefix`.
    std::vector<std::string> callsStartingWith(const std::string& prefix) const;
    // The position of the first call equal to `call` at or after `from`;
    // calls().size() when there is none.
    std::size_t find(const std::string& call, std::size_t from = 0) const;
    // The position of the last call equal to `call`; calls().size() when none.
    std::size_t findLast(const std::string& call) const;

    // The `nth` call equal to `call` (1: the first; 0: every one) fails, is
    // not passed on, and reports `fault` with `reason`.
    void failOn(const std::string& call, int nth = 1, const std::string& reason = "Input/output error",
                files::Fault fault = files::Fault::Other);

    files::Status open(const std::string& name, files::Role role, std::unique_ptr<files::OpenFile>& file) override;
    files::Entry entryAt(const std::string& name) override;
    files::Status rename(const std::string& from, const std::string& to) override;
    files::Status renameNoReplace(const std::string& from, const std::string& to) override;
    files::Status remove(const std::string& name) override;
    files::Status flushFolder() override;
    files::Status listFolder(std::vector<std::string>& names) override;
    bool mayGiveOwnerOf(const files::Info& of) override { return system_->mayGiveOwnerOf(of); }

    // The bytes read so far from the file of that name, over all its openings.
    std::size_t bytesRead(const std::string& name) const {
        const auto it = bytesRead_.find(name);
        return it == bytesRead_.end() ? 0 : it->second;
    }

    // Called with each call as it is recorded, before it is carried out.
    std::function<void(const std::string& call)> onCall;

    // Records `call`; false, with the failure, when it is one chosen to fail.
    bool record(const std::string& call, files::Status& failure);
    // Counts `count` bytes as read from the file `name`.
    void noteRead(const std::string& name, std::size_t count) { bytesRead_[name] += count; }

private:
    std::unique_ptr<files::FileAccess> system_;
    std::map<std::string, std::size_t> bytesRead_;
    std::vector<std::string> calls_;
    struct Failing {
        std::string call;
        int nth;
        files::Status status;
        int seen = 0;
    };
    std::vector<Failing> failing_;
};
