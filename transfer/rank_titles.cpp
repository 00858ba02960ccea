/*
 * Turns a side and a rank byte into a title by indexing that side's seven-entry table, so the
 * order of the entries is the rank order and must not change.
 */
#include "rank_titles.h"

#include <array>

namespace {

constexpr std::array<const char*, 7> kAxis = {"Stabsfeldwebel", "Leutnant",       "Oberleutnant", "Hauptman",
                                              "Major",          "Oberstleutnant", "Oberst"};
constexpr std::array<const char*, 7> kBritish = {"Warrant Officer",   "Pilot Officer",   "Flying Officer",
                                                 "Flight Lieutenant", "Squadron Leader", "Wing Commander",
                                                 "Group Captain"};
constexpr std::array<const char*, 7> kAmerican = {"Flight Officer", "Second Lieutenant",  "First Lieutenant", "Captain",
                                                  "Major",          "Lieutenant Colonel", "Colonel"};

}  // namespace

std::string rankTitle(Side side, std::uint8_t rankValue) {
    const std::array<const char*, 7>* titles = nullptr;
    if (side == Side::Axis) titles = &kAxis;
    else if (side == Side::British) titles = &kBritish;
    else if (side == Side::American) titles = &kAmerican;
    // The null test comes first because the size is read through the pointer. Rank 6 gives the
    // last title, such as "Oberst"; 7 and above give the empty text.
    if (titles == nullptr || rankValue >= titles->size()) return "";
    return (*titles)[rankValue];
}
