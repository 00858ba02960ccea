/*
 * Moves the whole process into a new folder and back, so folders alive together must end in
 * reverse order of creation. Reads and writes build their paths from path_, not from the current
 * folder. names() and lockFiles() divide one listing by isSlotLockFile().
 */
#include "test_folder.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

TestFolder::TestFolder() : previous_(fs::current_path()) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The process id separates test processes running at once, the counter the folders within one,
    // and the random number leftovers of an earlier process with the same id.
    path_ = fs::temp_directory_path() /
            ("telv-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
    fs::current_path(path_);
}

TestFolder::~TestFolder() {
    std::error_code ec;
    // Leaves the folder first, since Windows does not remove a process's current folder.
    fs::current_path(previous_, ec);
    // Read-only files and folders left by a test must not stop the cleanup.
    for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void TestFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    builder::writeFile(path_ / name, bytes);
}

void TestFolder::write(const std::string& name, const builder::Career& career) const {
    write(name, builder::build(career));
}

std::vector<std::uint8_t> TestFolder::read(const std::string& name) const { return builder::readFile(path_ / name); }

bool TestFolder::has(const std::string& name) const { return fs::exists(path_ / name); }

bool isSlotLockFile(const fs::path& path) {
    const std::string name = path.filename().string();
    std::error_code ec;
    // "Career01.lck" is 6 + 2 + 4 = 12 characters; the two in the middle are not checked, so
    // CareerXX.lck counts too. The length test comes first and keeps substr(8) in range. A
    // symbolic link or a file with content is no lock file.
    return name.size() == 12 && name.rfind("Career", 0) == 0 && name.substr(8) == ".lck" &&
           fs::is_regular_file(fs::symlink_status(path, ec)) && fs::file_size(path, ec) == 0;
}

std::vector<std::string> TestFolder::names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) {
        if (!isSlotLockFile(e.path())) out.push_back(e.path().filename().string());
    }
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> TestFolder::lockFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) {
        if (isSlotLockFile(e.path())) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}
