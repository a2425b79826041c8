/*
 * Feeds hand-built parties to the delivery planner and checks where the traded record lands, or
 * which error stops it. The planner is entered in three ways: `receivable` checks a trade that
 * does not exist yet, `plan` handles a proposed trade, and `planCommitted` handles a trade that
 * has already taken the given record away. The fixture builds requests from one shared set of
 * records and turns a thrown `TradeDeliveryError` into a value that can be compared. Several tests
 * run the same party through more than one entry, because `receivable` and `plan` must agree while
 * `planCommitted` may differ only over mail and matching. A refusal case is therefore a single
 * table row that states both outcomes.
 */
#include "PrylTrade/TradeDeliveryError.hpp"
#include "PrylTrade/TradeDeliveryPlanner.hpp"
#include "PrylTrade/tests/DeliveryFixtures.hpp"
#include "PrylTrade/tests/EvolutionFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace pryltrade {
namespace {

using namespace fixtures;
using Kind = TradeDeliveryPlan::Disposition::Kind;
using PlanError = TradeDeliveryError::Case;

// The records the planner tests trade and keep in parties.
struct PlannerRecordSet {
    // Personality and trainer id together mark an individual. `incoming` and `given` differ in
    // both, so neither is ever taken for an altered copy of the other.
    const PartyMon incoming = encryptedMon({ .personality = 0x0BADF00D, .otId = 0x00031337, .species = 25 });
    const PartyMon given = encryptedMon({ .personality = 0x0C0FFEE5, .otId = 0x00054321, .species = 1 });
    // The bytes the planner should write for `incoming`. It must stay below `incoming`, because
    // default member initialisers run in declaration order and this one reads that record.
    const PartyMon delivered = incoming.sanitised(pikachuName());
    // The bystanders share trainer id 9 but each has its own personality, so none of them matches
    // a traded record. They are safe members under a species count of 412.
    const PartyMon other1 = encryptedMon({ .personality = 101, .otId = 9, .species = 16 });
    const PartyMon other2 = encryptedMon({ .personality = 202, .otId = 9, .species = 19 });
    const PartyMon other3 = encryptedMon({ .personality = 303, .otId = 9, .species = 10 });
    const PartyMon other4 = encryptedMon({ .personality = 404, .otId = 9, .species = 13 });
    const PartyMon other5 = encryptedMon({ .personality = 505, .otId = 9, .species = 21 });

    // Edits a copy of the raw bytes and keeps the storage. The checksum is not recomputed, so a
    // change to the checksummed data or to the checksum itself yields a damaged record, while a
    // change elsewhere leaves it intact.
    static PartyMon withByte(const PartyMon& mon, std::size_t offset, std::uint8_t value)
    {
        auto bytes = mon.bytes();
        bytes[offset] = value;
        return PartyMon(bytes, mon.storage());
    }

    // The record with one byte changed.
    static PartyMon changed(const PartyMon& mon, std::size_t offset)
    {
        // The cast wraps 255 to 0, so the new byte differs from the old one whatever it was.
        return withByte(mon, offset, static_cast<std::uint8_t>(mon.bytes()[offset] + 1));
    }
};

class TradeDeliveryPlannerTest : public testing::Test, protected PlannerRecordSet {
protected:
    // The defaults give a plain trade: no fallback evidence, no evolution, and the name that
    // `delivered` carries. `gave` has no default, so each test says whether the ledger knows the
    // given record.
    TradeDeliveryRequest request(std::optional<PartyMon> gave, TradeOfferedFallback fallback = {},
        TradeNickname nickname = { TradeNickname::SpeciesNameBytes { pikachuName() } },
        std::optional<TradeEvolutionCalculation> evolution = std::nullopt,
        std::vector<TradeEvolutionSavePatch> patches = {},
        TradeDeliveryIdentity identity = fireRedIdentity()) const
    {
        // With an evolution, the request must carry the record that evolved. An evolution whose
        // original is another record is refused as `unsafeIncoming`.
        const auto& original = evolution ? evolution->original : incoming;
        return { "trade-42", identity, original, nickname, gave, fallback, evolution, patches };
    }

    TradeDeliveryPlan plan(const TradePartyImage& party) const
    {
        // 30 is the obedience cap and 412 the species count, so species 1 to 411 are accepted. The
        // request and the running game use the same identity, which gets the call past the first
        // check.
        return TradeDeliveryPlanner::plan(request(given), fireRedIdentity(), party, 30, 412);
    }

    // Empty means that planning succeeded. Only `TradeDeliveryError` is caught; a `PartyMonError`
    // passes through and fails the test, so a name that cannot be applied has to be tested with
    // `EXPECT_THROW`.
    static std::optional<TradeDeliveryError> planError(const std::function<void()>& planning)
    {
        try {
            planning();
        } catch (const TradeDeliveryError& error) {
            return error;
        }
        return std::nullopt;
    }

    std::optional<TradeDeliveryError> planError(const TradePartyImage& party) const
    {
        return planError([&] { (void)plan(party); });
    }
};

// With a count of 0 the append slot is 0. This test also looks at the other fields of the plan,
// which later tests leave out.
TEST_F(TradeDeliveryPlannerTest, AppendsToAnEmptyParty)
{
    const auto party = partyOf({}, 0);
    const auto result = plan(party);
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::append, 0 }));
    EXPECT_EQ(result.preimage, party);
    EXPECT_EQ(result.postimage, partyOf({ delivered }));
    EXPECT_EQ(result.received, delivered);
    EXPECT_TRUE(result.changesParty());
    EXPECT_EQ(result.tradeID, "trade-42");
    EXPECT_EQ(result.identity, fireRedIdentity());
    EXPECT_TRUE(std::ranges::equal(result.received.nickname(), pikachuName()));
    // `delivered` is itself made by `sanitised`, so comparing with it cannot show what sanitising
    // does. The literal bytes do: the seven-byte trainer name ends up filled with 0xFF.
    EXPECT_EQ(
        result.received.otName(), (std::array<std::uint8_t, 7> { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
}

// The append slot is the old count: two members fill slots 0 and 1, so the record goes to slot 2.
TEST_F(TradeDeliveryPlannerTest, AppendsAfterTheLastMember)
{
    const auto result = plan(partyOf({ other1, other2 }));
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::append, 2 }));
    EXPECT_EQ(result.postimage, partyOf({ other1, other2, delivered }));
}

// Six members are no obstacle when one of them is the given record, since replacing keeps the
// count. `partyFull` is for a full party that holds neither traded record.
TEST_F(TradeDeliveryPlannerTest, ReplacesTheGivenPokemonInAFullParty)
{
    const auto result = plan(partyOf({ other1, other2, other3, given, other4, other5 }));
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::replace, 3 }));
    EXPECT_EQ(result.postimage, partyOf({ other1, other2, other3, delivered, other4, other5 }));
}

// Planning again after the delivery must be harmless: the record is found in slot 2, and the party
// image stays as it was.
TEST_F(TradeDeliveryPlannerTest, AlreadyDeliveredChangesNothing)
{
    const auto party = partyOf({ other1, other2, delivered });
    const auto result = plan(party);
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::alreadyPresent, 2 }));
    EXPECT_EQ(result.postimage, party);
    EXPECT_FALSE(result.changesParty());
}

// Here the given record has the very bytes of the one to deliver, so a single copy matches both
// sides. It counts as already present, not as both being in the party. With two copies the
// incoming side is reported, although the outgoing side is just as ambiguous.
TEST_F(TradeDeliveryPlannerTest, RecordEqualToTheGivenOneIsPresentOnceOrAmbiguous)
{
    const auto sameRecord = [&](const TradePartyImage& party) {
        return TradeDeliveryPlanner::plan(request(delivered), fireRedIdentity(), party, 30, 412);
    };
    EXPECT_EQ(sameRecord(partyOf({ other1, delivered })).disposition,
        (TradeDeliveryPlan::Disposition { Kind::alreadyPresent, 1 }));
    EXPECT_EQ(planError([&] {
        (void)sameRecord(partyOf({ other1, delivered, delivered }));
    }),
        TradeDeliveryError::of(PlanError::ambiguousIncoming));
}

// A party holding the given record exactly and, beside it, another record of the same individual (a twin an
// earlier committed trade left): the given record is the one replaced, before the trade and once committed,
// and the twin stays.
TEST_F(TradeDeliveryPlannerTest, ATwinBesideTheGivenRecordStaysAndTheGivenOneIsReplaced)
{
    // Byte 86 lies in the party-only part after the 80-byte box record. The checksum does not
    // cover it and personality and trainer id stay the same, so the twin is a safe member and the
    // same individual, but not an exact match.
    const auto twin = changed(given, 86);
    const struct {
        TradePartyImage party;
        std::int64_t givenSlot;
    } parties[] { { partyOf({ other1, given, twin }), 1 }, { partyOf({ twin, other1, given }), 2 } };
    // The twin stands once after and once before the given record, so a planner that took the
    // first record of the individual would fail on the second party, choosing slot 0 instead of 2.
    for (const auto& [party, givenSlot] : parties) {
        SCOPED_TRACE(givenSlot);
        const TradeDeliveryPlan::Disposition replaced { Kind::replace, givenSlot };
        EXPECT_EQ(plan(party).disposition, replaced);
        EXPECT_EQ(TradeDeliveryPlanner::planCommitted(request(given), fireRedIdentity(), party, 30, 412)
                      .disposition,
            replaced);
        EXPECT_EQ(TradeDeliveryPlanner::receivable(fireRedIdentity().romSHA1(), party, incoming,
                      { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, std::nullopt, 412),
            replaced);
    }
}

struct RefusalCase {
    const char* name;
    // A function instead of a finished party, because the parameters are created outside any
    // fixture object. The test passes its own records in when it runs.
    std::function<TradePartyImage(const PlannerRecordSet&)> party;
    TradeDeliveryError error;
    // Where a committed trade's record goes instead; none where the refusal stands.
    std::optional<TradeDeliveryPlan::Disposition> committed = std::nullopt;
};

class TradeDeliveryPlannerRefusal : public TradeDeliveryPlannerTest,
                                    public testing::WithParamInterface<RefusalCase> { };

TEST_P(TradeDeliveryPlannerRefusal, RefusesTheParty)
{
    // `*this` converts to `PlannerRecordSet` although the fixture inherits it as protected,
    // because the test body is a member of a derived class.
    EXPECT_EQ(planError(GetParam().party(*this)), GetParam().error);
}

// Before the trade exists, the same party is refused for the same reason.
TEST_P(TradeDeliveryPlannerRefusal, RefusesThePartyBeforeTheTrade)
{
    EXPECT_EQ(planError([&] {
        (void)TradeDeliveryPlanner::receivable(fireRedIdentity().romSHA1(), GetParam().party(*this), incoming,
            { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, std::nullopt, 412);
    }),
        GetParam().error);
}

// A committed trade took the given Pokémon away: where only the matching rules refuse, its slot receives the
// record, so that the game holds the trade; every other refusal stands.
TEST_P(TradeDeliveryPlannerRefusal, ACommittedTradeTakesTheGivenSlotWhereOnlyMatchingRefuses)
{
    const auto party = GetParam().party(*this);
    const auto committed = [&] {
        return TradeDeliveryPlanner::planCommitted(request(given), fireRedIdentity(), party, 30, 412);
    };
    // A row without a committed disposition expects the committed trade to be refused with the
    // very error that `plan` gives.
    if (!GetParam().committed) {
        EXPECT_EQ(planError([&] { (void)committed(); }), GetParam().error);
        return;
    }
    const auto result = committed();
    EXPECT_EQ(result.disposition, *GetParam().committed);
    // The expected party is the input with one 100-byte record overwritten and the count kept, so
    // a change to any other slot fails the comparison too.
    auto expected = party.bytes();
    std::ranges::copy(delivered.bytes(), expected.begin() + result.disposition.slot * 100);
    EXPECT_EQ(result.postimage, TradePartyImage(expected, party.countByte()));
    EXPECT_EQ(result.received, delivered);
}

INSTANTIATE_TEST_SUITE_P(Cases, TradeDeliveryPlannerRefusal,
    testing::Values(RefusalCase { "partyFull",
                        [](const PlannerRecordSet& t) {
                            // Six copies of one bystander are accepted as members: repeats matter
                            // only for the two traded records. No slot holds the given record, so
                            // a committed trade has nowhere to go either.
                            return partyOf({ t.other1, t.other1, t.other1, t.other1, t.other1, t.other1 });
                        },
                        TradeDeliveryError::of(PlanError::partyFull) },
        RefusalCase { "bothPresent",
            [](const PlannerRecordSet& t) {
                // A committed trade takes slot 4 from the given record and leaves slot 1 alone, so
                // the party then holds the delivered record twice.
                return partyOf({ t.other1, t.delivered, t.other1, t.other1, t.given });
            },
            TradeDeliveryError::of(PlanError::incomingAndOutgoingBothPresent),
            TradeDeliveryPlan::Disposition { Kind::replace, 4 } },
        RefusalCase { "ambiguousIncoming",
            [](const PlannerRecordSet& t) {
                // Without the given record there is no slot to take over, so the refusal also
                // stands for a committed trade.
                return partyOf({ t.delivered, t.delivered });
            },
            TradeDeliveryError::of(PlanError::ambiguousIncoming) },
        RefusalCase { "ambiguousOutgoing",
            [](const PlannerRecordSet& t) {
                // Slots 0 and 2 hold the given record. A committed trade replaces the first and
                // leaves the copy in slot 2.
                return partyOf({ t.given, t.other1, t.given });
            },
            TradeDeliveryError::of(PlanError::ambiguousOutgoing),
            TradeDeliveryPlan::Disposition { Kind::replace, 0 } },
        RefusalCase { "sameIndividualAsTheReceived",
            [](const PlannerRecordSet& t) {
                // `incoming` still has its old names, so it is the same individual as `delivered`
                // with different bytes. That refuses a proposed trade even though the given record
                // is in slot 1, ready to be replaced.
                return partyOf({ t.incoming, t.given });
            },
            TradeDeliveryError::atSlot(PlanError::changedIncoming, 0),
            TradeDeliveryPlan::Disposition { Kind::replace, 1 } },
        RefusalCase { "changedOutgoing",
            [](const PlannerRecordSet& t) {
                // The given individual is there, but with byte 86 altered. A committed trade
                // replaces only an exact copy, so it does not overwrite this one and is refused as
                // well.
                return partyOf({ t.other1, t.other1, t.changed(t.given, 86) });
            },
            TradeDeliveryError::atSlot(PlanError::changedOutgoing, 2) },
        RefusalCase { "changedIncoming",
            [](const PlannerRecordSet& t) {
                // Byte 8 is the first byte of the nickname, outside the checksummed data. The
                // record therefore passes as a safe member and is refused in the matching step,
                // not as `unsafeParty`.
                return partyOf({ t.other1, t.changed(t.delivered, 8) });
            },
            TradeDeliveryError::atSlot(PlanError::changedIncoming, 1) },
        RefusalCase { "occupiedBeyondCount",
            [](const PlannerRecordSet& t) {
                // Six records with a count of 5: slots 0 to 4 belong to the party, and slot 5
                // should have been empty.
                return partyOf({ t.other1, t.other1, t.other1, t.other1, t.other1, t.other1 }, 5);
            },
            TradeDeliveryError::atSlot(PlanError::occupiedBeyondCount, 5) },
        RefusalCase { "partyHole",
            [](const PlannerRecordSet& t) {
                // Clearing the flags in byte 19 removes the mark that the slot has a species, so
                // slot 0 reads as empty although the count of 2 covers it.
                return partyOf({ t.withByte(t.other1, 19, 0), t.other1 });
            },
            TradeDeliveryError::atSlot(PlanError::partyHole, 0) },
        RefusalCase { "lowestFailingSlot",
            [](const PlannerRecordSet& t) {
                // Byte 40 lies in the data the checksum covers, so slots 1 and 2 are both damaged.
                // The error must name the lower one.
                return partyOf({ t.other1, t.changed(t.other1, 40), t.changed(t.other1, 40) });
            },
            TradeDeliveryError::atSlot(PlanError::unsafeParty, 1) },
        RefusalCase { "badEggInParty",
            [](const PlannerRecordSet& t) {
                // Adding one to the flags in byte 19 sets their lowest bit, the bad egg mark. The
                // species mark stays, so this is an unsafe record and not a hole.
                return partyOf({ t.other1, t.changed(t.other1, 19) }, 2);
            },
            TradeDeliveryError::atSlot(PlanError::unsafeParty, 1) },
        RefusalCase { "speciesBeyondCount",
            [](const PlannerRecordSet&) {
                // The species count is an exclusive bound: with 412, the highest species accepted
                // is 411.
                return partyOf({ encryptedMon({ .personality = 9, .species = 412 }) });
            },
            TradeDeliveryError::atSlot(PlanError::unsafeParty, 0) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradeDeliveryPlannerTest, IdentityIsCheckedBeforeEverythingElse)
{
    const auto party = partyOf({});
    const TradeDeliveryIdentity otherGeneration = fireRedIdentity(8);
    const TradeDeliveryIdentity otherToken(fireRedSHA1, "0a1b2c3d", prylcore::Uuid { 9 }, 7);
    // One identity differs in its generation, the other in its token. The cap of 0 in the call
    // would be refused as `invalidPolicy`, so getting `wrongIdentity` proves the order of the two
    // checks.
    for (const auto& identity : { otherGeneration, otherToken }) {
        EXPECT_EQ(
            planError([&] { (void)TradeDeliveryPlanner::plan(request(given), identity, party, 0, 412); }),
            TradeDeliveryError::of(PlanError::wrongIdentity));
    }
}

TEST_F(TradeDeliveryPlannerTest, PolicyOutOfRangeIsRefusedAndTheCapRefusesNothingElse)
{
    const auto party = partyOf({});
    // The cap runs from 1 to 100, so 0 and 101 are the nearest values outside it. A species count
    // of 1 is too small and 65537 too large, while 65536 is accepted.
    const std::pair<std::int64_t, std::int64_t> policies[] { { 0, 412 }, { 101, 412 }, { 30, 1 },
        { 30, 65537 } };
    for (const auto& policy : policies) {
        EXPECT_EQ(planError([&] {
            (void)TradeDeliveryPlanner::plan(
                request(given), fireRedIdentity(), party, policy.first, policy.second);
        }),
            TradeDeliveryError::of(PlanError::invalidPolicy))
            << policy.first << " " << policy.second;
    }
    // A level 100 record with a cap of 1 is still delivered, and at its own level: the cap is
    // checked for its range and not held against the record.
    const auto level100
        = encryptedMon({ .personality = 0x0BADF00D, .otId = 0x00031337, .species = 25, .level = 100 });
    const TradeDeliveryRequest request100("trade-42", fireRedIdentity(), level100,
        { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, {}, std::nullopt, {});
    EXPECT_EQ(TradeDeliveryPlanner::plan(request100, fireRedIdentity(), party, 1, 412).received.level(), 100);
}

TEST_F(TradeDeliveryPlannerTest, OutgoingEvidenceMustExistAndAgree)
{
    const auto party = partyOf({ given });
    const auto planWith = [&](std::optional<PartyMon> gave, TradeOfferedFallback fallback) {
        return planError([&] {
            (void)TradeDeliveryPlanner::plan(request(gave, fallback), fireRedIdentity(), party, 30, 412);
        });
    };
    // Either source of evidence is enough by itself, and two sources are accepted when they agree.
    EXPECT_EQ(planWith(given, { given }), std::nullopt);
    EXPECT_EQ(planWith(std::nullopt, { given }), std::nullopt);
    // One different nickname byte is a conflict. The evidence has to agree byte for byte; being
    // the same individual does not suffice.
    EXPECT_EQ(planWith(given, { withByte(given, 8, 0xC0) }),
        TradeDeliveryError::of(PlanError::conflictingOutgoingEvidence));
    EXPECT_EQ(planWith(std::nullopt, {}), TradeDeliveryError::of(PlanError::missingOutgoingEvidence));
    // Flags 0x06 mark a species and an egg. The egg is refused as evidence before the party is
    // searched, so it does not matter that the party lacks it.
    const auto egg = encryptedMon({ .personality = 77, .flags = 0x06, .species = 1 });
    EXPECT_EQ(planWith(egg, {}), TradeDeliveryError::of(PlanError::unsafeOutgoing));
}

TEST_F(TradeDeliveryPlannerTest, RecordToDeliverMustBeSafeAndNamed)
{
    const auto party = partyOf({ other1 });
    // Mail 0 is a real mail slot; a record without mail holds 0xFF. Reading 0 as "no mail" would
    // let this carrier through.
    const auto mailCarrier
        = encryptedMon({ .personality = 0x0BADF00D, .otId = 0x00031337, .species = 25, .mail = 0 });
    const TradeDeliveryRequest withMail("trade-42", fireRedIdentity(), mailCarrier,
        { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, {}, std::nullopt, {});
    EXPECT_EQ(
        planError([&] { (void)TradeDeliveryPlanner::plan(withMail, fireRedIdentity(), party, 30, 412); }),
        TradeDeliveryError::of(PlanError::unsafeIncoming));
    // With a species count of 25 the highest species accepted is 24, so species 25 is refused
    // while the bystander, species 16, would still pass.
    EXPECT_EQ(planError([&] {
        (void)TradeDeliveryPlanner::plan(request(given), fireRedIdentity(), party, 30, 25);
    }),
        TradeDeliveryError::of(PlanError::unsafeIncoming));

    // Applying this name fails with a `PartyMonError` before the record is judged. Given as text,
    // "Pikachu" must yield the same record as the ready-made name bytes.
    const auto unnamed = request(given, {}, { TradeNickname::SpeciesName { "farfetch'd" } });
    EXPECT_THROW((void)TradeDeliveryPlanner::plan(unnamed, fireRedIdentity(), party, 30, 412), PartyMonError);
    const auto named = request(given, {}, { TradeNickname::SpeciesName { "Pikachu" } });
    EXPECT_EQ(TradeDeliveryPlanner::plan(named, fireRedIdentity(), party, 30, 412).received, delivered);
}

// A cartridge of each way of holding records, with the records of a trade laid out as it holds them.
struct MailStorageCase {
    const char* name;
    std::string romSHA1;
    // Lays out the fields as bytes in the form that `storage` names. That must be the storage the
    // planner derives from `romSHA1`, since the test compares the received record's storage with
    // it.
    PartyMon::Bytes (*held)(const MonFields&);
    PartyMon::Storage storage;
};

// A committed trade whose received Pokémon holds mail: the mail is detached so that the trade can end.
class CommittedMailDelivery : public TradeDeliveryPlannerTest,
                              public testing::WithParamInterface<MailStorageCase> {
protected:
    // Both the held item and the mail are set, so the test can tell whether detaching clears the
    // two of them.
    static constexpr MonFields mailCarrier {
        .personality = 0x0BADF00D, .otId = 0x00031337, .species = 25, .heldItem = 121, .level = 12, .mail = 3
    };

    PartyMon held(const MonFields& fields) const
    {
        return PartyMon(GetParam().held(fields), GetParam().storage);
    }
    TradeDeliveryIdentity identity() const
    {
        // The qualification is needed: inside the fixture, plain `changed` finds the record helper
        // of `PlannerRecordSet`, which hides the one for identities.
        return fixtures::changed(fireRedIdentity(), { .romSHA1 = GetParam().romSHA1 });
    }
    TradeDeliveryRequest mailRequest(const PartyMon& gave) const
    {
        return { "trade-42", identity(), held(mailCarrier),
            { TradeNickname::SpeciesNameBytes { pikachuName() } }, gave, {}, std::nullopt, {} };
    }
};

TEST_P(CommittedMailDelivery, ArrivesWithoutMailInTheGivenSlotAndIsRefusedBeforeTheCommit)
{
    const auto gave = held({ .personality = 0x0C0FFEE5, .otId = 0x00054321, .species = 1 });
    const auto party = partyOf({ held({ .personality = 101, .otId = 9, .species = 16 }), gave });

    const auto result = TradeDeliveryPlanner::planCommitted(mailRequest(gave), identity(), party, 30, 412);
    // The expected record is laid out anew without item or mail, so its checksum fits its
    // contents. The held item is part of the checksummed data, so detaching has to recompute the
    // checksum as well; clearing the item alone would leave a damaged record.
    auto withoutMail = mailCarrier;
    withoutMail.heldItem = 0;
    withoutMail.mail = 0xFF;
    const auto expected = held(withoutMail).sanitised(pikachuName());
    EXPECT_EQ(result.received, expected);
    EXPECT_EQ(result.received.storage(), GetParam().storage);
    EXPECT_EQ(result.received.checksum(), result.received.computedChecksum());
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::replace, 1 }));
    EXPECT_EQ(
        result.postimage, partyOf({ held({ .personality = 101, .otId = 9, .species = 16 }), expected }));

    // The same request and party are still refused while the trade is only proposed, by `plan` and
    // by `receivable` alike.
    EXPECT_EQ(
        planError([&] { (void)TradeDeliveryPlanner::plan(mailRequest(gave), identity(), party, 30, 412); }),
        TradeDeliveryError::of(PlanError::unsafeIncoming));
    EXPECT_EQ(planError([&] {
        (void)TradeDeliveryPlanner::receivable(GetParam().romSHA1, party, held(mailCarrier),
            { TradeNickname::SpeciesNameBytes { pikachuName() } }, gave, std::nullopt, 412);
    }),
        TradeDeliveryError::of(PlanError::unsafeIncoming));
}

// The last two cases use the same byte layout and differ in cartridge and storage.
INSTANTIATE_TEST_SUITE_P(Storages, CommittedMailDelivery,
    testing::Values(
        MailStorageCase { "encrypted", fireRedSHA1, encryptedBytes, PartyMon::Storage::encrypted },
        MailStorageCase { "plaintext", "891496dd316484c2bc99d63abe64b35a13ba34ce", plaintextBytes,
            PartyMon::Storage::plaintext },
        MailStorageCase {
            "cfru", "964f951a0fdaf209e4ea1344883ef0d557bb3a80", plaintextBytes, PartyMon::Storage::cfru }),
    [](const auto& info) { return std::string(info.param.name); });

// The given Pokémon left with its mail: its mail refuses a proposed trade, not a committed one.
TEST_F(TradeDeliveryPlannerTest, ACommittedTradeWhoseGivenPokemonHeldMailTakesItsSlot)
{
    const auto gaveWithMail
        = encryptedMon({ .personality = 0x0C0FFEE5, .otId = 0x00054321, .species = 1, .mail = 2 });
    const auto party = partyOf({ gaveWithMail });
    const TradeDeliveryRequest committed("trade-42", fireRedIdentity(), incoming,
        { TradeNickname::SpeciesNameBytes { pikachuName() } }, gaveWithMail, {}, std::nullopt, {});

    const auto result = TradeDeliveryPlanner::planCommitted(committed, fireRedIdentity(), party, 30, 412);
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::replace, 0 }));
    // The bystanders are left out: the party held only the given record, so afterwards it holds
    // only the received one, with a count of 1.
    EXPECT_EQ(result.postimage, partyOf({ result.received }));
    EXPECT_EQ(
        planError([&] { (void)TradeDeliveryPlanner::plan(committed, fireRedIdentity(), party, 30, 412); }),
        TradeDeliveryError::of(PlanError::unsafeOutgoing));
}

// Mail is the one refusal of the record to deliver that a committed trade sets aside.
TEST_F(TradeDeliveryPlannerTest, ACommittedRecordWithMailAndAnotherProblemIsStillRefused)
{
    const MonFields carrier { .personality = 0x0BADF00D, .otId = 0x00031337, .species = 25, .mail = 0 };
    auto egg = carrier;
    egg.flags = 0x06;
    auto levelZero = carrier;
    levelZero.level = 0;
    // Byte 28 belongs to the stored checksum, so this record is damaged while its data is
    // untouched. Detaching mail writes a fresh checksum, which would hide such damage if the
    // record were not judged as it arrived.
    const auto damaged = withByte(
        encryptedMon(carrier), 28, static_cast<std::uint8_t>(encryptedMon(carrier).bytes()[28] + 1));
    for (const auto& record : { damaged, encryptedMon(egg), encryptedMon(levelZero) }) {
        const TradeDeliveryRequest committed("trade-42", fireRedIdentity(), record,
            { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, {}, std::nullopt, {});
        EXPECT_EQ(planError([&] {
            (void)TradeDeliveryPlanner::planCommitted(
                committed, fireRedIdentity(), partyOf({ given }), 30, 412);
        }),
            TradeDeliveryError::of(PlanError::unsafeIncoming));
    }
}

// The evolution already produced the finished record, so the plan delivers that one, and the save
// patches pass through unchanged. The evolved species is given the request's nickname here,
// because the two names have to match.
TEST_F(TradeDeliveryPlannerTest, EvolvedRecordIsDeliveredWithItsPatches)
{
    const auto kadabra = encryptedMon({ .personality = 0x0BADF00D, .otId = 0x00031337, .species = 64 });
    const auto alakazamName = pikachuName();
    const TradeEvolutionMechanics alakazam(
        65, { 55, 50, 45, 120, 135, 95 }, cubicExperience(), alakazamName, {}, {});
    const auto evolution = TradeEvolutionCalculator::calculate(kadabra, alakazam, 0, {});
    const std::vector<TradeEvolutionSavePatch> patches { { 1, 0x10, { 1, 2, 3, 4 }, { 5, 6, 7, 8 },
        0x1234 } };
    const auto result = TradeDeliveryPlanner::plan(
        request(given, {}, { TradeNickname::SpeciesNameBytes { pikachuName() } }, evolution, patches),
        fireRedIdentity(), partyOf({ other1, given }), 30, 412);
    EXPECT_EQ(result.received, evolution.received);
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::replace, 1 }));
    EXPECT_EQ(result.evolutionSavePatches, patches);

    // The same evolution under a different name no longer fits the request's nickname, and the
    // record is refused.
    const TradeEvolutionMechanics otherName(
        65, { 55, 50, 45, 120, 135, 95 }, cubicExperience(), evolvedName(), {}, {});
    const auto misnamed = TradeEvolutionCalculator::calculate(kadabra, otherName, 0, {});
    EXPECT_EQ(planError([&] {
        (void)TradeDeliveryPlanner::plan(
            request(given, {}, { TradeNickname::SpeciesNameBytes { pikachuName() } }, misnamed),
            fireRedIdentity(), partyOf({ given }), 30, 412);
    }),
        TradeDeliveryError::of(PlanError::unsafeIncoming));
}

TEST_F(TradeDeliveryPlannerTest, RecordsAreReadAsTheCartridgeHoldsThem)
{
    // Radical Red holds records as CFRU does: a damaged checksum is no reason to refuse a party member.
    const TradeDeliveryIdentity radicalRed("964f951a0fdaf209e4ea1344883ef0d557bb3a80", "0a1b2c3d", {}, 3);
    const auto damaged = withByte(other1, 28, static_cast<std::uint8_t>(other1.bytes()[28] + 1));
    // The species count of 65536 is above every 16-bit species, so that bound cannot refuse
    // anything here. What remains is the checksum, which this cartridge's storage does not hold
    // against a member, though the FireRed identity below refuses the same party.
    const auto result
        = TradeDeliveryPlanner::plan(request(given, {}, { TradeNickname::SpeciesNameBytes { pikachuName() } },
                                         std::nullopt, {}, radicalRed),
            radicalRed, partyOf({ damaged }), 30, 65536);
    EXPECT_EQ(result.received.storage(), PartyMon::Storage::cfru);
    EXPECT_EQ(result.disposition, (TradeDeliveryPlan::Disposition { Kind::append, 1 }));
    EXPECT_EQ(planError(partyOf({ damaged })), TradeDeliveryError::atSlot(PlanError::unsafeParty, 0));
}

TEST_F(TradeDeliveryPlannerTest, SameIndividualTradedBackIsMatchedNotChanged)
{
    // The Pokémon comes back: the received record is the given individual with other bytes.
    const auto returning
        = encryptedMon({ .personality = 0x0C0FFEE5, .otId = 0x00054321, .species = 1, .level = 9 });
    const auto returned = returning.sanitised(pikachuName());
    const TradeDeliveryRequest comeBack("trade-42", fireRedIdentity(), returning,
        { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, {}, std::nullopt, {});
    const auto planFor = [&](const TradePartyImage& party) {
        return TradeDeliveryPlanner::plan(comeBack, fireRedIdentity(), party, 30, 412).disposition;
    };
    // The given record is the received individual with other bytes, which would normally be
    // `changedIncoming`. Its exact match as the given record comes first, so it is replaced. In
    // the second party the returned record is likewise not reported as a changed outgoing one.
    EXPECT_EQ(
        planFor(partyOf({ other1, other2, given })), (TradeDeliveryPlan::Disposition { Kind::replace, 2 }));
    EXPECT_EQ(
        planFor(partyOf({ other1, returned })), (TradeDeliveryPlan::Disposition { Kind::alreadyPresent, 1 }));
}

TEST_F(TradeDeliveryPlannerTest, TheCheckBeforeATradeFindsThePlacesThePlanTakes)
{
    // The four parties lead to an append, a replacement, a record already present, and a
    // replacement in a full party.
    for (const auto& party : { partyOf({}, 0), partyOf({ other1, given }), partyOf({ other1, delivered }),
             partyOf({ other1, other2, other3, given, other4, other5 }) }) {
        EXPECT_EQ(TradeDeliveryPlanner::receivable(fireRedIdentity().romSHA1(), party, incoming,
                      { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, std::nullopt, 412),
            plan(party).disposition);
        EXPECT_EQ(TradeDeliveryPlanner::planCommitted(request(given), fireRedIdentity(), party, 30, 412),
            plan(party))
            << "a committed trade the rules accept is planned as they plan it";
    }
    // The party already holds the individual it would receive, under the name it had: the ledger's record
    // is named on delivery, so the two differ.
    EXPECT_EQ(planError([&] {
        (void)TradeDeliveryPlanner::receivable(fireRedIdentity().romSHA1(), partyOf({ given, incoming }),
            incoming, { TradeNickname::SpeciesNameBytes { pikachuName() } }, given, std::nullopt, 412);
    }),
        TradeDeliveryError::atSlot(PlanError::changedIncoming, 1));
}

// The check before a trade judges the record the trade delivers: evolved, when it evolves.
TEST_F(TradeDeliveryPlannerTest, TheCheckBeforeATradeJudgesTheEvolvedRecord)
{
    const auto kadabra = encryptedMon({ .personality = 0x0BADF00D, .otId = 0x00031337, .species = 64 });
    const TradeEvolutionMechanics alakazam(
        65, { 55, 50, 45, 120, 135, 95 }, cubicExperience(), pikachuName(), {}, {});
    const auto evolution = TradeEvolutionCalculator::calculate(kadabra, alakazam, 0, {});
    const TradeNickname name { TradeNickname::SpeciesNameBytes { pikachuName() } };
    // The party holds the Kadabra as the trade would name it, had it not evolved.
    const auto party = partyOf({ other1, kadabra.sanitised(pikachuName()) });
    const auto check = [&](const std::optional<TradeEvolutionCalculation>& evolving) {
        return planError([&] {
            (void)TradeDeliveryPlanner::receivable(
                fireRedIdentity().romSHA1(), party, kadabra, name, given, evolving, 412);
        });
    };
    // Without the evolution, slot 1 holds exactly the record to deliver, so it is already present
    // and nothing refuses.
    EXPECT_EQ(check(std::nullopt), std::nullopt);
    const auto planned = planError([&] {
        (void)TradeDeliveryPlanner::plan(
            request(given, {}, name, evolution), fireRedIdentity(), party, 30, 412);
    });
    // The evolved record is the same individual with other bytes, so slot 1 now refuses. The
    // assertion stops the test here if that fails, so the next line never compares two wrong
    // results that happen to agree.
    ASSERT_EQ(planned, TradeDeliveryError::atSlot(PlanError::changedIncoming, 1));
    EXPECT_EQ(check(evolution), planned);

    // `incoming` shares personality and trainer id with the Kadabra, so belonging to the same
    // individual is not enough: the evolution's original has to be the received record itself.
    auto another = evolution;
    another.original = incoming;
    EXPECT_EQ(check(another), TradeDeliveryError::of(PlanError::unsafeIncoming))
        << "an evolution of another record";
}

// Each call builds its request anew, and the whole plans are compared, not just their
// dispositions.
TEST_F(TradeDeliveryPlannerTest, PlanningIsDeterministic)
{
    const auto party = partyOf({ other1, given });
    EXPECT_EQ(plan(party), plan(party));
}

} // namespace
} // namespace pryltrade
