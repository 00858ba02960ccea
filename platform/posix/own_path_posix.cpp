#include "own_path_posix.h"

#include "linux_fast_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__FreeBSD__)
#include <sys/types.h>
#include <sys/sysctl.h>
#endif

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path with its links and dot entries resolved; empty when that cannot
// be done.
std::string realPath(const char* path) {
    char* real = ::realpath(path, nullptr);
    if (real == nullptr) return {};
    std::string result(real);
    std::free(real);
    return result;
}

// Resolved where it can be, else as it is.
std::string resolved(const std::string& path) {
    const std::string real = realPath(path.c_str());
    return real.empty() ? path : real;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// `path` made absolute against `folder`; empty when it is relative and the
// folder is not known.
std::string absolute(const std::string& path, const std::string& folder) {
    if (!path.empty() && path[0] == '/') return path;
    if (folder.empty()) return {};
    return folder.back() == '/' ? folder + path : folder + "/" + path;
}

std::string defaultSearchPath() {
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/usr/bin:/bin";
    std::vector<char> value(size);
    ::confstr(_CS_PATH, value.data(), value.size());
    return std::string(value.data());
}

// What the system itself says; empty where it says nothing.
std::string pathFromSystem() {
#if TELV_LINUX_FAST_PATHS
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
#elif defined(__APPLE__)
    // The path the program was started by, which may be relative or pass
    // through links: resolved, as /proc would give it.
    std::vector<char> path(PATH_MAX);
    auto size = static_cast<std::uint32_t>(path.size());
    if (_NSGetExecutablePath(path.data(), &size) != 0) {
        path.resize(size);  // it said the size it needs
        if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    }
    return realPath(path.data());
#elif defined(__FreeBSD__)
    int query[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
    char path[PATH_MAX];
    std::size_t size = sizeof path;
    if (::sysctl(query, 4, path, &size, nullptr, 0) == 0 && size > 1) return std::string(path);
#endif
    return {};
}

}  // namespace

std::string programPathFromArgv0(const char* argv0, const char* searchPath, const std::string& currentFolder) {
    if (argv0 == nullptr || argv0[0] == '\0') return {};
    const std::string name(argv0);
    if (name.find('/') != std::string::npos) {
        const std::string path = absolute(name, currentFolder);
        return path.empty() ? path : resolved(path);
    }
    const std::string entries = searchPath != nullptr ? std::string(searchPath) : defaultSearchPath();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(entries.find(':', start), entries.size());
        const std::string entry = entries.substr(start, end - start);
        const std::string folder = absolute(entry.empty() ? std::string(".") : entry, currentFolder);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (isExecutableFile(candidate)) return resolved(candidate);
        }
        if (end == entries.size()) return {};
        start = end + 1;
    }
}

std::string ownProgramFolder(const char* argv0) {
    const std::string fromSystem = pathFromSystem();
    if (!fromSystem.empty()) return folderOf(fromSystem);
    return folderOf(programPathFromArgv0(argv0, std::getenv("PATH"), currentFolderPath()));
}

std::string currentFolderPath() {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return {};
    std::string folder(cwd);
    std::free(cwd);
    return folder;
}
