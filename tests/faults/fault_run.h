// Driving the built transfer program through the whole run of
// fault_careers: where each question's answer starts in the keys, and
// typing the answers up to a question and waiting there.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "fault_careers.h"

namespace faults {

// TELVXFR.CCT started on its own in `folder`, under a pty or with pipes.
Launch transferLaunch(const std::filesystem::path& folder, bool pty = true);

// Where the answer of question `question` starts in wholeRunKeys().
std::size_t keysBefore(std::size_t question);

// Types (ahead, in one burst) the answers of questions [from, to) and waits
// until the program shows question `to` and waits for its answer.
::testing::AssertionResult answerUpTo(ChildProcess& child, std::size_t to, std::size_t from = 0);

// The system call every write of a file the programs make is made with (a
// positioned write), for strace to slow or falsify.
inline const std::string kWriteCall = "pwrite64";

std::string signalName(int sig);

}  // namespace faults
