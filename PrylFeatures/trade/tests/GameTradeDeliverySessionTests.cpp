/*
 * Runs guarded trade deliveries against a live emulator session. SetUp starts the test cartridge
 * and writes the scripted idle game into its RAM, leaving the cartridge's own RAM alone. Each test
 * then feeds native frames to the trade session until it is ready, reserves input, revalidates the
 * reserved memory, builds a transaction from that same reading and applies it. The order matters:
 * the transaction guards bytes as they stood at that reading, so a change in between has to stop
 * it. The generation and ROM hash taken in SetUp tie every step to one loaded cartridge.
 */
#include "TradeGameFixture.hpp"

#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"
#include "VeskCore/tests/cartridge/TestCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace prylfeatures::tradetest {
namespace {

namespace cartridge = veskcore::testcartridge;
using prylruntime::EmulatorCartridgeIdentity;

// The stream buffer iterators copy raw bytes, so none is dropped as white space. A file that
// cannot be opened gives an empty vector, not an exception.
std::vector<std::uint8_t> testROM()
{
    std::ifstream file(cartridge::imagePath, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// FireRed's layout laid over the test cartridge's RAM: the game's frame counter is the copy the cartridge
// keeps after its on-board pattern, so the main callback falls on a pattern word that never changes.
GameProfile cartridgeProfile(const std::string& romSHA1)
{
    auto profile = GameProfile::fireRed();
    profile.sha1 = romSHA1;
    // Places base + 0x24 exactly on the counter the cartridge advances. It is set before the next
    // statement, which asks the same main for callback2().
    profile.main.base = cartridge::ewramFrameCounterAddress - 0x24;
    // A pattern word is taken to hold ewramPatternBase plus its index, hence the division by 4: a
    // callback word 8 bytes into the pattern is expected to read ewramPatternBase + 2.
    profile.main.overworldCB2
        = cartridge::ewramPatternBase + (profile.main.callback2() - cartridge::ewramPatternAddress) / 4;
    return profile;
}

// The RAM the cartridge runs on itself: its variables, its pattern and frame counter copy, its stack.
bool cartridgeOwns(std::uint32_t address)
{
    // All three ranges exclude their end. The + 4 takes in the whole counter word, and the last
    // range is the top 1 KiB of internal RAM.
    return (address >= cartridge::magicAddress && address < cartridge::magicAddress + 0x100)
        || (address >= cartridge::ewramPatternAddress && address < cartridge::ewramFrameCounterAddress + 4)
        || (address >= 0x03007C00 && address < 0x03008000);
}

// The writes that lay the scripted idle game over the running cartridge: every byte the script sets
// outside the cartridge's own RAM, expected as the cartridge holds it now.
std::vector<prylcore::RAMReplacement> idleGameWrites(
    const TradeGame& game, const prylcore::MemorySnapshot& running)
{
    const auto scripted = game.memory.snapshot();
    std::vector<prylcore::RAMReplacement> writes;
    // Splits a region into runs of consecutive non-zero bytes. With 0, 5, 6, 0, 7 it emits two
    // bytes at offset 1 and one byte at offset 4. A scripted zero is not written, so the
    // cartridge's own value stays there.
    const auto lay = [&](std::uint32_t base, std::int64_t size) {
        const auto bytes = scripted.readBytes(base, size);
        for (std::uint32_t offset = 0; offset < bytes.size();) {
            if (bytes[offset] == 0 || cartridgeOwns(base + offset)) {
                ++offset;
                continue;
            }
            auto end = offset;
            while (end < bytes.size() && bytes[end] != 0 && !cartridgeOwns(base + end))
                ++end;
            const std::vector<std::uint8_t> run(bytes.begin() + offset, bytes.begin() + end);
            // The expected bytes come from the running cartridge and the new bytes from the
            // script, both over the same length, so the write is refused if RAM has changed since
            // the snapshot.
            writes.emplace_back(base + offset, running.readBytes(base + offset, end - offset), run);
            offset = end;
        }
    };
    // The two calls cover the 256 KiB of external work RAM and the 32 KiB of internal work RAM.
    lay(0x02000000, 0x40000);
    lay(0x03000000, 0x8000);
    return writes;
}

// The test cartridge running in an emulator session, made to stand idle in the overworld as the trade
// session expects a game to.
class GameTradeDeliverySession : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::runTask(emulator->load(testROM(), std::nullopt));
        running = testsupport::runTask(emulator->cartridgeIdentity());
        live.emplace(running);

        testsupport::runTask(emulator->resume());
        // Before the first frame there is no sequence number, which counts as 0. Waiting for 2
        // gives the cartridge time to run before its RAM is read for the expected bytes.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return testsupport::runTask(emulator->cartridgeIdentity()).lastFrameSequence.value_or(0) >= 2;
        }));
        const auto reservation = reserve();
        const auto writes = idleGameWrites(live->scripted, reservedMemory(reservation));
        // Each transaction takes at most 16 runs, so 35 runs go as 16, 16 and 3. All expect bytes
        // from the one snapshot taken above; that works because runs never overlap, so an earlier
        // chunk cannot change what a later one expects.
        for (std::size_t first = 0; first < writes.size(); first += 16) {
            const std::vector chunk(writes.begin() + static_cast<std::ptrdiff_t>(first),
                writes.begin() + static_cast<std::ptrdiff_t>(std::min(first + 16, writes.size())));
            apply(chunk, reservation);
        }
        testsupport::runTask(emulator->releaseInputReservation(reservation));
    }

    prylruntime::Reservation reserve()
    {
        return testsupport::runTask(emulator->reserveInput(running.generation, running.romSHA1));
    }
    prylcore::MemorySnapshot reservedMemory(const prylruntime::Reservation& reservation)
    {
        return testsupport::runTask(emulator->captureReservedMemory(reservation)).memory;
    }
    prylruntime::RAMTransactionReceipt apply(
        std::vector<prylcore::RAMReplacement> writes, const prylruntime::Reservation& reservation)
    {
        // These setup writes carry no guards beyond the expected bytes inside each replacement.
        return apply(prylcore::GuardedRAMTransaction(
                         { 99 }, running.generation, running.romSHA1, {}, std::move(writes)),
            reservation);
    }
    prylruntime::RAMTransactionReceipt apply(
        prylcore::GuardedRAMTransaction transaction, const prylruntime::Reservation& reservation)
    {
        return testsupport::runTask(
            emulator->applyRAMTransaction(std::move(transaction), permit, reservation));
    }

    // Feeds every frame the cartridge runs to the trade session until it has stood idle long enough.
    bool observeUntilReady()
    {
        // Observation begins before the wait, so frames are queued and drained in batches rather
        // than sampled. Once the session is ready, the rest of the batch is drained but not fed to
        // it.
        const auto frames = testsupport::runTask(
            emulator->beginNativeFrameObservation(running.generation, running.romSHA1));
        bool ready = false;
        testsupport::waitUntil(
            [&] {
                for (const auto& event : frames->drain()) {
                    const auto* frame
                        = std::get_if<prylruntime::NativeFrameObservationEvent::Frame>(&event.value);
                    if (frame && !ready) {
                        const auto seen = live->trade.observe(frame->capture, live->identity, true);
                        ready = seen && seen->readyForDelivery();
                    }
                }
                return ready;
            },
            std::chrono::seconds(60));
        frames->cancel();
        return ready;
    }

    std::unique_ptr<prylruntime::EmulatorSession> emulator = std::make_unique<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    std::shared_ptr<prylruntime::RAMMutationPermit> permit
        = std::make_shared<prylruntime::RAMMutationPermit>();
    // The cartridge as the trade session sees it.
    struct Live {
        // Members are initialised in declaration order, and scripted and trade are both built from
        // profile, so profile has to stay first. The whole struct is created late because the
        // profile needs the ROM hash, known only after loading.
        explicit Live(const EmulatorCartridgeIdentity& cartridge)
            : profile(cartridgeProfile(cartridge.romSHA1))
            , scripted(profile)
            , identity { cartridge.romSHA1, TradeGame::lineage, { 9, 9, 9 }, cartridge.generation }
            , trade(sessionFor(profile))
        {
        }
        GameProfile profile;
        TradeGame scripted;
        pryltrade::TradeDeliveryIdentity identity;
        GameTradeSession trade;
    };

    EmulatorCartridgeIdentity running;
    std::optional<Live> live;
};

TEST_F(GameTradeDeliverySession, WritesTheReceivedPokemonThroughTheSessionsGuardedTransaction)
{
    ASSERT_TRUE(observeUntilReady());
    const auto reservation = reserve();
    const auto memory = reservedMemory(reservation);
    ASSERT_TRUE(live->trade.revalidateReserved(memory, running.generation, running.romSHA1, live->identity));
    // The plan uses the snapshot that was just revalidated, so its preimage is the party the
    // session itself has seen.
    const auto plan
        = appendPlan(memory, live->profile, live->identity, deliveredRecord(GameProfile::fireRed()));

    const auto receipt = apply(live->trade.transaction(plan, live->identity, { 1 }), reservation);
    EXPECT_EQ(receipt.changedSpans, 2);
    // A fresh capture is read, since the earlier snapshot still shows the old party. The 600 bytes
    // are six slots of 100.
    const auto after = reservedMemory(reservation);
    EXPECT_EQ(pryltrade::TradePartyImage(
                  after.readBytes(live->profile.party.party, 600), after.read8(live->profile.party.count)),
        plan.postimage);
    testsupport::runTask(emulator->releaseInputReservation(reservation));
}

TEST_F(GameTradeDeliverySession, AGuardedByteChangedAfterTheReadingLeavesThePartyUnchanged)
{
    ASSERT_TRUE(observeUntilReady());
    const auto reservation = reserve();
    const auto memory = reservedMemory(reservation);
    ASSERT_TRUE(live->trade.revalidateReserved(memory, running.generation, running.romSHA1, live->identity));
    // Built before the counter is touched, so it still guards the old counter value.
    const auto transaction = live->trade.transaction(
        appendPlan(memory, live->profile, live->identity, deliveredRecord(GameProfile::fireRed())),
        live->identity, { 2 });

    // The game saved in between: its save counter moved on.
    const auto counter = memory.readBytes(live->profile.idle.saveCounter, 4);
    // Only the lowest byte is raised. At 255 it wraps to 0 without a carry, which still differs
    // from the guarded value.
    auto moved = counter;
    moved[0] += 1;
    apply({ prylcore::RAMReplacement(live->profile.idle.saveCounter, counter, moved) }, reservation);
    try {
        apply(transaction, reservation);
        ADD_FAILURE() << "the delivery was written";
    } catch (const prylruntime::RAMTransactionError& error) {
        // The error has to name the save counter's address, which shows that this guard stopped
        // the write and not a mismatch in the party.
        EXPECT_EQ(error, prylruntime::RAMTransactionError::preimageMismatch(live->profile.idle.saveCounter));
    }
    const auto after = reservedMemory(reservation);
    EXPECT_EQ(
        after.readBytes(live->profile.party.party, 600), memory.readBytes(live->profile.party.party, 600));
    EXPECT_EQ(after.read8(live->profile.party.count), memory.read8(live->profile.party.count));
    testsupport::runTask(emulator->releaseInputReservation(reservation));
}

} // namespace
} // namespace prylfeatures::tradetest
