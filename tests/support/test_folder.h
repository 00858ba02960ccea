// A fresh temporary folder made the current folder for one test, as the
// programs work on the current folder; the old one is restored afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "career_builder.h"

// A slot's lock file as the programs leave it: CareerNN.lck, empty. The
// programs make one on a slot's first run and keep it; the folder's names
// leave it out, so that a check of a run's files sees the player's files.
bool isSlotLockFile(const std::filesystem::path& path);

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void write(const std::string& name, const builder::Career& career) const;
    std::vector<std::uint8_t> read(const std::string& name) const;
    bool has(const std::string& name) const;
    // The names in the folder, sorted, without the slots' lock files (see
    // isSlotLockFile); lockFiles() names those.
    std::vector<std::string> names() const;
    std::vector<std::string> lockFiles() const;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
