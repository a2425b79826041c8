/*
 * Checks the bridge that turns the core's raw event records and checkpoint bytes into session
 * values, and that writes an accepted save back into the core. The record tests work on a
 * hand-built buffer, the checkpoint test takes its bytes from a running session, and the baseline
 * fixture drives a core directly. There the steps depend on each other: the raised event is read
 * as a record, the checkpoint is captured for that event, and the save is projected from that
 * checkpoint. Malformed or mismatched input has to end in the same invalid error.
 */
#include "NuzlockeSessionFixture.hpp"

#include "VeskCore/VeskSaveCandidate.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/RunRules.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/CheckpointTestSupport.hpp"
#include "VeskCore/tests/RecoveryCartridge.hpp"

#include "PrylRuntime/session/nuzlocke/NativeNuzlockeRecoveryBridge.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;
namespace bridge = NativeNuzlockeRecoveryBridge;
using Kind = prylcore::NuzlockeNativeEvent::Kind;
using Invalid = prylcore::NuzlockeNativeEventError;

// Forty characters, the length of the SHA-1 hex digest that the baseline fixture passes in the
// same place.
const std::string bridgeROM(40, 'c');

// The type of the value sets how many bytes are written, so callers name it wherever a literal
// would deduce another width. Copying bytes avoids unaligned stores, and the offset plus that
// width must stay within the record, since nothing checks it.
template <typename Value> void putField(NuzlockeNativeEventRecord& record, std::size_t offset, Value value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// A death record: every field distinct, so a field read from the wrong offset shows.
NuzlockeNativeEventRecord deathRecord()
{
    NuzlockeNativeEventRecord record {};
    putField<std::uint64_t>(record, 0, 0x0102030405060708);
    putField<std::uint64_t>(record, 8, 9);
    putField<std::uint64_t>(record, 16, 4);
    putField<std::uint32_t>(record, 24, 0x44);
    putField<std::uint32_t>(record, 28, 3);
    record[32] = 17;
    record[33] = 1;
    record[34] = 2;
    record[35] = 0;
    putField<std::uint32_t>(record, 36, 0x08123456);
    putField<std::uint16_t>(record, 40, 0x0203);
    record[42] = 1;
    record[43] = 3;
    record[44] = 7;
    // No assertion covers byte 45; a nonzero value there does not keep the record from being
    // accepted.
    record[45] = 0xEE;
    const auto pokemon = veskcore::testing::pokemonRecord(nuzlockeWildSpec);
    std::copy(pokemon.begin(), pokemon.end(), record.begin() + 46);
    // The party begins at 146 with 100 bytes for each member, so slot 1, the one named at offset
    // 33, begins at 246.
    std::copy(pokemon.begin(), pokemon.end(), record.begin() + 146 + 100);
    // These bytes must not all be zero, or the event would carry no trainer.
    for (std::size_t index = 0; index < 13; ++index)
        record[746 + index] = std::uint8_t(0xB0 + index);
    return record;
}

TEST(NativeNuzlockeEventRecord, BecomesTheEventOfTheSessionsGenerationAndCartridge)
{
    const auto record = deathRecord();
    // The session's generation, 12, comes from the argument and stays apart from the native
    // generation held in the record's first eight bytes.
    const auto event = bridge::event(record, 12, bridgeROM);
    EXPECT_EQ(event.generation, 12u);
    EXPECT_EQ(event.rom, bridgeROM);
    EXPECT_EQ(event.nativeGeneration, 0x0102030405060708u);
    EXPECT_EQ(event.sequence, 9u);
    EXPECT_EQ(event.battleSerial, 4u);
    EXPECT_EQ(event.battleFlags, 0x44u);
    EXPECT_EQ(event.kind, Kind::death);
    EXPECT_EQ(event.area, 17);
    EXPECT_EQ(event.partySlot, 1);
    EXPECT_EQ(event.partyCount, 2);
    EXPECT_EQ(event.sourceScript, 0x08123456u);
    EXPECT_EQ(event.sourceObject, 0x0203);
    EXPECT_EQ(event.sourceKind, 1);
    EXPECT_EQ(event.sourceMapGroup, 3);
    EXPECT_EQ(event.sourceMapNumber, 7);
    EXPECT_EQ(event.pokemon, Bytes(record.begin() + 46, record.begin() + 146));
    EXPECT_EQ(event.party, Bytes(record.begin() + 146, record.begin() + 746));
    EXPECT_EQ(event.trainer, Bytes(record.begin() + 746, record.begin() + 759));
}

TEST(NativeNuzlockeEventRecord, RefusesUnknownKindsAndDropsAnAllZeroTrainer)
{
    for (std::uint32_t kind : { 0u, 7u }) {
        SCOPED_TRACE(kind);
        auto record = deathRecord();
        // The loop variable is 32 bits wide, so this overwrites exactly the kind field and leaves
        // the rest of the record valid.
        putField(record, 28, kind);
        EXPECT_EQ(
            errorOf<Invalid>([&] { bridge::event(record, 12, bridgeROM); }), Invalid(Invalid::Case::invalid));
    }
    auto record = deathRecord();
    std::fill(record.begin() + 746, record.begin() + 759, 0);
    EXPECT_FALSE(bridge::event(record, 12, bridgeROM).trainer);
}

using NativeNuzlockeCheckpointBytes = NuzlockeSessionTest;

TEST_F(NativeNuzlockeCheckpointBytes, ParseBackToTheCapturedCheckpointAndRefuseAnyOtherShape)
{
    // The battle has to be in RAM before the hook site is requested, because the hook reads it
    // from there.
    stageWildBattle();
    const auto event = raise(runrules::requestBattleStart);
    const auto checkpoint = run(session->captureNuzlockeCheckpoint(event));
    // Comparing whole checkpoints shows that the bytes alone are enough to restore all that the
    // comparison covers.
    EXPECT_EQ(bridge::parse(checkpoint.data), checkpoint);
    EXPECT_FALSE(checkpoint.deliveryLocation) << "no catch was delivered";

    auto flipped = checkpoint.data;
    // One flipped bit in the middle keeps the length right, so the refusal must come from the
    // content.
    flipped[checkpoint.data.size() / 2] ^= 0x01;
    auto longer = checkpoint.data;
    longer.push_back(0);
    const std::pair<const char*, Bytes> refusals[] = {
        { "empty", {} },
        { "one byte short", Bytes(checkpoint.data.begin(), checkpoint.data.end() - 1) },
        { "one byte over", longer },
        { "a byte changed", flipped },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.first);
        EXPECT_EQ(errorOf<Invalid>([&] { bridge::parse(refusal.second); }), Invalid(Invalid::Case::invalid));
    }
    EXPECT_EQ(errorOf<Invalid>([&] { bridge::capture(nullptr, event); }), Invalid(Invalid::Case::invalid))
        << "without a core the native copy refuses";
}

// A wild battle held at its start on the recovery cartridge: the layer's event, its checkpoint and the
// projection of its held save, all through the bridge.
class NativeNuzlockeBaseline : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto& rom = veskcore::testing::recoveryRom();
        // A static initializer runs once in the process, so the profile is registered a single
        // time however often the fixture is set up.
        static const bool randomized = [&] {
            // A checkpoint's save is rebuilt on a scratch core seeded as the run, which randomizes its ROM.
            veskcore::addRandomizerProfile(runrules::randomProfileOf(platform::sha1(rom)));
            return true;
        }();
        (void)randomized;
        handle = veskcore::testing::loadedHandle(rom);
        VeskCore* core = handle.get();
        core->randomizer.seed.fill(0x5A); // the run's seed, which a checkpoint carries
        veskcore::testing::hangRunRulesLayer(core);
        veskcore::testing::stageRecoveryOverworld(core);
        const std::uint8_t gender = 1; // the trainer block's gender, which a checkpoint's record checks
        // A fatal failure here or in the checks below ends the setup, and the test body is then
        // not run on a half-built fixture.
        ASSERT_EQ(vesk_core_write_memory(core, veskcore::testing::checkpointSaveBlock2At + 8, &gender, 1),
            VESK_RESULT_OK);
        ASSERT_NE(veskcore::nuz_event(*core, VESK_NUZLOCKE_WILD_START, 0, 0xFF, nullptr), nullptr);
        NuzlockeNativeEventRecord record {};
        ASSERT_EQ(vesk_core_nuzlocke_peek(core, record.data()), VESK_RESULT_OK);
        // The digest is taken from the ROM that the core has loaded, and 3 is the session
        // generation given to the event.
        event = bridge::event(record, 3, platform::sha1Hex(rom));
        checkpoint = bridge::capture(core, event);
        projected = bridge::projectHeld(core, checkpoint, {});
    }

    Bytes liveSave()
    {
        // The buffer has the fixed image size, so it compares directly with a projected image. The
        // checks below cannot be fatal ones, because those need a function that returns nothing.
        Bytes live(prylcore::NuzlockeNativeRecoveredSave::imageBytes);
        std::uint64_t length = 0;
        EXPECT_EQ(
            vesk_core_copy_save_candidate(handle.get(), live.data(), live.size(), &length), VESK_RESULT_OK);
        return live;
    }

    veskcore::testing::Handle handle;
    prylcore::NuzlockeNativeEvent event;
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    prylcore::NuzlockeNativeRecoveredSave projected;
};

TEST_F(NativeNuzlockeBaseline, OnlyTheAcceptedProjectionOfTheHeldEventBecomesTheGamesSave)
{
    const auto digest = platform::sha256Hex(projected.image);
    // Each altered copy differs from the accepted projection in one field, so its refusal can be
    // traced to that field.
    auto sameCounter = projected;
    sameCounter.saveCounter = checkpoint.saveCounter;
    auto terminal = projected;
    terminal.terminal = true;
    auto otherBattle = projected;
    otherBattle.battleSerial += 1;
    auto otherImage = projected;
    otherImage.image[0x20] ^= 1;
    std::string upperDigest = digest;
    std::transform(upperDigest.begin(), upperDigest.end(), upperDigest.begin(),
        [](unsigned char c) { return char(std::toupper(c)); });
    const struct {
        const char* name;
        prylcore::NuzlockeNativeRecoveredSave recovered;
        std::string digest;
    } refusals[] = {
        { "an accepted digest in uppercase", projected, upperDigest },
        { "the checkpoint's own save counter", sameCounter, digest },
        { "a terminal save", terminal, digest },
        { "a save of another battle", otherBattle, digest },
        { "another image under its own digest", otherImage, platform::sha256Hex(otherImage.image) },
    };
    const Bytes before = liveSave();
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(errorOf<Invalid>([&] {
            bridge::applyBaseline(handle.get(), event, checkpoint, refusal.recovered, refusal.digest);
        }),
            Invalid(Invalid::Case::invalid));
        // A refusal has to come before any write, so the live save is compared after each attempt.
        EXPECT_EQ(liveSave(), before) << "nothing written";
    }
    // The unaltered arguments succeed on the same core, which shows that the earlier refusals did
    // not use up the held event.
    bridge::applyBaseline(handle.get(), event, checkpoint, projected, digest);
    EXPECT_EQ(liveSave(), projected.image);
}

} // namespace
