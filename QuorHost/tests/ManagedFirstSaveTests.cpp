// A new character's first save is taken only when the battery save is exactly the save the game made as
// its first: anything else would enrol a campaign on a save nobody proved.

#include "QuorHost/player/controlled/ManagedFirstSave.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quorhost::testing {
namespace {

using prylsavecoordinator::ControlledGameplayError;
using prylsavecoordinator::GameplayCase;

// Above zero, so that a row can subtract one and get an earlier load, here 6.
constexpr std::uint64_t loadGeneration = 7;

const std::string& rom()
{
    return prylruntime::GameSaveProfile::fireRed10().romSHA1();
}

// A flash image of the game's size.
std::vector<std::uint8_t> written(std::uint8_t fill)
{
    return std::vector<std::uint8_t>(131072, fill);
}

// Unchanged, this is a first save that must be taken: both parts have the same game, bytes and
// load, the completion has no earlier digest or lineage, and the battery was written at frame 401,
// one after the save at 400. Each row of the test changes one thing, so a refusal has a single
// cause.
struct Candidate {
    bool driverSawFirstSave = true;
    std::optional<prylruntime::CompletedGameSave> completion
        = prylruntime::CompletedGameSave { { rom(), written(1), 1, 0, "digest", 0 }, loadGeneration, 400,
              std::nullopt, std::nullopt };
    prylruntime::CompletedBatterySave battery {
        prylruntime::BatterySaveImage(rom(), written(1), std::nullopt), loadGeneration, 401, std::nullopt
    };
};

struct CaptureCase {
    const char* name;
    std::function<void(Candidate&)> change;
    bool taken;
};

TEST(ManagedFirstSave, TakesOnlyTheGamesOwnFirstSaveOfThisLoad)
{
    // The battery's frame may equal the save's but not precede it: 400 and 401 are taken, 399 is
    // refused.
    const std::vector<CaptureCase> cases {
        { "the game's first save", [](Candidate&) {}, true },
        { "the battery written in the frame the game saved",
            [](Candidate& c) { c.battery.frameSequence = c.completion->frameSequence; }, true },
        { "the introduction never reached its save", [](Candidate& c) { c.driverSawFirstSave = false; },
            false },
        { "no save completed in the game", [](Candidate& c) { c.completion.reset(); }, false },
        { "completed in an earlier load", [](Candidate& c) { c.completion->sessionGeneration -= 1; }, false },
        { "the battery of an earlier load", [](Candidate& c) { c.battery.sessionGeneration -= 1; }, false },
        { "another game's save", [](Candidate& c) { c.completion->image.romSHA1 = std::string(40, 'b'); },
            false },
        { "a second save", [](Candidate& c) { c.completion->image.generation = 2; }, false },
        { "made from an earlier save", [](Candidate& c) { c.completion->previousDigest = "earlier"; },
            false },
        { "of an earlier trainer", [](Candidate& c) { c.completion->previousLineage = 0xD4313039; }, false },
        { "a battery older than the save", [](Candidate& c) { c.battery.frameSequence = 399; }, false },
        { "other bytes than the game wrote",
            [](Candidate& c) {
                // The image has the same game and length, so only comparing the contents can tell
                // it apart.
                c.battery.image = prylruntime::BatterySaveImage(rom(), written(2), std::nullopt);
            },
            false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Candidate candidate;
        row.change(candidate);
        // Built from the same game and load as an unchanged Candidate, so any mismatch comes from
        // the row.
        ManagedFirstSave record({ QUuid::createUuid(), rom(), loadGeneration }, "profile-1",
            prylfeatures::GameManagedStartupDriver(rom(), loadGeneration, 100, "ASH", 0));
        // The observation stands for the driver having seen the first save. Its party is empty and
        // all zeros, yet such rows are taken, so it is the presence of the observation that counts
        // here.
        if (candidate.driverSawFirstSave)
            record.driver.firstSaveObservation = prylfeatures::GameAutoSaveObservation { .party
                = pryltrade::TradePartyImage(std::vector<std::uint8_t>(600, 0), 0) };
        record.completion = candidate.completion;
        if (row.taken) {
            EXPECT_NO_THROW(record.capture(candidate.battery));
            continue;
        }
        try {
            record.capture(candidate.battery);
            // Reached only if capture returns without throwing. An exception of another type is
            // not caught below and also fails the test.
            ADD_FAILURE() << "taken";
        } catch (const ControlledGameplayError& error) {
            // Each refusal gives the same error case, so the trace with the row's name is what
            // tells them apart.
            EXPECT_EQ(error.errorCase(), GameplayCase::invalidSaveProof);
        }
    }
}

} // namespace
} // namespace quorhost::testing
