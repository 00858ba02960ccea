// Permission bits do not bind root, and CI runs as root: a test of a
// read-only file runs its body in a child process that has given up root.
// On Windows the read-only attribute binds every user: the body runs as it
// is, once it is sure that the attribute binds here.
#pragma once

#include <functional>
#include <string>

// Runs `body` as an unprivileged user (in a forked child when running as
// root, directly otherwise) and returns its result; false with `why` set
// when that cannot be arranged (on Windows: when a read-only file can be
// written all the same, as under wine run as root). The current folder must be reachable by
// that user (TestFolder folders are).
bool runUnprivileged(const std::function<bool()>& body, std::string* why = nullptr);
