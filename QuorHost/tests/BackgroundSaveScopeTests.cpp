// The time a save may still run after the window went inactive.

#include "QuorHost/player/save/BackgroundSaveScope.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

TEST(BackgroundSaveScope, PermitsOnlyTheSameLoadLifecycleAndCredentialBeforeItsDeadline)
{
    // Kept in a variable because the permitted rows must pass the very identifier the scope holds;
    // a second createUuid gives a different one, which the row for another load relies on.
    const QUuid cartridge = QUuid::createUuid();
    // Taken at uptime 100 for 20 seconds.
    const BackgroundSaveScope scope { QUuid::createUuid(), cartridge, 7, 3, 120.0 };
    struct Case {
        const char* name;
        std::optional<QUuid> owned;
        std::uint64_t lifecycle;
        std::uint64_t credential;
        double now;
        bool permits;
    };
    // The deadline itself is excluded: 119.999 is permitted, 120.0 is not. The rows with a changed
    // cartridge, lifecycle or credential all ask at 101.0, well before 120.0, so time can't be the
    // cause of their refusal.
    for (const Case& test : {
             Case { "just taken", cartridge, 7, 3, 100.0, true },
             Case { "a moment before the deadline", cartridge, 7, 3, 119.999, true },
             Case { "at the deadline", cartridge, 7, 3, 120.0, false },
             Case { "after the deadline", cartridge, 7, 3, 130.0, false },
             Case { "another cartridge load", QUuid::createUuid(), 7, 3, 101.0, false },
             Case { "no cartridge", std::nullopt, 7, 3, 101.0, false },
             Case { "a newer lifecycle", cartridge, 8, 3, 101.0, false },
             Case { "a changed credential", cartridge, 7, 4, 101.0, false },
         }) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(scope.permits(test.owned, test.lifecycle, test.credential, test.now), test.permits);
    }
}

} // namespace
} // namespace quorhost::testing
