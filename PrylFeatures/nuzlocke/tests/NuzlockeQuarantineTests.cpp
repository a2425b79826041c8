/*
 * Checks the plan that takes dead Pokémon out of the party: what it moves to the boxes, what it
 * only faints, and which save contents it refuses. The helpers build encrypted records from a few
 * fields and lay them out as a party image and a block of box storage, and the tests compare the
 * planned bytes slot by slot. The plan returns both the old and the new state, so a test can also
 * see that nothing else moved. Personalities serve as names throughout: record(2) is the Pokémon
 * that id(2) refers to.
 */
#include "PrylFeatures/nuzlocke/NuzlockeQuarantine.hpp"

#include "PrylTrade/tests/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using prylfeatures::NuzlockePokemonID;
using prylfeatures::NuzlockeQuarantine;
using prylfeatures::NuzlockeQuarantineError;
using prylfeatures::NuzlockeQuarantinePlan;
using pryltrade::PartyMon;
using pryltrade::TradePartyImage;
using pryltrade::fixtures::MonFields;
using Failure = NuzlockeQuarantineError::Case;
using Bytes = std::vector<std::uint8_t>;
using Dead = std::set<NuzlockePokemonID>;

// fields() sets no trainer, so this has to equal the one MonFields starts with; otherwise no id()
// would match its record.
constexpr std::uint32_t otId = 0x00C0FFEE;
// Ninjask and Shedinja in the internal numbering of the games' records, which differs from their
// National Dex numbers 291 and 292.
constexpr std::uint16_t ninjask = 302;
constexpr std::uint16_t shedinja = 303;
// The one storage size that is accepted; a byte more, a byte less or nothing at all is refused.
constexpr std::size_t boxesSize = NuzlockeQuarantine::boxedSize * NuzlockeQuarantine::boxSlots;

// The remaining defaults describe a member that can fight, holds no mail and is not an egg. The
// tests rely on this and set only what should differ.
MonFields fields(std::uint32_t personality, std::uint16_t species = 25)
{
    MonFields mon;
    mon.personality = personality;
    mon.species = species;
    return mon;
}

PartyMon::Bytes record(const MonFields& mon)
{
    return pryltrade::fixtures::encryptedBytes(mon);
}

PartyMon::Bytes record(std::uint32_t personality)
{
    return record(fields(personality));
}

NuzlockePokemonID id(std::uint32_t personality, bool isShedinja = false)
{
    return { personality, otId, isShedinja };
}

// Lays the records out from slot 0 at 100 bytes each and leaves the rest zero; six is the most
// that fit. The count is the number of records passed, and an empty placeholder among them counts
// too.
TradePartyImage party(const std::vector<PartyMon::Bytes>& records)
{
    Bytes bytes(600, 0);
    for (std::size_t slot = 0; slot < records.size(); ++slot)
        std::ranges::copy(records[slot], bytes.begin() + 100 * slot);
    return TradePartyImage(bytes, static_cast<std::uint8_t>(records.size()));
}

// Each pair names a slot and its record, of which the first 80 bytes are stored: slot 300 starts
// at byte 24,000. Slots not named stay zero and are free.
Bytes boxes(const std::vector<std::pair<std::size_t, PartyMon::Bytes>>& records = {})
{
    Bytes bytes(boxesSize, 0);
    for (const auto& [slot, mon] : records)
        std::copy_n(mon.begin(), 80, bytes.begin() + 80 * slot);
    return bytes;
}

Bytes boxSlot(const Bytes& boxes, std::size_t slot)
{
    return { boxes.begin() + 80 * slot, boxes.begin() + 80 * (slot + 1) };
}

// What a party record looks like once boxed: the last 20 of its 100 bytes, current HP among them,
// are dropped.
Bytes boxed(const PartyMon::Bytes& mon)
{
    return { mon.begin(), mon.begin() + 80 };
}

Bytes partySlot(const TradePartyImage& image, std::size_t slot)
{
    const auto bytes = image.slot(slot);
    return { bytes.begin(), bytes.end() };
}

Bytes asBytes(const PartyMon::Bytes& mon)
{
    return { mon.begin(), mon.end() };
}

// Bytes 86 and 87 hold the current HP. They lie past the first 80 bytes, outside the encrypted
// data, so clearing them leaves the checksum valid. The record is taken by value and the caller's
// copy keeps its HP.
Bytes fainted(PartyMon::Bytes mon)
{
    mon[86] = mon[87] = 0;
    return asBytes(mon);
}

void expectFailure(
    Failure expected, const TradePartyImage& image, const Bytes& storage, const Dead& dead = {})
{
    try {
        NuzlockeQuarantine::plan(image, storage, dead);
        ADD_FAILURE() << "no error";
    } catch (const NuzlockeQuarantineError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

// Expects a plan whose before and after are the same, with nobody moved and no save needed.
void expectUnchanged(const TradePartyImage& image, const Bytes& storage, const Dead& dead)
{
    const auto plan = NuzlockeQuarantine::plan(image, storage, dead);
    EXPECT_EQ(plan, (NuzlockeQuarantinePlan { image, image, storage, storage, {} }));
    EXPECT_FALSE(plan.needsSave());
}

TEST(NuzlockeQuarantine, StorageThatIsNotTheGamesIsRefusedFirst)
{
    // Byte 28 belongs to the stored checksum, so flipping a bit there makes it disagree with the
    // data. Bit 0 of byte 19, set further down, marks a bad egg.
    auto damaged = record(9);
    damaged[28] ^= 1;
    auto badEgg = record(9);
    badEgg[19] |= 1;
    // This party would be refused on its own account. Getting invalidStorage all the same shows
    // that the storage is checked first.
    const auto brokenParty = party({ damaged });
    for (const std::size_t size : { boxesSize - 1, boxesSize + 1, std::size_t { 0 } })
        expectFailure(Failure::invalidStorage, brokenParty, Bytes(size, 0));
    // A bad box record fails the plan even when nobody is dead.
    const auto fine = party({ record(1) });
    expectFailure(Failure::invalidStorage, fine, boxes({ { 3, damaged } }));
    expectFailure(Failure::invalidStorage, fine, boxes({ { 419, badEgg } }));
    // 412 is one past the last species, 411, so this record fails although its checksum is right.
    expectFailure(Failure::invalidStorage, fine, boxes({ { 0, record(fields(9, 412)) } }));
}

TEST(NuzlockeQuarantine, APartyThatDisagreesWithItselfIsRefused)
{
    auto damaged = record(9);
    damaged[28] ^= 1;
    auto badEgg = record(9);
    badEgg[19] |= 1;
    auto noSpeciesFlag = record(9);
    // Clears bit 1, the flag that says the slot holds a species, and leaves the species number
    // itself in place.
    noSpeciesFlag[19] &= static_cast<std::uint8_t>(~0x02);
    struct Case {
        std::string name;
        TradePartyImage image;
    };
    // The fourth slot is blank and the fifth is filled. Lowering the count to 3 then leaves a
    // species beyond it, and a search that stopped at the first blank slot would miss it.
    auto speciesPastCount = party({ record(1), record(2), record(3), {}, record(4) });
    speciesPastCount = TradePartyImage(speciesPastCount.bytes(), 3);
    const std::vector<Case> cases {
        { "a species beyond the count", speciesPastCount },
        { "a damaged member", party({ record(1), damaged }) },
        { "a bad egg", party({ badEgg }) },
        { "a member without its species flag", party({ record(1), noSpeciesFlag }) },
        { "species 0", party({ record(fields(9, 0)) }) },
        { "species 412", party({ record(fields(9, 412)) }) },
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        expectFailure(Failure::invalidParty, image, boxes(), { id(1) });
    }
    // Species 411 is the last the games have.
    EXPECT_NO_THROW(NuzlockeQuarantine::plan(party({ record(fields(9, 411)) }), boxes(), {}));
}

TEST(NuzlockeQuarantine, TwoRecordsOfOneIdentityAreRefused)
{
    // The three cases put the pair in the party, across party and boxes, and wholly in the boxes.
    // Nobody is dead in any of them, so the check does not depend on there being work to do.
    expectFailure(Failure::ambiguousIdentity, party({ record(1), record(1) }), boxes());
    expectFailure(Failure::ambiguousIdentity, party({ record(1) }), boxes({ { 5, record(1) } }));
    expectFailure(
        Failure::ambiguousIdentity, party({ record(2) }), boxes({ { 5, record(1) }, { 300, record(1) } }));
    // Shedinja comes out of Ninjask's evolution with its personality and trainer: two Pokémon.
    expectUnchanged(party({ record(fields(1, ninjask)) }), boxes({ { 0, record(fields(1, shedinja)) } }), {});
}

TEST(NuzlockeQuarantine, NothingChangesWithoutTheDeadInTheParty)
{
    const auto image = party({ record(1), record(2) });
    const auto storage = boxes({ { 0, record(3) } });
    expectUnchanged(image, storage, {});
    // The dead with 3 already sits in a box and 4 is nowhere in the save; neither calls for a
    // change.
    expectUnchanged(image, storage, { id(3), id(4) });
    // An empty party has nobody to move and is not treated as a wipe.
    expectUnchanged(party({}), storage, { id(1) });
}

TEST(NuzlockeQuarantine, ADeadMemberMovesToTheFirstFreeBoxSlotAndThePartyCloses)
{
    const std::vector members { record(1), record(2), record(3), record(4) };
    const auto before = party(members);
    // Slot 1 is taken, which leaves slot 0 as the first free one. Its occupant is among the dead
    // too, but being boxed already it stays put and is not listed as moved.
    const auto storage = boxes({ { 1, record(10) } });
    const auto plan = NuzlockeQuarantine::plan(before, storage, { id(2), id(10) });

    EXPECT_EQ(boxSlot(plan.boxesAfter, 0), boxed(members[1]));
    EXPECT_EQ(boxSlot(plan.boxesAfter, 1), boxed(record(10)));
    // Byte 160 is where slot 2 starts, so this covers all storage past the two slots checked
    // above.
    EXPECT_TRUE(std::equal(plan.boxesAfter.begin() + 160, plan.boxesAfter.end(), storage.begin() + 160));
    EXPECT_EQ(plan.partyAfter.countByte(), 3);
    EXPECT_EQ(partySlot(plan.partyAfter, 0), asBytes(members[0]));
    EXPECT_EQ(partySlot(plan.partyAfter, 1), asBytes(members[2]));
    EXPECT_EQ(partySlot(plan.partyAfter, 2), asBytes(members[3]));
    // Three members close up into slots 0 to 2, and the slot the last one left is zeroed so that
    // no second copy of it remains.
    EXPECT_EQ(partySlot(plan.partyAfter, 3), Bytes(100, 0));
    EXPECT_EQ(plan.moved, (std::vector { id(2) }));
    EXPECT_EQ(plan.partyBefore, before);
    EXPECT_EQ(plan.boxesBefore, storage);
    EXPECT_TRUE(plan.needsSave());
}

TEST(NuzlockeQuarantine, SlotsPastTheCountKeepTheirBytes)
{
    auto leftover = party({ record(1), record(2) }).bytes();
    leftover[500] = 0x5A; // not a species: the flags byte of slot 5 is untouched
    const auto plan = NuzlockeQuarantine::plan(TradePartyImage(leftover, 2), boxes(), { id(1) });
    EXPECT_EQ(plan.partyAfter.countByte(), 1);
    EXPECT_EQ(plan.partyAfter.bytes()[500], 0x5A);
    // The count drops from 2 to 1, so slot 1 is cleared. Slot 5 was already past the old count and
    // keeps its marker byte.
    EXPECT_EQ(partySlot(plan.partyAfter, 1), Bytes(100, 0));
}

TEST(NuzlockeQuarantine, ADeadMemberHoldingMailStaysFainted)
{
    auto withMail = fields(2);
    // 0 is a real mail slot here, not "no mail". A holder is left in the party with its HP at
    // zero, even though every box slot is free.
    withMail.mail = 0;
    const std::vector members { record(1), record(withMail), record(3) };
    const auto storage = boxes();
    const auto plan = NuzlockeQuarantine::plan(party(members), storage, { id(2) });
    EXPECT_EQ(plan.partyAfter.countByte(), 3);
    EXPECT_EQ(partySlot(plan.partyAfter, 1), fainted(members[1]));
    EXPECT_EQ(
        PartyMon(plan.partyAfter.slot(1)).checksum(), PartyMon(plan.partyAfter.slot(1)).computedChecksum());
    EXPECT_EQ(plan.boxesAfter, storage);
    EXPECT_TRUE(plan.moved.empty());
    EXPECT_TRUE(plan.needsSave());

    // Already fainted: nothing to write.
    withMail.currentHP = 0;
    expectUnchanged(party({ record(1), record(withMail) }), storage, { id(2) });
}

TEST(NuzlockeQuarantine, TheDeadBeyondTheFreeSlotsStayFainted)
{
    // Fills every slot but 7 and 300. Personalities from 1,000 up keep the occupants distinct from
    // each other and from members 1 to 4, which would otherwise be refused as ambiguous.
    std::vector<std::pair<std::size_t, PartyMon::Bytes>> occupied;
    for (std::size_t slot = 0; slot < NuzlockeQuarantine::boxSlots; ++slot) {
        if (slot != 7 && slot != 300)
            occupied.emplace_back(slot, record(static_cast<std::uint32_t>(1'000 + slot)));
    }
    const auto storage = boxes(occupied);
    const std::vector members { record(1), record(2), record(3), record(4) };
    // Three dead compete for two slots and are served in party order: 2 goes to slot 7, 3 to slot
    // 300, and 4 stays. The count falls from 4 to 2, and member 4 closes up to slot 1 with its HP
    // at zero.
    const auto plan = NuzlockeQuarantine::plan(party(members), storage, { id(2), id(3), id(4) });
    EXPECT_EQ(boxSlot(plan.boxesAfter, 7), boxed(members[1]));
    EXPECT_EQ(boxSlot(plan.boxesAfter, 300), boxed(members[2]));
    EXPECT_EQ(plan.moved, (std::vector { id(2), id(3) }));
    EXPECT_EQ(plan.partyAfter.countByte(), 2);
    EXPECT_EQ(partySlot(plan.partyAfter, 0), asBytes(members[0]));
    EXPECT_EQ(partySlot(plan.partyAfter, 1), fainted(members[3]));
    EXPECT_EQ(partySlot(plan.partyAfter, 2), Bytes(100, 0));
    EXPECT_EQ(partySlot(plan.partyAfter, 3), Bytes(100, 0));
}

TEST(NuzlockeQuarantine, APartyWithNobodyLeftToFightIsAWipe)
{
    // An egg can be marked in two places, by a flag in the open part of the record or by bit 30 of
    // the IV word in the encrypted part. Either one keeps it from counting as a fighter, as does
    // having no HP.
    auto egg = fields(3);
    egg.flags |= 0x04;
    auto eggPayload = fields(4);
    eggPayload.ivWord = 1u << 30;
    auto faintedMember = fields(5);
    faintedMember.currentHP = 0;
    const std::vector others { record(egg), record(eggPayload), record(faintedMember) };

    auto members = others;
    members.insert(members.begin(), record(1));
    expectFailure(Failure::partyWipe, party(members), boxes(), { id(1) });
    expectFailure(Failure::partyWipe, party({ record(1), record(2) }), boxes(), { id(1), id(2) });
    // The same party passes while member 1 is alive, so eggs and fainted members are no error in
    // themselves.
    expectUnchanged(party(members), boxes(), {});
    // One living member is enough.
    members.push_back(record(6));
    // With member 6 added, someone can still fight after 1 leaves, and only 1 is moved.
    EXPECT_EQ(NuzlockeQuarantine::plan(party(members), boxes(), { id(1) }).moved, (std::vector { id(1) }));
}

} // namespace
