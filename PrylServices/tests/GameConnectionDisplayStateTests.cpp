/*
 * Checks which connection badge results from five inputs, and the text shown for each badge. The
 * inputs are combined in a table whose rows often satisfy several rules at once, so the expected
 * badge shows which rule comes first.
 */
#include "PrylServices/GameConnectionDisplayState.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using Badge = GameConnectionDisplayState;
using Path = GameConnectionDisplayState::NetworkPath;
using Sync = GameConnectionDisplayState::SaveSynchronization;
using P = PresenceStatus;

// The first five fields stand in the order in which resolve() takes them.
struct BadgeCase {
    bool manualOffline;
    Path network;
    bool hasCredential;
    P presence;
    Sync sync;
    Badge::Case expected;
};

TEST(GameConnectionDisplayStateTests, TheFirstRuleThatAppliesDecides)
{
    // Pairs of rows fix the precedence. An unknown network with no credential gives checking, but
    // an available one with no credential gives offline. With a sync in progress, reconnecting
    // gives offline while stopped gives syncing. With a sync required, connecting stays connecting
    // and only connected gives saveSyncRequired.
    const BadgeCase cases[] = {
        { true, Path::available, true, P::connected, Sync::accepted, Badge::offline },
        { false, Path::unavailable, true, P::connected, Sync::accepted, Badge::offline },
        { false, Path::unknown, false, P::stopped, Sync::required, Badge::checking },
        { false, Path::available, false, P::connected, Sync::accepted, Badge::offline },
        { false, Path::available, true, P::reconnecting, Sync::inProgress, Badge::offline },
        { false, Path::available, true, P::credentialRejected, Sync::accepted, Badge::offline },
        { false, Path::available, true, P::stopped, Sync::inProgress, Badge::syncing },
        { false, Path::available, true, P::stopped, Sync::accepted, Badge::connecting },
        { false, Path::available, true, P::connecting, Sync::required, Badge::connecting },
        { false, Path::available, true, P::connected, Sync::accepted, Badge::online },
        { false, Path::available, true, P::connected, Sync::required, Badge::saveSyncRequired },
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& entry = cases[index];
        // A mismatch does not end the loop; the printed index is the row, counted from 0.
        EXPECT_EQ(Badge::resolve(
                      entry.manualOffline, entry.network, entry.hasCredential, entry.presence, entry.sync),
            Badge(entry.expected))
            << "case " << index;
    }
}

TEST(GameConnectionDisplayStateTests, Labels)
{
    const std::pair<Badge::Case, const char*> labels[]
        = { { Badge::checking, "CHECKING CONNECTION" }, { Badge::offline, "OFFLINE" },
              { Badge::connecting, "CONNECTING" }, { Badge::saveSyncRequired, "SAVE SYNC REQUIRED" },
              { Badge::syncing, "SYNCING" }, { Badge::online, "ONLINE" } };
    // Compares the characters, not the pointers, so case and spacing must match exactly.
    for (const auto& [value, label] : labels)
        EXPECT_STREQ(Badge(value).label(), label);
}

} // namespace
} // namespace prylservices
