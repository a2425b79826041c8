/*
 * Runs one table of ROM hashes and switch positions through `followerPresentation` and
 * `drawsNativePokemonFollower` and compares both answers with the expected ones. The hashes are
 * asked of the region descriptions, not written out here.
 */
#include "QuorHost/player/follower/FollowerPresentation.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

using prylservices::ServiceGameRegion;

TEST(FollowerPresentation, NativeFollowerGamesOverrideTheSwitchAndOthersFollowIt)
{
    const std::string radicalRed = ServiceGameRegion(ServiceGameRegion::kantoRadical).romSHA1();
    const std::string redux = ServiceGameRegion(ServiceGameRegion::johtoRedux).romSHA1();
    const std::string fireRed = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
    struct Case {
        std::optional<std::string> romID;
        bool followSwitch;
        bool native;
        FollowerPresentation expected;
    };
    // The two native games give the same result in both switch positions: redux is { false, true }
    // on and off. FireRed and an empty slot copy the switch into both flags, so off gives { false,
    // false }.
    const std::vector<Case> cases {
        { std::nullopt, true, false, { true, true } },
        { std::nullopt, false, false, { false, false } },
        { fireRed, true, false, { true, true } },
        { fireRed, false, false, { false, false } },
        { radicalRed, false, true, { true, true } },
        { radicalRed, true, true, { true, true } },
        { redux, true, true, { false, true } },
        { redux, false, true, { false, true } },
    };
    for (const Case& test : cases) {
        const std::string name = test.romID.value_or("no cartridge") + (test.followSwitch ? " on" : " off");
        EXPECT_EQ(followerPresentation(test.romID, test.followSwitch), test.expected) << name;
        EXPECT_EQ(drawsNativePokemonFollower(test.romID), test.native) << name;
    }
}

} // namespace
} // namespace quorhost
