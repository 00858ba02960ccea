#pragma once

#include <cstdint>
#include <string>

#include "codes.h"

// The rank title of a pilot of rank `rankValue` in the air force of
// `side`; the empty text for an unknown side or a rank without a title.
std::string rankTitle(Side side, std::uint8_t rankValue);
