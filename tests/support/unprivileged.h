// Permission bits do not bind root, and CI runs as root: a test of a
// read-only file runs its body in a child process that has given up root.
#pragma once

#include <functional>
#include <string>

// Runs `body` as an unprivileged user (in a forked child when running as
// root, directly otherwise) and returns its result; false with `why` set
// when that cannot be arranged. The current folder must be reachable by
// that user (TestFolder folders are).
bool runUnprivileged(const std::function<bool()>& body, std::string* why = nullptr);
