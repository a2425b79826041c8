/*
 * Builds a saved game and the running game loaded from it, then checks when
 * FireRedLiveSaveValidator accepts the two as the same save and which error it gives otherwise.
 * The vectors block1, block2 and storage are the saved side, from which baseline() cuts its
 * sections; the scripted memory is the running side. load() copies the first into the second, so a
 * change made before it reaches both sides and a change made after it reaches only one. Most tests
 * follow that order: edit the save, load, walk, plant one divergence, then ask for the refusal.
 */
#include "Platform/Digest.hpp"
#include "PrylFeatures/profiles/MonRecordCodec.hpp"
#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylTrade/tests/DeliveryFixtures.hpp"
#include "ScriptedGameMemory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using LiveErrorCase = FireRedLiveSaveError::Case;
using LiveBytes = std::vector<std::uint8_t>;

// A saved game and the running game that loaded it, laid out as the FireRed family or Emerald keep them;
// `walk` changes the running game as walking without saving does.
class LiveSaveScenario {
public:
    static constexpr std::uint64_t generation = 5;
    static constexpr std::uint64_t frame = 900;
    static constexpr std::uint32_t counter = 41;
    // Distance of the live blocks from their base addresses. All three blocks are moved by the
    // same amount, and a test that moves just one expects invalidPointers.
    static constexpr std::uint32_t shift = 0x40;
    // A place in block 1 that walking leaves alone. It is filled with 1 to 10, so writing 0 over
    // its first byte is a real change.
    static constexpr std::size_t protectedOffset = 7000;

    explicit LiveSaveScenario(const GameProfile& gameProfile)
        : profile(gameProfile)
        , emerald(FireRedLiveSaveBaseline::emeraldLayout(gameProfile.sha1))
        , lengths(*FireRedLiveSaveBaseline::sectionLengths(gameProfile.sha1))
    {
        // Section 0 is block 2, sections 1 to 4 joined are block 1 and sections 5 to 13 joined are
        // storage; baseline() cuts them apart at the same lengths.
        block2.assign(lengths[0], 0);
        for (std::size_t i = 1; i <= 4; ++i)
            block1.resize(block1.size() + lengths[i]);
        for (std::size_t i = 5; i <= 13; ++i)
            storage.resize(storage.size() + lengths[i]);
        // A pattern without long runs of zero, so that overwriting one byte shows: byte 5 holds
        // 65, and the storage fault writes 0 there.
        for (std::size_t i = 0; i < storage.size(); ++i)
            storage[i] = static_cast<std::uint8_t>(i * 13);
        // These four bytes, written in order as lower-case hex, are the lineage 12ab007f that
        // identity() and baseline() use. Changing one without the other makes the baseline throw.
        std::copy_n(LiveBytes { 0x12, 0xAB, 0x00, 0x7F }.begin(), 4, block2.begin() + 10);
        block2[14] = 1; // one hour of play
        block1[partyCount()] = 2;
        // Fills the first two records of 100 bytes, in line with the count of 2. The other four
        // stay zero, but they are compared as well.
        for (std::size_t i = 0; i < 200; ++i)
            block1[partyBytes() + i] = static_cast<std::uint8_t>(i + 3);
        for (std::size_t i = 0; i < 10; ++i)
            block1[protectedOffset + i] = static_cast<std::uint8_t>(i + 1);
        load();
    }

    std::size_t partyCount() const { return emerald ? 564 : 52; }
    std::size_t partyBytes() const { return emerald ? 568 : 56; }
    // Entry 5 in the table of 64 four-byte statistics: 5532 + 4 * 5 on Emerald and 4608 + 4 * 5 on
    // FireRed.
    std::size_t stepStatistic() const { return emerald ? 5552 : 4628; }
    std::size_t daycareStepByte() const { return emerald ? 12620 : 12442; }
    // In the order block 1, block 2, storage, which bases() has to share because load() pairs the
    // two by index.
    std::array<std::uint32_t, 3> pointers() const
    {
        if (emerald)
            return { 0x03005D8C, 0x03005D90, 0x03005D94 };
        return { *profile.saveBlocks.block1.pointer(), *profile.saveBlocks.block2.pointer(), 0x03005010 };
    }
    std::array<std::uint32_t, 3> bases() const
    {
        if (emerald)
            return { 0x02025A00, 0x02024A54, 0x02029808 };
        return { 0x0202552C, 0x02024588, 0x02029314 };
    }
    std::uint32_t liveBlock1() const { return bases()[0] + shift; }
    std::uint32_t liveBlock2() const { return bases()[1] + shift; }

    // Puts the saved blocks into the running game's memory as the game does on Continue.
    void load()
    {
        const auto p = pointers();
        const auto b = bases();
        for (std::size_t i = 0; i < 3; ++i)
            memory.word(p[i], b[i] + shift);
        memory.bytes(liveBlock2(), block2);
        memory.bytes(liveBlock1(), block1);
        memory.bytes(b[2] + shift, storage);
        // The party lives twice in the running game, inside block 1 and at its own address. All
        // 600 bytes are copied, empty records included.
        memory.bytes(profile.party.party,
            LiveBytes(block1.begin() + static_cast<std::ptrdiff_t>(partyBytes()),
                block1.begin() + static_cast<std::ptrdiff_t>(partyBytes() + 600)));
        memory.byte(profile.party.count, block1[partyCount()]);
        memory.half(profile.autoSave.saveFileStatus, 1);
        memory.word(profile.idle.saveCounter, counter);
        // An observation has to carry this same counter value, or it is refused as stale.
        memory.word(profile.main.vblankCounter2(), gameFrame);
    }

    // Cut anew from the vectors at each call, so an edit to block1 without a following load()
    // makes the save differ from the running game.
    FireRedLiveSaveBaseline baseline(std::optional<std::string> lineage = std::nullopt) const
    {
        std::vector<LiveBytes> sections { block2 };
        std::size_t at = 0;
        for (std::size_t i = 1; i <= 4; at += lengths[i], ++i)
            sections.emplace_back(block1.begin() + static_cast<std::ptrdiff_t>(at),
                block1.begin() + static_cast<std::ptrdiff_t>(at + lengths[i]));
        // Storage is a vector of its own, so its offsets start from zero again.
        at = 0;
        for (std::size_t i = 5; i <= 13; at += lengths[i], ++i)
            sections.emplace_back(storage.begin() + static_cast<std::ptrdiff_t>(at),
                storage.begin() + static_cast<std::ptrdiff_t>(at + lengths[i]));
        return FireRedLiveSaveBaseline(profile.sha1, std::string(64, 'f'), counter,
            lineage.value_or("12ab007f"), sections, std::nullopt);
    }

    pryltrade::TradeDeliveryIdentity identity() const { return { profile.sha1, "12ab007f", {}, generation }; }
    // Reads the party from the running game but its count from the save. Made after a fault, it
    // agrees with the faulty live party, and only the comparison with the save can refuse it.
    GameTradeObservation observation() const
    {
        return { .identity = identity(),
            .capture = { generation, frame - 10 },
            .gameFrame = gameFrame,
            .party = pryltrade::TradePartyImage(
                memory.snapshot().readBytes(profile.party.party, 600), block1[partyCount()]),
            .ownerRAMRevalidated = true,
            .ramExpectations = { prylcore::RAMExpectation(profile.party.count, { block1[partyCount()] }) },
            .stableFrameCount = 30 };
    }

    FireRedLiveSaveValidation validate(const GameTradeObservation& observed) const
    {
        return FireRedLiveSaveValidator::validate(baseline(), memory.snapshot(), observed, identity(),
            generation, profile.sha1, frame, std::nullopt);
    }
    FireRedLiveSaveValidation validate() const { return validate(observation()); }
    // Empty means the validation passed. Without an argument the observation is made at the time
    // of the call, after whatever the test has changed; errors of other types are not caught.
    std::optional<LiveErrorCase> refusal(std::optional<GameTradeObservation> observed = std::nullopt) const
    {
        try {
            validate(observed.value_or(observation()));
        } catch (const FireRedLiveSaveError& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    // Changes the running game only. base16 changes the save only, and its value reaches the
    // running game at the next load().
    void live16(std::size_t offset, std::uint16_t value)
    {
        memory.half(liveBlock1() + static_cast<std::uint32_t>(offset), value);
    }
    void base16(std::size_t offset, std::uint16_t value)
    {
        // Low byte first, the order in which the game's memory holds a 16-bit value.
        block1[offset] = static_cast<std::uint8_t>(value);
        block1[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    // The player walks `steps` steps (fewer than 60): the clock, the step statistic, the daycare step byte
    // and the step counters move on.
    void walk(std::uint32_t steps)
    {
        memory.byte(liveBlock2() + 18, static_cast<std::uint8_t>(steps));
        const std::uint32_t stepsAt = liveBlock1() + static_cast<std::uint32_t>(stepStatistic());
        // Counts on a saved statistic of 100, so reloadWithStepStatistic() has to run first; with
        // the saved value still 0, ten steps would look like 110.
        memory.word(stepsAt, 100 + steps);
        memory.byte(
            liveBlock1() + static_cast<std::uint32_t>(daycareStepByte()), static_cast<std::uint8_t>(steps));
        // The counters are worked out as if they were saved at zero, and each wraps at its own
        // length: after 10 steps, 10 % 128 is 10, 10 % 4 is 2 and 10 % 5 is 0. A test that saves
        // another start value has to write the live counter itself after the walk.
        if (emerald) {
            live16(5104, static_cast<std::uint16_t>(steps % 128));
            live16(5106, static_cast<std::uint16_t>(steps % 4));
        } else {
            live16(4162, static_cast<std::uint16_t>(steps % 128));
            live16(4164, static_cast<std::uint16_t>(steps % 5));
            live16(4170, static_cast<std::uint16_t>(steps));
            live16(4166, static_cast<std::uint16_t>(steps));
        }
    }
    void reloadWithStepStatistic()
    {
        // Setting the low byte is enough for 100, as the rest of the word is zero. The load() that
        // follows overwrites the live blocks, so a walk made earlier would be lost.
        block1[stepStatistic()] = 100;
        load();
    }

    // Held by reference, so the profile has to outlive the scenario.
    const GameProfile& profile;
    bool emerald;
    std::array<std::size_t, 14> lengths;
    LiveBytes block2;
    LiveBytes block1;
    LiveBytes storage;
    savedrivertest::ScriptedGameMemory memory;
    std::uint32_t gameFrame = 0xABCD;
};

class LiveSaveWalk : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(LiveSaveWalk, TenStepsOfWalkingAreTheSameSave)
{
    LiveSaveScenario scenario(*GetParam());
    scenario.reloadWithStepStatistic();
    scenario.walk(10);
    const auto validation = scenario.validate();
    EXPECT_EQ(validation.identity, scenario.identity());
    EXPECT_EQ(validation.frameSequence, LiveSaveScenario::frame);
    EXPECT_EQ(validation.saveCounter, LiveSaveScenario::counter);
    EXPECT_EQ(validation.baselineDigest, std::string(64, 'f'));
    EXPECT_EQ(validation.party, scenario.observation().party);
    const auto snapshot = scenario.memory.snapshot();
    // The digest covers EWRAM followed by IWRAM; the other order would give another value.
    LiveBytes ram = snapshot.ewram();
    ram.insert(ram.end(), snapshot.iwram().begin(), snapshot.iwram().end());
    EXPECT_EQ(validation.liveRAMDigest, platform::sha256Hex(ram));
}

TEST_P(LiveSaveWalk, RefusesEveryDivergenceWithItsError)
{
    const bool emerald = FireRedLiveSaveBaseline::emeraldLayout(GetParam()->sha1);
    // Each fault is planted after a valid walk of ten steps, so it is the one thing wrong. The
    // storage pointer is 4 bytes short of the common shift. The hour falls below the saved one,
    // and the clock byte of 5 is too little for ten steps. The step counter of 11 disagrees with
    // the statistic, which moved by 10. The last fault changes the quantity of a single item slot.
    const std::vector<std::pair<std::function<void(LiveSaveScenario&)>, LiveErrorCase>> faults {
        { [](LiveSaveScenario& s) { s.memory.word(s.pointers()[2], s.bases()[2] + 0x3C); },
            LiveErrorCase::invalidPointers },
        { [](LiveSaveScenario& s) { s.memory.half(s.profile.autoSave.saveFileStatus, 0); },
            LiveErrorCase::differentSave },
        { [](LiveSaveScenario& s) { s.memory.word(s.profile.idle.saveCounter, 42); },
            LiveErrorCase::differentSave },
        { [](LiveSaveScenario& s) { s.memory.byte(s.profile.party.party + 599, 9); },
            LiveErrorCase::changedParty },
        { [](LiveSaveScenario& s) { s.memory.byte(s.bases()[2] + LiveSaveScenario::shift + 5, 0); },
            LiveErrorCase::changedStorage },
        { [](LiveSaveScenario& s) { s.live16(0, 0x8000); }, LiveErrorCase::invalidMovement },
        { [](LiveSaveScenario& s) { s.memory.byte(s.liveBlock2() + 14, 0); }, LiveErrorCase::invalidClock },
        { [](LiveSaveScenario& s) { s.memory.byte(s.liveBlock2() + 18, 5); }, LiveErrorCase::invalidClock },
        { [emerald](LiveSaveScenario& s) { s.live16(emerald ? 5532 : 4608, 1); },
            LiveErrorCase::changedSaveStatistic },
        { [emerald](LiveSaveScenario& s) { s.memory.byte(s.liveBlock1() + (emerald ? 12336u : 12160u), 1); },
            LiveErrorCase::changedDaycare },
        { [emerald](LiveSaveScenario& s) { s.live16(emerald ? 5104 : 4162, 11); },
            LiveErrorCase::invalidWalking },
        { [](LiveSaveScenario& s) {
             // The saved byte here is 1, so 0 is a change that no amount of walking explains.
             s.memory.byte(s.liveBlock1() + static_cast<std::uint32_t>(LiveSaveScenario::protectedOffset), 0);
         },
            LiveErrorCase::protectedStateChanged },
        { [emerald](LiveSaveScenario& s) { s.memory.byte(s.liveBlock1() + (emerald ? 1376u : 784u) + 2, 1); },
            LiveErrorCase::protectedStateChanged },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        LiveSaveScenario scenario(*GetParam());
        scenario.reloadWithStepStatistic();
        scenario.walk(10);
        // Planted last, because reloading or walking afterwards could write over it.
        faults[i].first(scenario);
        EXPECT_EQ(scenario.refusal(), faults[i].second) << "fault " << i;
    }
}

TEST_P(LiveSaveWalk, TheGateRefusesMixedUpOrStaleRequests)
{
    LiveSaveScenario scenario(*GetParam());
    auto observation = scenario.observation();
    observation.ownerRAMRevalidated = false;
    EXPECT_EQ(scenario.refusal(observation), LiveErrorCase::unreservedObservation);
    observation = scenario.observation();
    // The valid capture is at frame 890, ten before the current one. Both a capture 900 frames old
    // and one from frame 901, which has not happened yet, are refused.
    observation.capture.sequence = 0;
    EXPECT_EQ(scenario.refusal(observation), LiveErrorCase::staleObservation);
    observation.capture.sequence = LiveSaveScenario::frame + 1;
    EXPECT_EQ(scenario.refusal(observation), LiveErrorCase::staleObservation);
    observation = scenario.observation();
    // One more than the counter in the game's memory: the capture frame is fine, but the
    // observation belongs to another game frame.
    observation.gameFrame += 1;
    EXPECT_EQ(scenario.refusal(observation), LiveErrorCase::staleObservation);
    observation = scenario.observation();
    observation.identity = pryltrade::fixtures::changed(observation.identity, { .lineage = "00000000" });
    EXPECT_EQ(scenario.refusal(observation), LiveErrorCase::wrongIdentity);
    // The observation still takes its count of 2 from the save, so its guard on the live count
    // byte no longer holds.
    scenario.memory.byte(scenario.profile.party.count, 1);
    EXPECT_EQ(scenario.refusal(), LiveErrorCase::staleObservation) << "a guard of the observation changed";
}

// The bytes the game keeps encoded with its key, as offsets of the key's low byte in block 2 and block 1.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> keyedBytes(bool emerald)
{
    std::vector<std::size_t> block2 { emerald ? 500u : 2808u };
    std::vector<std::size_t> block1 { emerald ? 1168u : 656u, emerald ? 1172u : 660u };
    // Offset and slot count of each pocket. They lie end to end with four bytes a slot: 784 + 42 *
    // 4 is 952, where the next one starts.
    const std::vector<std::pair<std::size_t, std::size_t>> pockets = emerald
        ? std::vector<std::pair<std::size_t, std::size_t>> { { 1376, 30 }, { 1496, 30 }, { 1616, 16 },
              { 1680, 64 }, { 1936, 46 } }
        : std::vector<std::pair<std::size_t, std::size_t>> { { 784, 42 }, { 952, 30 }, { 1072, 13 },
              { 1124, 58 }, { 1356, 43 } };
    // The quantity is the second half of a slot, hence the 2; the item number before it is not
    // encoded.
    for (const auto& [offset, slotCount] : pockets)
        for (std::size_t slot = 0; slot < slotCount; ++slot)
            block1.push_back(offset + 4 * slot + 2);
    // Only low bytes are listed. That is enough because the keys in the test fit in one byte, so
    // the higher bytes of each value stay as they are.
    for (std::size_t statistic = 0; statistic < 64; ++statistic)
        block1.push_back((emerald ? 5532u : 4608u) + 4 * statistic);
    if (!emerald)
        block1.insert(block1.end(), { 15676, 15688, 15700, 15712 });
    return { block2, block1 };
}

// Encodes the save with one key and the running game with another. The quantity 3 is stored as
// 0x59 under 0x5A and as 0x30 under 0x33, and has to compare equal.
TEST_P(LiveSaveWalk, QuantitiesUnderDifferentKeysAreTheSame)
{
    const bool emerald = FireRedLiveSaveBaseline::emeraldLayout(GetParam()->sha1);
    LiveSaveScenario scenario(*GetParam());
    const std::size_t key = emerald ? 172 : 3872;
    const std::size_t slot = (emerald ? 1376 : 784) + 2;
    const auto [keyed2, keyed1] = keyedBytes(emerald);
    // Three of an item; the save holds everything encoded with key 0x5A, the running game with 0x33.
    scenario.block1[slot] = 3;
    scenario.block2[key] = 0x5A;
    // Every keyed value has to be encoded, zeros too: an empty slot holds 0x5A under this key, and
    // one left at 0 would decode to 0x5A.
    for (std::size_t offset : keyed2)
        scenario.block2[offset] ^= 0x5A;
    for (std::size_t offset : keyed1)
        scenario.block1[offset] ^= 0x5A;
    scenario.load();
    const auto rekey = [&](std::uint32_t block, std::size_t offset) {
        const std::uint32_t at = block + static_cast<std::uint32_t>(offset);
        // Takes the save's key off and puts the running game's key on in one step: 0x59 ^ 0x5A ^
        // 0x33 is 0x30.
        scenario.memory.byte(at, scenario.memory.read(at) ^ 0x5A ^ 0x33);
    };
    // The key byte itself is written plainly; it is in neither list, so the loops below do not
    // touch it.
    scenario.memory.byte(scenario.liveBlock2() + static_cast<std::uint32_t>(key), 0x33);
    for (std::size_t offset : keyed2)
        rekey(scenario.liveBlock2(), offset);
    for (std::size_t offset : keyed1)
        rekey(scenario.liveBlock1(), offset);
    EXPECT_EQ(scenario.refusal(), std::nullopt);
    // Four of the item instead of three, correctly encoded with the live key, so the quantity
    // alone differs.
    scenario.memory.byte(scenario.liveBlock1() + static_cast<std::uint32_t>(slot), 4 ^ 0x33);
    EXPECT_EQ(scenario.refusal(), LiveErrorCase::protectedStateChanged);
}

INSTANTIATE_TEST_SUITE_P(FireRedAndEmerald, LiveSaveWalk,
    ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald()),
    [](const auto& info) { return info.index == 0 ? std::string("FireRed") : std::string("Emerald"); });

TEST(FireRedLiveSave, QuestLogAndCappedCounters)
{
    LiveSaveScenario scenario(GameProfile::fireRed());
    scenario.memory.byte(scenario.profile.visibility.frlg->questLogState, 1);
    EXPECT_EQ(scenario.refusal(), LiveErrorCase::recordingQuestLog);

    LiveSaveScenario capped(GameProfile::fireRed());
    // Saved at 495, ten steps would give 505, but the counter stops at 500: 505 is refused and 500
    // accepted.
    capped.base16(4170, 495);
    capped.reloadWithStepStatistic();
    capped.walk(10);
    capped.live16(4170, 505);
    EXPECT_EQ(capped.refusal(), LiveErrorCase::invalidWalking);
    capped.live16(4170, 500);
    EXPECT_EQ(capped.refusal(), std::nullopt);
}

TEST(FireRedLiveSave, ObjectTemplatesByte2DiffersBetweenTheFamilies)
{
    // Nobody walks here; the single changed byte is the whole difference between the save and the
    // running game.
    LiveSaveScenario fireRed(GameProfile::fireRed());
    fireRed.memory.byte(fireRed.liveBlock1() + 2272 + 2, 0xFF);
    EXPECT_EQ(fireRed.refusal(), std::nullopt);
    LiveSaveScenario emerald(GameProfile::emerald());
    emerald.memory.byte(emerald.liveBlock1() + 3184 + 2, 0xFF);
    EXPECT_EQ(emerald.refusal(), LiveErrorCase::invalidMovement);
}

TEST(EmeraldLiveSave, TheBadgeGatedCounterRunsFromFiveBadges)
{
    // Gives a running game twelve steps after a save with the given number of badges and the given
    // counter value. The caller then writes the live counter, which walk() leaves alone.
    const auto withBadges = [](int badges, std::uint16_t gated) {
        auto scenario = std::make_unique<LiveSaveScenario>(GameProfile::emerald());
        for (int badge = 0; badge < badges; ++badge) {
            // One bit per flag, low bit first. 0x867 is 2151, so the first badge is bit 7 of byte
            // 4720 + 268, and the second is bit 0 of the byte after it.
            const int flag = 0x867 + badge;
            scenario->block1[4720 + flag / 8] |= static_cast<std::uint8_t>(1 << (flag % 8));
        }
        scenario->base16(2504, gated);
        // Has to follow the edits to block1, so that both sides have the same badges and starting
        // counter.
        scenario->reloadWithStepStatistic();
        scenario->walk(12);
        return scenario;
    };
    auto four = withBadges(4, 0);
    // With four badges the counter has to stand still, so even one step on it is refused.
    four->live16(2504, 1);
    EXPECT_EQ(four->refusal(), LiveErrorCase::invalidWalking);
    auto five = withBadges(5, 3);
    // 3 plus twelve steps is 15; one less is refused.
    five->live16(2504, 15);
    EXPECT_EQ(five->refusal(), std::nullopt);
    five->live16(2504, 14);
    EXPECT_EQ(five->refusal(), LiveErrorCase::invalidWalking);
    auto nearTop = withBadges(5, 250);
    // 250 plus 12 would be 262, but the counter is held at 255, so the uncapped sum is refused.
    nearTop->live16(2504, 255);
    EXPECT_EQ(nearTop->refusal(), std::nullopt);
    nearTop->live16(2504, 262);
    EXPECT_EQ(nearTop->refusal(), LiveErrorCase::invalidWalking);
}

// Puts a Pokémon of species 25 into a daycare slot of the saved game with its step counter at 1,000.
void leaveInDaycare(LiveSaveScenario& scenario, std::size_t slot)
{
    PlainMonRecord plain;
    plain.bytes[0] = 0x11;
    plain.bytes[4] = 0x22;
    plain.bytes[19] = 2;
    plain.substructure(MonSubstructure::growth)[0] = 25;
    // Stored in the profile's encoded form, since the validator also checks the record itself; a
    // flipped byte in it is refused below.
    const auto stored = MonRecordCodec::encode(scenario.profile.mon, plain);
    std::copy_n(stored.begin(), 80, scenario.block1.begin() + static_cast<std::ptrdiff_t>(slot));
    // 0x03E8 is 1,000, with the low byte first at 136 and the high byte at 137.
    scenario.block1[slot + 137] = 0x03;
    scenario.block1[slot + 136] = 0xE8;
}

TEST(FireRedLiveSave, OccupiedDaycareSlotsCountTheSameSteps)
{
    // Both slots start at 1,000 and the walk is ten steps, so only an advance of 10 in each is
    // accepted. With 10 and 9 the slots disagree with each other; with 11 and 11 they agree but
    // not with the walk.
    const auto walked = [](std::uint16_t firstAdvance, std::uint16_t secondAdvance) {
        auto scenario = std::make_unique<LiveSaveScenario>(GameProfile::fireRed());
        leaveInDaycare(*scenario, 12160);
        leaveInDaycare(*scenario, 12300);
        scenario->reloadWithStepStatistic();
        scenario->walk(10);
        // Written after the walk, which does not move the counters inside the slots.
        scenario->memory.half(
            scenario->liveBlock1() + 12160 + 136, static_cast<std::uint16_t>(1000 + firstAdvance));
        scenario->memory.half(
            scenario->liveBlock1() + 12300 + 136, static_cast<std::uint16_t>(1000 + secondAdvance));
        return scenario->refusal();
    };
    EXPECT_EQ(walked(10, 10), std::nullopt);
    EXPECT_EQ(walked(10, 9), LiveErrorCase::changedDaycare);
    EXPECT_EQ(walked(11, 11), LiveErrorCase::changedDaycare);

    LiveSaveScenario corrupt(GameProfile::fireRed());
    leaveInDaycare(corrupt, 12160);
    // Flipped before load(), so the save and the running game hold the same broken record and
    // still are refused: equality alone is not enough.
    corrupt.block1[12160 + 40] ^= 1;
    corrupt.load();
    EXPECT_EQ(corrupt.refusal(), LiveErrorCase::changedDaycare) << "a record whose checksum fails";
}

TEST(FireRedLiveSaveBaseline, RefusesMalformedSaves)
{
    LiveSaveScenario scenario(GameProfile::fireRed());
    // The lineage has to be lower case, and in the next check its last byte, 0x70, does not match
    // the 0x7F in section 0.
    EXPECT_THROW(scenario.baseline("12AB007F"), FireRedLiveSaveError);
    EXPECT_THROW(scenario.baseline("12ab0070"), FireRedLiveSaveError);
    // One more than the six records the party has room for.
    scenario.block1[52] = 7;
    EXPECT_THROW(scenario.baseline(), FireRedLiveSaveError);
    const std::vector<LiveBytes> none;
    EXPECT_THROW(FireRedLiveSaveBaseline(
                     GameProfile::fireRed().sha1, std::string(64, 'f'), 1, "12ab007f", none, std::nullopt),
        FireRedLiveSaveError);
    EXPECT_FALSE(FireRedLiveSaveBaseline::sectionLengths(std::string(40, '0')));
    EXPECT_TRUE(FireRedLiveSaveBaseline::emeraldLayout(GameProfile::inclementEmerald().sha1));
    EXPECT_FALSE(FireRedLiveSaveBaseline::emeraldLayout(GameProfile::fireRed().sha1));
    const auto liquidCrystal = *FireRedLiveSaveBaseline::sectionLengths(GameProfile::liquidCrystal().sha1);
    std::vector<LiveBytes> sections;
    for (std::size_t length : liquidCrystal)
        sections.emplace_back(length, 0);
    // The sections are otherwise zero, so the lineage has to be planted for the last check to
    // pass.
    std::copy_n(LiveBytes { 0x12, 0xAB, 0x00, 0x7F }.begin(), 4, sections[0].begin() + 10);
    // The same sections are refused without the extra block and accepted with one of 3,780 bytes,
    // so its absence is what this layout refuses.
    EXPECT_THROW(FireRedLiveSaveBaseline(GameProfile::liquidCrystal().sha1, std::string(64, 'f'), 1,
                     "12ab007f", sections, std::nullopt),
        FireRedLiveSaveError);
    EXPECT_NO_THROW(FireRedLiveSaveBaseline(
        GameProfile::liquidCrystal().sha1, std::string(64, 'f'), 1, "12ab007f", sections, LiveBytes(3780)));
}

} // namespace
} // namespace prylfeatures

namespace prylfeatures {
namespace {

class ReplacementLiveSave : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(ReplacementLiveSave, ProvesSaveFileCounterAndPartyThreeWays)
{
    LiveSaveScenario scenario(*GetParam());
    const auto proof = scenario.validate(scenario.observation());
    EXPECT_EQ(proof.saveCounter, LiveSaveScenario::counter);
    EXPECT_EQ(proof.baselineDigest, std::string(64, 'f'));
    EXPECT_EQ(proof.liveRAMDigest.size(), 64u);

    struct Case {
        const char* what;
        std::function<void(LiveSaveScenario&)> change;
        LiveErrorCase error;
    };
    // The first four change the running game alone. The last edits block1 without a load(), so the
    // live party and the observation agree with each other and only the save differs.
    const std::vector<Case> cases {
        { "status 2", [](auto& s) { s.memory.half(s.profile.autoSave.saveFileStatus, 2); },
            LiveErrorCase::differentSave },
        { "status 0 unacknowledged", [](auto& s) { s.memory.half(s.profile.autoSave.saveFileStatus, 0); },
            LiveErrorCase::differentSave },
        { "different save file", [](auto& s) { s.memory.byte(s.profile.autoSave.differentSaveFile, 1); },
            LiveErrorCase::differentSave },
        { "saved since",
            [](auto& s) { s.memory.word(s.profile.idle.saveCounter, LiveSaveScenario::counter + 1); },
            LiveErrorCase::differentSave },
        { "saved party differs in its sixth record", [](auto& s) { s.block1[s.partyBytes() + 599] ^= 1; },
            LiveErrorCase::changedParty },
    };
    for (const auto& testCase : cases) {
        LiveSaveScenario changed(*GetParam());
        testCase.change(changed);
        EXPECT_EQ(changed.refusal(), testCase.error) << testCase.what;
    }
    // The live party moved on after the observation was made.
    LiveSaveScenario moved(*GetParam());
    // Taken before the live party changes, so it still agrees with the save. Its guard covers just
    // the count byte, which is why the error is changedParty and not staleObservation.
    const auto observed = moved.observation();
    moved.memory.byte(moved.profile.party.party + 599, 0x55);
    EXPECT_EQ(moved.refusal(observed), LiveErrorCase::changedParty);
}

INSTANTIATE_TEST_SUITE_P(Hacks, ReplacementLiveSave,
    ::testing::Values(&GameProfile::radicalRed(), &GameProfile::redux(), &GameProfile::inclementEmerald()));

TEST(ReplacementLiveSave, CoversExactlyTheThreeHacks)
{
    // Compares whole sets, so a ROM added to or dropped from replacementROMs() fails here until
    // this list follows; the suite above names the same three profiles.
    EXPECT_EQ(GameTradeROMs::replacementROMs(),
        (std::set<std::string, std::less<>> { GameProfile::radicalRed().sha1, GameProfile::redux().sha1,
            GameProfile::inclementEmerald().sha1 }));
}

} // namespace
} // namespace prylfeatures
