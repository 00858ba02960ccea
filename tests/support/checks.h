// Small checks and texts that tests of every layer share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Whether two files' bytes are the same; when not, the sizes, or how many
// bytes differ and the first few of them by offset.
::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& expected,
                                     const std::vector<std::uint8_t>& actual);

// `s` written `n` times.
std::string repeat(std::string_view s, int n);

// The pieces of `text` between the `separator`s; a last piece that is
// empty (the text ends with the separator) is no piece.
std::vector<std::string> piecesOf(std::string_view text, char separator);
