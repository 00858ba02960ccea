// The code tables that turn stored bytes into the words shown on the screen.
// A code outside its table gives the empty text, never an error.
#pragma once

#include <cstdint>
#include <string>

// The side a career is flown for, from its stored byte: what the program
// decides by; its text is for the screen.
enum class Side { Axis, British, American, Unknown };
Side sideOf(std::uint8_t code);
std::string sideText(Side side);  // "Axis", "Allied/British", "Allied/American"; "" when unknown
std::string sideText(std::uint8_t code);
std::string yearText(std::uint8_t code);        // "1937" .. "1950"
std::string shortYearText(std::uint8_t code);   // "37" .. "50"
std::string monthText(std::uint8_t code);       // "January" .. "December"
std::string shortMonthText(std::uint8_t code);  // "01" .. "12"
