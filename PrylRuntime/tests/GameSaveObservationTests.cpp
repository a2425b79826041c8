/*
 * Drives a watch over game saves by handing it steps, functions that return a completed save,
 * nothing, or throw. The fixture builds one watch for generation 4 of the Emerald fixture and
 * keeps the permit it shares with that watch, so a test can revoke it from outside. A step's save
 * becomes the latest completion only if it fits the watch's generation and cartridge. The watch
 * can end through a foreign save, cancellation or revocation, and the tests tell these apart by
 * whether observe returns false or throws.
 */
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "SaveFixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace prylruntime;
using namespace savefixtures;

// The counter is written into the save bytes and comes back as image.generation, while the
// generation parameter is a separate number that must equal the watch's 4. The ROM hash is
// replaced only after validation, so a foreign completion still carries well-formed Emerald bytes.
CompletedGameSave completion(
    std::uint32_t counter, std::uint64_t generation = 4, const std::string& rom = emerald.romSHA1())
{
    ValidatedSaveImage image = emerald.validate(gameSave(emerald, counter, 1));
    image.romSHA1 = rom;
    return { image, generation, counter, std::nullopt, std::nullopt };
}

class GameSaveObservationTest : public testing::Test {
protected:
    // Must stay declared above the observation: members are initialised in declaration order, and
    // the observation's initialiser takes this pointer.
    std::shared_ptr<RAMMutationPermit> permit = std::make_shared<RAMMutationPermit>();
    GameSaveObservation observation { 4, emerald.romSHA1(), permit };
};

TEST_F(GameSaveObservationTest, KeepsTheNewestCompletion)
{
    EXPECT_TRUE(observation.observe([] { return completion(1); }));
    // A step with nothing to report still returns true and leaves the earlier completion in place.
    EXPECT_TRUE(observation.observe([] { return std::nullopt; }));
    EXPECT_EQ(observation.latestCompletion()->image.generation, 1u);
    EXPECT_TRUE(observation.observe([] { return completion(2); }));
    EXPECT_EQ(observation.latestCompletion()->image.generation, 2u);
    EXPECT_TRUE(observation.isActive());
}

TEST_F(GameSaveObservationTest, ACompletionOfAnotherCartridgeEndsTheWatch)
{
    // Both saves carry counter 2, newer than the accepted 1, so the counter cannot be why they are
    // refused. The first differs only in generation, 5 against 4, the second only in its ROM hash.
    const std::function<std::optional<CompletedGameSave>()> foreign[] = {
        [] { return completion(2, 5); },
        [] { return completion(2, 4, romA); },
    };
    for (const auto& body : foreign) {
        auto fresh = std::make_shared<RAMMutationPermit>();
        GameSaveObservation watch(4, emerald.romSHA1(), fresh);
        watch.observe([] { return completion(1); });
        EXPECT_FALSE(watch.observe(body));
        EXPECT_FALSE(watch.isActive());
        // Ending the watch also withdraws the good completion taken before the foreign one.
        EXPECT_EQ(watch.latestCompletion(), std::nullopt);
    }
}

TEST_F(GameSaveObservationTest, CancelledWatchesDoNotRunTheirStep)
{
    observation.observe([] { return completion(1); });
    observation.cancel();
    bool ran = false;
    // After cancel, observe answers false without throwing; after a revoked permit it throws
    // permitRevoked instead.
    EXPECT_FALSE(observation.observe([&] {
        ran = true;
        return std::optional<CompletedGameSave>();
    }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(observation.latestCompletion(), std::nullopt);
}

TEST_F(GameSaveObservationTest, ARevokedPermitEndsTheWatchWithoutCancellingIt)
{
    observation.observe([] { return completion(1); });
    permit->revoke();
    EXPECT_FALSE(observation.isActive());
    EXPECT_EQ(observation.latestCompletion(), std::nullopt);
    try {
        observation.observe([] { return completion(2); });
        // Reached only if observe returns normally, which would otherwise let the test pass
        // without checking the error.
        ADD_FAILURE();
    } catch (const RAMTransactionError& error) {
        EXPECT_EQ(error, RAMTransactionError(RAMTransactionError::Case::permitRevoked));
    }
}

TEST_F(GameSaveObservationTest, StepErrorsLeaveTheStateAndPassOn)
{
    observation.observe([] { return completion(1); });
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    EXPECT_THROW(observation.observe([]() -> std::optional<CompletedGameSave> {
        throw SaveError(SaveError::Case::wrongGame);
    }),
        SaveError);
    EXPECT_TRUE(observation.isActive());
    EXPECT_EQ(observation.latestCompletion()->image.generation, 1u);
}

TEST_F(GameSaveObservationTest, RevocationWaitsForTheRunningStep)
{
    std::atomic<bool> entered = false;
    std::atomic<bool> finished = false;
    std::thread emulator([&] {
        observation.observe([&] {
            entered = true;
            // Holds the step open long enough that a revoke which did not wait would return while
            // finished is still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return std::optional<CompletedGameSave>();
        });
    });
    // Revoking before the step has begun would make observe throw on the other thread, and an
    // exception leaving a std::thread ends the process.
    while (!entered)
        std::this_thread::yield();
    permit->revoke();
    EXPECT_TRUE(finished);
    emulator.join();
}

} // namespace
