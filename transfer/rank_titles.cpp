/*
 * Turns a side text and a numeric rank into a title by choosing one of three parallel tables and
 * indexing it with the rank itself. Rank 3, for example, gives Hauptman, Flight Lieutenant or
 * Captain. Side texts must match exactly, case included.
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

std::string rankTitle(const std::string& sideLabel, std::uint8_t rankValue) {
    const std::array<const char*, 7>* titles = nullptr;
    if (sideLabel == "Axis") titles = &kAxis;
    else if (sideLabel == "Allied/British") titles = &kBritish;
    else if (sideLabel == "Allied/American") titles = &kAmerican;
    // The null test has to come first, as size() is read through the pointer. Ranks 0 to 6 have
    // titles.
    if (titles == nullptr || rankValue >= titles->size()) return "";
    return (*titles)[rankValue];
}
