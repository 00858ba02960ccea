// Small checks, texts and byte helpers that tests of several layers share.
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

// The first line of `text` with its end, or the whole text when it has none.
std::string firstLine(std::string_view text);

// `count` bytes of `from` from `fromAt` on copied over `to` from `toAt` on.
void copyRun(std::vector<std::uint8_t>& to, std::size_t toAt, const std::vector<std::uint8_t>& from, std::size_t fromAt,
             std::size_t count);
