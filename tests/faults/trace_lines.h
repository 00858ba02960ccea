// Reading a trace that `strace -f -y` wrote (the file behind every
// descriptor named in it): its lines, and the first or last one that says
// what a test looks for.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace faults {

inline std::vector<std::string> linesOfFile(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool has(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

// A call on a descriptor of `path`: "fsync(4</tmp/x/Career02.sve>)".
inline bool onFile(const std::string& line, const std::string& call, const std::filesystem::path& path) {
    return has(line, call + "(") && has(line, "<" + path.string() + ">");
}

// An opening of the file named `name` that gave a descriptor: openat, or
// open (which musl calls).
inline bool opens(const std::string& line, const std::string& name) {
    return (has(line, "openat(") || has(line, "open(")) && has(line, "\"" + name + "\"") && has(line, "= ") &&
           !has(line, "= -1");
}

// The descriptors of `path` (named `name` in the calls that open it) open
// before line `at`: each opening counted, each close of one taken off.
inline int openBefore(const std::vector<std::string>& lines, std::size_t at, const std::string& name,
                      const std::filesystem::path& path) {
    int open = 0;
    for (std::size_t i = 0; i < at && i < lines.size(); ++i) {
        if (opens(lines[i], name)) ++open;
        if (onFile(lines[i], "close", path)) --open;
    }
    return open;
}

// The first line at or after `from` that `matches`; lines.size() when none.
template <typename Match>
std::size_t first(const std::vector<std::string>& lines, Match matches, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (matches(lines[i])) return i;
    }
    return lines.size();
}

template <typename Match>
std::size_t last(const std::vector<std::string>& lines, Match matches) {
    for (std::size_t i = lines.size(); i > 0; --i) {
        if (matches(lines[i - 1])) return i - 1;
    }
    return lines.size();
}

}  // namespace faults
