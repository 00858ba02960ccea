// A fresh temporary folder made the current folder for one test, as the
// programs work on the current folder; the old one is restored afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "career_builder.h"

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
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};
