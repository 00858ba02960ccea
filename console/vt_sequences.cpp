/*
 * Builds terminal sequences as strings, writing nothing itself.
 */
#include "vt_sequences.h"

namespace vt {

std::string eraseCell(int column, bool previousRow) {
    const std::string to = "\x1b[" + std::to_string(column + 1) + "G";
    // The space advances the cursor; the second `to` returns it.
    return (previousRow ? "\x1b[A" : "") + to + " " + to;
}

}  // namespace vt

// The mask wraps 17 to 1.
std::string colourSequence(int colour) { return vt::kColourSequences[colour & 15]; }
