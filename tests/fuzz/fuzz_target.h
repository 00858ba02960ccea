// What every fuzz target provides: the libFuzzer entry point and a small
// seed corpus written in code. The same sources build either into a
// libFuzzer binary (tools/fuzz.sh) or, in every ordinary build, into a
// replay program that runs the target over its seeds as a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The seed inputs of this target.
std::vector<std::string> fuzzSeeds();

// A broken invariant: say which and end the process the way a crash does,
// so libFuzzer keeps the input and the replay test fails.
[[noreturn]] inline void fuzzFailure(const std::string& what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition, what)                                             \
    do {                                                                        \
        if (!(condition)) fuzzFailure(std::string(#condition) + ": " + (what)); \
    } while (false)
