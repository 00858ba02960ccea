// Driving the built transfer program through the whole run of
// fault_careers: where each question's answer starts in the keys, typing
// the answers up to a question and waiting there, and the strace options
// that slow or falsify the writes to the new career.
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

// The questions whose answer starts a write step, and the state the step
// leaves: the signature, the two wingmen, the logbook option.
struct StepQuestion {
    std::size_t question;
    State before;
    State after;
};
const std::vector<StepQuestion>& stepQuestions();

// The writes the whole run makes to the new career, in order, as lengths.
const std::vector<std::size_t>& newCareerWrites();
// How many of them the step that leaves `after` makes.
std::size_t writesInStep(State after);
// The new career after the first `writes` of those writes.
Bytes newCareerAfterWrites(std::size_t writes);

// The system call every write to a career or a backup is made with (a
// positioned write), for strace to slow or falsify.
inline const std::string kWriteCall = "pwrite64";

// strace options that confine tracing (and injection) to the new career's
// file in `folder`, followed by `extra`.
std::vector<std::string> straceOnNewCareer(const std::string& strace, const std::filesystem::path& folder,
                                           std::vector<std::string> extra);

// Waits until `path` no longer holds `bytes` (or the deadline passes);
// true when it changed.
bool waitUntilChanged(const std::filesystem::path& path, const Bytes& bytes, ChildProcess& child,
                      Ms deadline = Ms(8000));

std::string signalName(int sig);

}  // namespace faults
