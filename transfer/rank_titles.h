#pragma once

#include <cstdint>
#include <string>

// The rank title of a pilot of rank `rankValue` in the air force of
// `sideLabel` ("Axis", "Allied/British", "Allied/American"); the empty text
// for any other side text or a rank without a title.
std::string rankTitle(const std::string& sideLabel, std::uint8_t rankValue);
