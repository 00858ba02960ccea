/*
 * Compares byte buffers for test messages and does small text and byte jobs. The functions share
 * no state and do not call one another, so their order is free.
 */
#include "checks.h"

#include <algorithm>

::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& expected,
                                     const std::vector<std::uint8_t>& actual) {
    // The loop below indexes both buffers up to the expected size, so unequal sizes must end the
    // check here.
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
    }
    std::size_t differing = 0;
    std::string shown;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        // Differences are counted in full but listed up to eight: 20 wrong bytes give the count 20
        // and 8 offsets.
        if (++differing <= 8) {
            shown += "\n  offset " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
                     std::to_string(expected[i]);
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " bytes differ:" << shown;
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::vector<std::string> piecesOf(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == separator) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // "a,,b," gives "a", "" and "b": empty pieces inside the text are kept.
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::string firstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n') + 1)); }

void copyRun(std::vector<std::uint8_t>& to, std::size_t toAt, const std::vector<std::uint8_t>& from, std::size_t fromAt,
             std::size_t count) {
    // The caller must make both ranges fit, since copy_n does not grow `to`.
    std::copy_n(from.begin() + static_cast<long>(fromAt), count, to.begin() + static_cast<long>(toAt));
}
