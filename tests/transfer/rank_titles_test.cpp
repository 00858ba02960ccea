// Rank titles by air force and rank value.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rank_titles.h"

namespace {

// Ranks 0 to 6 index seven titles per side, so a title's position in each list is its rank value.
// "Major" stands at rank 4 for both Axis and American, so the side has to be part of the lookup.
TEST(RankTitle, EveryTitleOfTheThreeAirForces) {
    const std::vector<std::string> axis = {"Stabsfeldwebel", "Leutnant",       "Oberleutnant", "Hauptman",
                                           "Major",          "Oberstleutnant", "Oberst"};
    const std::vector<std::string> british = {"Warrant Officer",   "Pilot Officer",   "Flying Officer",
                                              "Flight Lieutenant", "Squadron Leader", "Wing Commander",
                                              "Group Captain"};
    const std::vector<std::string> american = {"Flight Officer", "Second Lieutenant",  "First Lieutenant", "Captain",
                                               "Major",          "Lieutenant Colonel", "Colonel"};
    for (std::uint8_t rank = 0; rank < 7; ++rank) {
        // The cast to int prints a failing rank as a number; a std::uint8_t would stream as a
        // character.
        EXPECT_EQ(rankTitle(Side::Axis, rank), axis[rank]) << int(rank);
        EXPECT_EQ(rankTitle(Side::British, rank), british[rank]) << int(rank);
        EXPECT_EQ(rankTitle(Side::American, rank), american[rank]) << int(rank);
    }
}

TEST(RankTitle, NoTitleOutsideTheTable) {
    // A side byte outside the table is an unknown side: no title at any rank.
    struct Case {
        std::uint8_t sideByte;
        int rank;
    };
    // Rank 7 is the first past the last title. Side bytes 3 and 255 are paired with ranks that
    // have titles on sides 0 to 2, so there the empty result can only come from the side.
    const std::vector<Case> cases = {{0, 7}, {1, 9}, {2, 255}, {3, 0}, {3, 6}, {255, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(rankTitle(sideOf(c.sideByte), static_cast<std::uint8_t>(c.rank)), "")
            << int(c.sideByte) << " " << c.rank;
    }
}

}  // namespace
