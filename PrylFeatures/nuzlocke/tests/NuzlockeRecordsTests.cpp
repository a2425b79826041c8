/*
 * Checks the rules and the JSON forms of the records that describe an area, an encounter and a
 * capture on its way to the party or a box. The make functions build a record and refuse bad
 * values, validate() checks one that already exists, and the JSON reader looks only at types and
 * number ranges. Because of that split, a record filled in directly or read from JSON can break a
 * rule until validate() is called, and several tests use this to build one. Rule violations
 * surface as a single error case, reader failures as JSON exceptions.
 */
#include "PrylFeatures/nuzlocke/NuzlockeRecords.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <nlohmann/json.hpp>

#include <functional>

using namespace prylfeatures;
using namespace nuzlocketest;
using Invalid = std::function<void()>;

namespace {

constexpr auto invalidEvent = NuzlockeError::Case::invalidEvent;

TEST(NuzlockeArea, StaticEncountersFormAreaZeroOfTheirOwn)
{
    // A static encounter does not belong to the area it was met in: make() replaces 17 with 0,
    // while without a static ID the 17 stays.
    const NuzlockeArea roamer = NuzlockeArea::make(fireRed, 17, "roamer-3");
    EXPECT_EQ(roamer, (NuzlockeArea { fireRed, 0, "roamer-3" }));
    EXPECT_EQ(NuzlockeArea::make(fireRed, 17, std::nullopt).area, 17);
    // The upper limits of both fields: area 255 and a static ID of 64 characters.
    EXPECT_NO_THROW(NuzlockeArea::make(fireRed, 255, std::string(64, '_')));
    // validate() checks and never rewrites.
    const NuzlockeArea stored { fireRed, 17, "roamer-3" };
    EXPECT_NO_THROW(stored.validate());
    EXPECT_EQ(stored.area, 17);
}

TEST(NuzlockeArea, RefusesWhatTheAreaRuleForbids)
{
    // Each tuple holds the arguments of one make() call. The first shows that the area is checked
    // before it is replaced: 300 is refused although the static ID would have turned it into 0.
    // The last differs from a valid call in its cartridge alone.
    const std::vector<std::tuple<std::string, std::int64_t, std::optional<std::string>>> cases {
        { fireRed, 300, "roamer-3" },
        { fireRed, -1, std::nullopt },
        { fireRed, 256, std::nullopt },
        { fireRed, 1, std::string(65, 'a') },
        { fireRed, 1, "" },
        { fireRed, 1, "Roamer" },
        { fireRed, 1, "a b" },
        { fireRed, 1, "a.b" },
        { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdd", 1, std::nullopt },
    };
    for (const auto& fields : cases)
        expectError(invalidEvent, [&] { std::apply(NuzlockeArea::make, fields); });
}

TEST(NuzlockeEncounter, SpeciesBoundsFollowTheCartridge)
{
    const NuzlockePokemonID shedinja { 1, 2, true };
    const NuzlockePokemonID other { 1, 2, false };
    // Species 493 is accepted on this cartridge and refused on the other in the first case below,
    // so the limit comes from the area's ROM.
    EXPECT_NO_THROW(NuzlockeEncounter::make(encounterID, area(1, radicalRed), other, 493, 493, false));
    EXPECT_NO_THROW(NuzlockeEncounter::make(encounterID, area(1), shedinja, 292, 290, false));
    // The Shedinja flag and species 292 must agree both ways: 292 without the flag fails, and so
    // does the flag with 291. These are National Dex numbers, unlike the internal ones inside a
    // game record.
    const std::vector<Invalid> cases {
        [&] { NuzlockeEncounter::make(encounterID, area(1), other, 493, 493, false); },
        [&] { NuzlockeEncounter::make(encounterID, area(1, radicalRed), other, 0, 1, false); },
        [&] { NuzlockeEncounter::make(encounterID, area(1), other, 0, 1, false); },
        [&] { NuzlockeEncounter::make(encounterID, area(1), other, 1, 387, false); },
        [&] { NuzlockeEncounter::make(encounterID, area(1), other, 292, 290, false); },
        [&] { NuzlockeEncounter::make(encounterID, area(1), shedinja, 291, 290, false); },
        [&] { NuzlockeEncounter::make(std::string(32, 'A'), area(1), other, 1, 1, false); },
        [&] { NuzlockeEncounter::make(encounterID, area(256), other, 1, 1, false); },
    };
    for (const Invalid& action : cases)
        expectError(invalidEvent, action);
    // The encounter keeps the area it was given.
    const NuzlockeArea unnormalised { fireRed, 9, "roamer-1" };
    // Has a static ID together with area 9, a pair NuzlockeArea::make would have changed to area
    // 0. The encounter takes it as it is.
    EXPECT_EQ(NuzlockeEncounter::make(encounterID, unnormalised, other, 1, 1, false).area, unnormalised);
}

TEST(NuzlockeCaptureIntent, RecordSizesAndTrainerGender)
{
    const NuzlockeEncounter met = encounter();
    const NuzlockeCaptureIntent valid = intent(met);
    EXPECT_NO_THROW(valid.validate());
    EXPECT_EQ(NuzlockeCaptureIntent::make(met.id, checkpoint, valid.source, valid.nativeTrainer, 1, 2).kind,
        "capture_intent");
    // Sizes are exact: 100 bytes for the source and 13 for the trainer, so one more or one less
    // fails. Byte 8 of the trainer is the gender, for which 2 is refused. Hashes must be
    // lowercase.
    const std::vector<std::function<void(NuzlockeCaptureIntent&)>> breaks {
        [](auto& i) { i.source.resize(99); },
        [](auto& i) { i.source.resize(101); },
        [](auto& i) { i.nativeTrainer.resize(12); },
        [](auto& i) { i.nativeTrainer.resize(14); },
        [](auto& i) { i.nativeTrainer[8] = 2; },
        [](auto& i) { i.kind = "capture_finalized"; },
        [](auto& i) { i.checkpointSHA256 = std::string(64, 'C'); },
        [](auto& i) { i.encounter = "short"; },
    };
    for (const auto& change : breaks) {
        // Every change starts from a new copy, so each refusal has one cause.
        NuzlockeCaptureIntent broken = valid;
        change(broken);
        expectError(invalidEvent, [&] { broken.validate(); });
    }
}

TEST(NuzlockeCaptureDestination, NativeLocationsMapToPartyAndBoxes)
{
    // Locations 0 to 5 are party slots, and from 6 on they count through boxes of 30. Location 35
    // is 29 past the party, the last slot of box 0; 36 opens box 1; 755 gives 749 = 24 × 30 + 29,
    // the last slot of box 24. 756 lies beyond that and is refused.
    EXPECT_EQ(NuzlockeCaptureDestination::make(5), (NuzlockeCaptureDestination { "party", 5, std::nullopt }));
    EXPECT_EQ(NuzlockeCaptureDestination::make(6), (NuzlockeCaptureDestination { "pc", 0, 0 }));
    EXPECT_EQ(NuzlockeCaptureDestination::make(35), (NuzlockeCaptureDestination { "pc", 29, 0 }));
    EXPECT_EQ(NuzlockeCaptureDestination::make(36), (NuzlockeCaptureDestination { "pc", 0, 1 }));
    EXPECT_EQ(NuzlockeCaptureDestination::make(755), (NuzlockeCaptureDestination { "pc", 29, 24 }));
    expectError(invalidEvent, [] { NuzlockeCaptureDestination::make(756); });
    // Slot -1 reads without complaint, and only validate() refuses it.
    const auto read
        = nlohmann::json { { "kind", "party" }, { "slot", -1 } }.get<NuzlockeCaptureDestination>();
    expectError(invalidEvent, [&] { read.validate(); });
}

TEST(NuzlockeCaptureFinalized, DeliveredRecordFitsItsDestination)
{
    const NuzlockeEncounter met = encounter();
    const std::vector<std::uint8_t> party = partyRecord(met.pokemon);
    const std::vector<std::uint8_t> box = partyRecord(met.pokemon, 80);
    // Location 40 is 34 past the party, so box 1, slot 4, where an 80-byte record belongs.
    EXPECT_NO_THROW(
        NuzlockeCaptureFinalized::make(met.id, checkpoint, box, NuzlockeCaptureDestination::make(40)));
    // The record's length must suit the destination: 80 bytes do not fit the party and 100 do not
    // fit a box. A party destination must not name a box either, not even box 0.
    const std::vector<Invalid> cases {
        [&] { NuzlockeCaptureFinalized::make(met.id, checkpoint, box, NuzlockeCaptureDestination::make(0)); },
        [&] {
            NuzlockeCaptureFinalized::make(met.id, checkpoint, party, NuzlockeCaptureDestination::make(6));
        },
        [&] {
            NuzlockeCaptureFinalized::make(met.id, checkpoint, party, { "party", 0, 0 });
        },
        [&] {
            NuzlockeCaptureFinalized::make(met.id, "abc", party, { "party", 0, std::nullopt });
        },
    };
    for (const Invalid& action : cases)
        expectError(invalidEvent, action);
}

TEST(NuzlockeRecordJson, RoundTripsAndLeavesOutAbsentMembers)
{
    const NuzlockeEncounter met = encounter(encounterID, NuzlockeArea { fireRed, 0, "roamer-2" });
    // Location 100 is a box slot, so this covers a destination with a box, while finalized(met)
    // below covers one without.
    const NuzlockeCaptureFinalized boxed = NuzlockeCaptureFinalized::make(
        met.id, checkpoint, partyRecord(met.pokemon, 80), NuzlockeCaptureDestination::make(100));
    EXPECT_EQ(nlohmann::json(met).get<NuzlockeEncounter>(), met);
    EXPECT_EQ(nlohmann::json(intent(met)).get<NuzlockeCaptureIntent>(), intent(met));
    EXPECT_EQ(nlohmann::json(boxed).get<NuzlockeCaptureFinalized>(), boxed);
    EXPECT_EQ(nlohmann::json(finalized(met)).get<NuzlockeCaptureFinalized>(), finalized(met));

    const nlohmann::json plain = area(4);
    EXPECT_FALSE(plain.contains("static_id"));
    EXPECT_FALSE(nlohmann::json(finalized(met))["destination"].contains("box"));
    // A null static ID reads the same as a missing one, though the writer leaves the key out.
    const nlohmann::json nullStatic { { "rom", fireRed }, { "area", 4 }, { "static_id", nullptr } };
    EXPECT_EQ(nullStatic.get<NuzlockeArea>(), area(4));
}

TEST(NuzlockeRecordJson, ReaderFailsOnTypesRangesBase64AndUnknownTexts)
{
    nlohmann::json intentJson = intent(encounter());
    // Each lambda is called on the spot and spoils one member of its own copy, so intentJson is
    // still intact for the check after the loop.
    const std::vector<nlohmann::json> broken {
        [&] {
            auto j = intentJson;
            j["source"] = "not base64!";
            return j;
        }(),
        [&] {
            auto j = intentJson;
            // 2 to the power of 32, one more than an unsigned 32-bit number holds; it must fail
            // and not wrap to 0.
            j["rng_state"] = 4294967296;
            return j;
        }(),
        [&] {
            auto j = intentJson;
            j["rng_state"] = -1;
            return j;
        }(),
        [&] {
            auto j = intentJson;
            j.erase("lc_flag");
            return j;
        }(),
        [&] {
            auto j = intentJson;
            j["encounter"] = 7;
            return j;
        }(),
    };
    for (const nlohmann::json& json : broken)
        EXPECT_THROW(json.get<NuzlockeCaptureIntent>(), nlohmann::json::exception) << json.dump();
    // The reader checks no rule, not even the fixed kind.
    intentJson["kind"] = "other";
    // The same kind of mismatch that validate() refuses passes here, so a caller has to validate
    // what it has read.
    EXPECT_EQ(intentJson.get<NuzlockeCaptureIntent>().kind, "other");

    EXPECT_EQ(nlohmann::json("interrupted").get<NuzlockeOutcome>(), NuzlockeOutcome::interrupted);
    EXPECT_EQ(nlohmann::json("whiteout").get<NuzlockeCause>(), NuzlockeCause::whiteout);
    // The texts of outcomes and causes are matched exactly: a capital letter is enough to fail,
    // and an unknown text does not fall back to a default.
    EXPECT_THROW(nlohmann::json("Caught").get<NuzlockeOutcome>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json("drowned").get<NuzlockeCause>(), nlohmann::json::exception);
}

} // namespace
