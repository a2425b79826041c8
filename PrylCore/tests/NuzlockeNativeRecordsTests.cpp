/*
 * Checks the rules that the native event, checkpoint and recovered save must satisfy. Each table
 * row applies one named change to a copy of a valid sample and says whether the record stays
 * valid; expectValidity then runs validate() and make() and requires them to agree. A last table
 * edits a checkpoint and an event together, to test when the one belongs to the other. Every row
 * relies on the untouched samples being valid, which the None and Same rows confirm.
 */
#include "PrylCore/NuzlockeNativeRecords.hpp"

#include "PrylCore/tests/NuzlockeSamples.hpp"
#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using prylcore::NuzlockeNativeCheckpoint;
using prylcore::NuzlockeNativeEvent;
using prylcore::NuzlockeNativeEventError;
using prylcore::NuzlockeNativeRecoveredSave;
using prylcoretests::counting;
using prylcoretests::thrown;
using Kind = NuzlockeNativeEvent::Kind;

// One change to a valid record and whether the record stays valid after it.
template <typename Record> struct Change {
    // Used as the test's name and in failure messages, so it must be unique within its table.
    const char* name;
    // Receives a private copy of the sample, so rows cannot influence each other.
    std::function<void(Record&)> apply;
    bool staysValid;
};

// Runs one row for any record type that has validate(), a static make() and equality. A refused
// record must give the same error from both ways in; an accepted one must come out of make()
// unchanged.
template <typename Record> void expectValidity(const Record& sample, const Change<Record>& change)
{
    Record record = sample;
    change.apply(record);
    // Holds the error if validate() threw one and is empty otherwise, so its presence is the
    // verdict.
    const auto error = thrown<NuzlockeNativeEventError>([&] { record.validate(); });
    EXPECT_EQ(error.has_value(), !change.staysValid) << change.name;
    if (error) {
        EXPECT_EQ(*error, NuzlockeNativeEventError(NuzlockeNativeEventError::Case::invalid));
        EXPECT_EQ(thrown<NuzlockeNativeEventError>([&] { Record::make(record); }), error) << change.name;
    } else {
        // Equality here means make() does not quietly correct or normalise fields, such as turning
        // an uppercase ROM hash into lowercase.
        EXPECT_EQ(Record::make(record), record);
    }
}

TEST(NuzlockeNativeEvent, KindsHaveTheNativeNumbers)
{
    // Valid numbers run from 1 to 6. Those on either side give an empty optional instead of an
    // enum value without a name.
    EXPECT_EQ(NuzlockeNativeEvent::kindFromRawValue(0), std::nullopt);
    EXPECT_EQ(NuzlockeNativeEvent::kindFromRawValue(1), Kind::wildStart);
    EXPECT_EQ(NuzlockeNativeEvent::kindFromRawValue(3), Kind::death);
    EXPECT_EQ(NuzlockeNativeEvent::kindFromRawValue(6), Kind::captureDelivered);
    EXPECT_EQ(NuzlockeNativeEvent::kindFromRawValue(7), std::nullopt);
}

using EventChange = Change<NuzlockeNativeEvent>;

// Adds nothing to the base class; it only fixes the parameter type and gives the suite its name.
class NuzlockeNativeEventRules : public testing::TestWithParam<EventChange> { };

TEST_P(NuzlockeNativeEventRules, Hold)
{
    expectValidity(prylcoretests::sampleEvent(), GetParam());
}

// The sample already sits on the upper limits, with partyCount 6 and sourceKind 2, so 7 and 3 are
// the first values refused. Zero is refused for both generations and the sequence but allowed for
// battleSerial. partySlot and outcome have no such limit, as 200 and 255 pass. A trainer may be
// absent, but if present it must have exactly 13 bytes, so 12 and 14 both fail.
INSTANTIATE_TEST_SUITE_P(Changes, NuzlockeNativeEventRules,
    testing::Values(EventChange { "None", [](auto&) {}, true },
        EventChange { "ZeroGeneration", [](auto& e) { e.generation = 0; }, false },
        EventChange { "ZeroNativeGeneration", [](auto& e) { e.nativeGeneration = 0; }, false },
        EventChange { "ZeroSequence", [](auto& e) { e.sequence = 0; }, false },
        EventChange { "ZeroBattleSerial", [](auto& e) { e.battleSerial = 0; }, true },
        EventChange { "PartyCountSeven", [](auto& e) { e.partyCount = 7; }, false },
        EventChange { "SourceKindThree", [](auto& e) { e.sourceKind = 3; }, false },
        EventChange { "PartySlot200", [](auto& e) { e.partySlot = 200; }, true },
        EventChange { "Outcome255", [](auto& e) { e.outcome = 255; }, true },
        EventChange { "NoTrainer", [](auto& e) { e.trainer.reset(); }, true },
        EventChange { "FourteenByteTrainer", [](auto& e) { e.trainer = counting(14); }, false },
        EventChange { "TwelveByteTrainer", [](auto& e) { e.trainer = counting(12); }, false },
        EventChange { "ShortPokemon", [](auto& e) { e.pokemon.pop_back(); }, false },
        EventChange { "LongParty", [](auto& e) { e.party.push_back(0); }, false },
        EventChange { "UppercaseROM",
            [](auto& e) {
                // Puts two uppercase hex digits in place of the leading 41. The length stays 40,
                // so only the letter case can be the reason for refusal.
                e.rom[0] = 'A';
                e.rom[1] = 'B';
            },
            false },
        EventChange { "ShortROM", [](auto& e) { e.rom.pop_back(); }, false },
        EventChange { "UnknownKind", [](auto& e) { e.kind = static_cast<Kind>(7); }, false }),
    [](const auto& info) { return info.param.name; });

using CheckpointChange = Change<NuzlockeNativeCheckpoint>;

class NuzlockeNativeCheckpointRules : public testing::TestWithParam<CheckpointChange> { };

TEST_P(NuzlockeNativeCheckpointRules, Hold)
{
    expectValidity(prylcoretests::sampleCheckpoint(), GetParam());
}

// Data may hold 1 to 196,608 bytes (192 * 1024), and the two size rows sit on either side of that
// limit. SHA1Baseline keeps valid hex digits but cuts them to 40, so only the length is wrong,
// while BadROM keeps the length and spoils the last digit. The trainer is required here, unlike in
// the event, and its byte 8 may be 0 or 1 but not 2.
INSTANTIATE_TEST_SUITE_P(Changes, NuzlockeNativeCheckpointRules,
    testing::Values(CheckpointChange { "None", [](auto&) {}, true },
        CheckpointChange { "EmptyData", [](auto& c) { c.data.clear(); }, false },
        CheckpointChange { "LargestData", [](auto& c) { c.data.resize(196'608); }, true },
        CheckpointChange { "DataOneByteTooLong", [](auto& c) { c.data.resize(196'609); }, false },
        CheckpointChange { "AllZeroSeed", [](auto& c) { c.seed.assign(32, 0); }, false },
        CheckpointChange { "OneNonZeroSeedByte",
            [](auto& c) {
                // One non-zero byte in the very last place is enough, so the check has to look at
                // all 32 bytes before refusing a seed.
                c.seed.assign(32, 0);
                c.seed[31] = 1;
            },
            true },
        CheckpointChange { "ShortSeed", [](auto& c) { c.seed.pop_back(); }, false },
        CheckpointChange { "UppercaseBaseline", [](auto& c) { c.baselineSHA256[0] = 'F'; }, false },
        CheckpointChange { "SHA1Baseline", [](auto& c) { c.baselineSHA256.resize(40); }, false },
        CheckpointChange { "BadROM", [](auto& c) { c.rom[39] = 'g'; }, false },
        CheckpointChange { "TrainerByte8IsTwo", [](auto& c) { c.nativeTrainer[8] = 2; }, false },
        CheckpointChange { "TrainerByte8IsZero", [](auto& c) { c.nativeTrainer[8] = 0; }, true },
        CheckpointChange { "TwelveByteTrainer", [](auto& c) { c.nativeTrainer.resize(12); }, false },
        CheckpointChange { "EmptyTrainer", [](auto& c) { c.nativeTrainer.clear(); }, false },
        CheckpointChange { "DeliveryLocation426", [](auto& c) { c.deliveryLocation = 426; }, false },
        CheckpointChange { "NoDeliveryLocation", [](auto& c) { c.deliveryLocation.reset(); }, true },
        CheckpointChange { "ZeroNativeGeneration", [](auto& c) { c.nativeGeneration = 0; }, false },
        CheckpointChange { "ZeroEventSequence", [](auto& c) { c.eventSequence = 0; }, false }),
    [](const auto& info) { return info.param.name; });

using RecoveredSaveChange = Change<NuzlockeNativeRecoveredSave>;

class NuzlockeNativeRecoveredSaveRules : public testing::TestWithParam<RecoveredSaveChange> { };

TEST_P(NuzlockeNativeRecoveredSaveRules, Hold)
{
    expectValidity(prylcoretests::sampleRecoveredSave(), GetParam());
}

// The image must be exactly 131,072 bytes (128 * 1024); one byte fewer or more is refused. Both
// Pokémon fields likewise fail when a byte is missing or added.
INSTANTIATE_TEST_SUITE_P(Changes, NuzlockeNativeRecoveredSaveRules,
    testing::Values(RecoveredSaveChange { "None", [](auto&) {}, true },
        RecoveredSaveChange { "ShortImage", [](auto& s) { s.image.resize(131'071); }, false },
        RecoveredSaveChange { "LongImage", [](auto& s) { s.image.resize(131'073); }, false },
        RecoveredSaveChange {
            "DeliveredWithoutLocation", [](auto& s) { s.deliveryLocation.reset(); }, false },
        RecoveredSaveChange { "NeitherDeliveredNorLocated",
            [](auto& s) {
                // Both fields change together, because a delivered capture needs a location:
                // clearing the location alone is the refused case in the row above.
                s.deliveryLocation.reset();
                s.captureDelivered = false;
            },
            true },
        RecoveredSaveChange { "DeliveryLocation426", [](auto& s) { s.deliveryLocation = 426; }, false },
        RecoveredSaveChange { "ZeroNativeGeneration", [](auto& s) { s.nativeGeneration = 0; }, false },
        RecoveredSaveChange { "ZeroEventSequence", [](auto& s) { s.eventSequence = 0; }, false },
        RecoveredSaveChange { "ShortOriginal", [](auto& s) { s.originalPokemon.pop_back(); }, false },
        RecoveredSaveChange { "LongDelivered", [](auto& s) { s.deliveredPokemon.push_back(1); }, false }),
    [](const auto& info) { return info.param.name; });

struct BelongingCase {
    const char* name;
    // Gets both records, since a mismatch can be made on either side.
    std::function<void(NuzlockeNativeCheckpoint&, NuzlockeNativeEvent&)> apply;
    // False covers two causes: the records disagree, or one of them is invalid by itself.
    bool belongs;
};

class NuzlockeNativeCheckpointForEvent : public testing::TestWithParam<BelongingCase> { };

TEST_P(NuzlockeNativeCheckpointForEvent, BelongsOnlyToItsOwnValidEvent)
{
    // The two samples agree on every field that is compared, so a row has to change only one side
    // to break the match.
    NuzlockeNativeCheckpoint checkpoint = prylcoretests::sampleCheckpoint();
    NuzlockeNativeEvent event = prylcoretests::sampleEvent();
    GetParam().apply(checkpoint, event);
    // Looks only at whether the record error was thrown, not at which case it carries.
    EXPECT_EQ(thrown<NuzlockeNativeEventError>([&] { checkpoint.validate(event); }).has_value(),
        !GetParam().belongs);
}

// The mismatching numbers, such as serial 1 and sequence 18, are non-zero, and the changed ROM
// still has 40 lowercase hex digits, so it is the comparison that refuses them. The event's
// generation may differ because a checkpoint holds no such field. In the last two rows the shared
// fields still match, but one record breaks its own rules.
INSTANTIATE_TEST_SUITE_P(Pairs, NuzlockeNativeCheckpointForEvent,
    testing::Values(BelongingCase { "Same", [](auto&, auto&) {}, true },
        BelongingCase { "OtherBattleSerial", [](auto& c, auto&) { c.battleSerial = 1; }, false },
        BelongingCase { "OtherKind", [](auto& c, auto&) { c.kind = Kind::death; }, false },
        BelongingCase { "OtherSequence", [](auto& c, auto&) { c.eventSequence = 18; }, false },
        BelongingCase { "OtherNativeGeneration", [](auto& c, auto&) { c.nativeGeneration = 3; }, false },
        BelongingCase { "OtherROM", [](auto& c, auto&) { c.rom[0] = '5'; }, false },
        BelongingCase { "SessionGenerationIsNotCompared", [](auto&, auto& e) { e.generation = 99; }, true },
        BelongingCase { "InvalidEvent", [](auto&, auto& e) { e.partyCount = 7; }, false },
        BelongingCase { "InvalidCheckpoint", [](auto& c, auto&) { c.seed.assign(32, 0); }, false }),
    [](const auto& info) { return info.param.name; });

} // namespace
