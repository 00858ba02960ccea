// The colours of the 16-colour text palette the screens use, each with its
// role.
#pragma once

namespace colour {
inline constexpr int kGreen = 2;    // what the player is asked or told to do
inline constexpr int kRed = 4;      // the add-on campaign
inline constexpr int kWhite = 7;    // ordinary text
inline constexpr int kYellow = 14;  // the keys that answer a question
}  // namespace colour
