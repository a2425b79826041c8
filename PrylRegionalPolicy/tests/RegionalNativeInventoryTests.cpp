/*
 * Checks how raw party and PC bytes become an inventory of held records, and how that inventory is
 * tied to a manifest to give a table of rows. Tests place 80-byte records in a GameAreas and call
 * inventory(), which reads the areas as they stand at that call, so edits between calls count. The
 * association tests make a manifest from an accepted game, bind it to that game's inventory, then
 * ask rows() about the same or a changed game. Binding goes by location as well as identity, while
 * rows() follows the identity key alone.
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRegionalPolicy/tests/RegionalInventoryFixtures.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"

#include <gtest/gtest.h>

namespace prylregionalpolicy {
namespace {

using namespace fixtures;
using Case = RegionalManifestError::Case;
using Location = RegionalHoldingLocation;

// Tells records apart by personality, which is part of the identity key: numbered(3) has
// personality 0x1003. The same number gives the same key again, which the tests on moves and
// duplicates rely on.
Mon numbered(std::uint32_t number)
{
    Mon mon;
    mon.personality = 0x1000 + number;
    return mon;
}

TEST(RegionalNativeInventoryTest, RefusesAreasOfAnotherSizeAndCountsOutOfRange)
{
    // The party is 6 slots of 100 bytes and the PC 420 records of 80 bytes, hence 600 and 33,600.
    // Each refusal below spoils one argument and leaves the other two valid.
    const std::vector<std::uint8_t> party(600);
    const std::vector<std::uint8_t> pc(33'600);
    EXPECT_EQ(failure([&] { RegionalNativeInventory(std::span(party).first(599), 0, pc); }),
        Case::inventoryChanged);
    EXPECT_EQ(failure([&] { RegionalNativeInventory(std::vector<std::uint8_t>(601), 0, pc); }),
        Case::inventoryChanged);
    // The count must lie in 0 to 6. Walking 7 slots would reach byte 700 of a 600-byte area, and a
    // negative count has to be refused rather than read as a huge unsigned one.
    EXPECT_EQ(failure([&] { RegionalNativeInventory(party, 7, pc); }), Case::inventoryChanged);
    EXPECT_EQ(failure([&] { RegionalNativeInventory(party, -1, pc); }), Case::inventoryChanged);
    EXPECT_EQ(failure([&] { RegionalNativeInventory(party, 0, std::span(pc).first(33'599)); }),
        Case::inventoryChanged);

    const RegionalNativeInventory empty(party, 0, pc);
    EXPECT_TRUE(empty.records().empty());
    // An inventory with no records still has a fingerprint, the digest of zero bytes of input.
    EXPECT_EQ(empty.provenanceFingerprint(), RegionalDigest::sha256({}));
}

// A record encrypted by hand, independently of the codec: personality 0x80000005 orders its substructures
// by 0x80000005 mod 24 = 13 (effort, growth, misc, attacks), trainer id 0, species 1, met location 7,
// origins 0x0102, individual values 1.
TEST(RegionalNativeInventoryTest, BuildsTheIdentityKeyFromTheDecryptedRecord)
{
    std::array<std::uint8_t, 80> record {};
    // The personality is stored low byte first in bytes 0 to 3. Byte 19 below gets the
    // species-present bit, without which the slot would be skipped as empty.
    record[0] = 0x05;
    record[3] = 0x80;
    record[19] = 0x02;
    record[28] = 0x04; // checksum 0x0804: 1 + 0x0700 + 0x0102 + 1
    record[29] = 0x08;
    std::array<std::uint8_t, 48> data {};
    data[12] = 0x01; // growth, second: species 1
    data[24 + 1] = 0x07; // misc, third: met location, origins, individual values
    data[24 + 2] = 0x02;
    data[24 + 3] = 0x01;
    data[24 + 4] = 0x01;
    for (std::size_t offset = 0; offset < data.size(); offset += 4) {
        // Records are encrypted with personality XOR trainer id. The trainer id is 0 here, so the
        // key is the personality itself, low byte first. Zero words of data therefore come out as
        // the key bytes, not as zeros.
        const std::array<std::uint8_t, 4> key { 0x05, 0x00, 0x00, 0x80 };
        for (std::size_t byte = 0; byte < 4; ++byte)
            record[32 + offset + byte] = data[offset + byte] ^ key[byte];
    }
    GameAreas areas;
    areas.place(Location::pc(0), record);
    const RegionalNativeInventory inventory = areas.inventory();
    const auto& found = inventory.records().at(Location::pc(0));
    // The key puts the individual values before the origins and met location, unlike the record:
    // 01 00 00 00, then 0x0102 as 02 01, then 07. The personality comes first and the trainer id
    // second.
    const RegionalIdentityKey expected { 0x05, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01,
        0x00, 0x00, 0x00, 0x02, 0x01, 0x07, 0x00 };
    EXPECT_EQ(found.key, expected);
    EXPECT_FALSE(found.egg);
    EXPECT_EQ(found.bytes, record);

    Mon mon;
    mon.individualValues = 0x8ABC'DEF1; // the ability bit is not part of the key
    areas.place(Location::party(0), boxRecord(mon));
    // Only the low 30 bits of the individual values enter the key: 0x8ABCDEF1 becomes 0x0ABCDEF1,
    // stored as F1 DE BC 0A.
    const RegionalIdentityKey fields { 0x04, 0x03, 0x02, 0x01, 0x78, 0x56, 0x34, 0x12, 0xBB, 0xCC, 0xDD, 0xEE,
        0xFF, 0xFF, 0xFF, 0x02, 0xF1, 0xDE, 0xBC, 0x0A, 0x21, 0x43, 0x55, 0x00 };
    EXPECT_EQ(areas.inventory().records().at(Location::party(0)).key, fields);
}

// An egg is marked by bit 2 of the flags or by bit 30 of the individual values, and either one is
// enough. Both marks are left out of the key, so a record keeps its key when it hatches.
TEST(RegionalNativeInventoryTest, EggsByEitherMarkKeepTheirKey)
{
    Mon byFlag = numbered(1);
    byFlag.flags |= 0b100;
    Mon byIndividualValues = numbered(1);
    byIndividualValues.individualValues |= 1u << 30;
    GameAreas plain;
    plain.place(Location::pc(0), boxRecord(numbered(1)));
    for (const Mon& egg : { byFlag, byIndividualValues }) {
        GameAreas areas;
        areas.place(Location::pc(0), boxRecord(egg));
        // The inventory is kept in a variable because found refers into its records; a reference
        // into a temporary would dangle after the statement.
        const RegionalNativeInventory inventory = areas.inventory();
        const auto& found = inventory.records().at(Location::pc(0));
        EXPECT_TRUE(found.egg);
        EXPECT_EQ(found.key, plain.inventory().records().at(Location::pc(0)).key);
        // The keys are equal here, so the fingerprint must also cover the egg state.
        EXPECT_NE(areas.inventory().provenanceFingerprint(), plain.inventory().provenanceFingerprint());
    }
}

TEST(RegionalNativeInventoryTest, RefusesRecordsTheGameWouldNotHold)
{
    struct Refused {
        const char* what;
        // Receives a valid record and spoils it in place, so that one check at a time is put to
        // the test.
        std::function<void(std::array<std::uint8_t, 80>&)> change;
    };
    for (const Refused& refused : std::vector<Refused> {
             { "bad egg", [](auto& record) { record[19] |= 1; } },
             { "checksum off by one", [](auto& record) { ++record[28]; } },
             { "species 0",
                 [](auto& record) {
                     // Building the record anew gives it a matching checksum, so the species range
                     // is what refuses it. Editing the encrypted bytes directly would fail on the
                     // checksum first.
                     record = boxRecord([] {
                         Mon m;
                         m.species = 0;
                         return m;
                     }());
                 } },
             { "species 412",
                 [](auto& record) {
                     record = boxRecord([] {
                         Mon m;
                         m.species = 412;
                         return m;
                     }());
                 } },
         }) {
        SCOPED_TRACE(refused.what);
        std::array<std::uint8_t, 80> record = boxRecord(Mon {});
        refused.change(record);
        GameAreas areas;
        areas.place(Location::pc(7), record);
        EXPECT_EQ(failure([&] { areas.inventory(); }), Case::inventoryChanged);
    }
    // The lowest and highest accepted species, next to the refused 0 and 412.
    for (const std::uint16_t species : { 1, 411 }) {
        Mon mon;
        mon.species = species;
        GameAreas areas;
        areas.place(Location::pc(7), boxRecord(mon));
        EXPECT_EQ(areas.inventory().records().size(), 1u);
    }
}

// A PC slot is empty when the species-present bit of byte 19 is clear, whatever its other bits
// say. Below the party count an empty slot is a contradiction, so the same state is refused there.
TEST(RegionalNativeInventoryTest, EmptySlotsAreSkippedInThePCButNotBelowThePartyCount)
{
    GameAreas areas;
    areas.place(Location::party(0), boxRecord(numbered(1)));
    std::array<std::uint8_t, 80> emptyBadEgg {};
    emptyBadEgg[19] = 0b001;
    areas.place(Location::pc(3), emptyBadEgg);
    areas.place(Location::pc(4), boxRecord(numbered(2)));
    areas.pc[4 * 80 + 19] &= ~0b010; // species-present cleared: an empty slot whatever else it holds
    EXPECT_EQ(areas.inventory().records().size(), 1u);

    areas.party[19] = 0;
    EXPECT_EQ(failure([&] { areas.inventory(); }), Case::inventoryChanged);
    // With a count of 0 the cleared party slot is no longer looked at, and both PC slots are
    // empty, so nothing is left to refuse or to list.
    areas.partyCount = 0;
    EXPECT_TRUE(areas.inventory().records().empty());
}

// Rows are matched to records by key, so two holders of one key could not be told apart. This has
// its own error case, separate from a malformed record.
TEST(RegionalNativeInventoryTest, TwoRecordsWithOneKeyAreAmbiguous)
{
    GameAreas areas;
    areas.place(Location::pc(1), boxRecord(numbered(1)));
    areas.place(Location::pc(200), boxRecord(numbered(1)));
    EXPECT_EQ(failure([&] { areas.inventory(); }), Case::ambiguousIdentity);
}

TEST(RegionalNativeInventoryTest, FingerprintFollowsWhoIsHeldNotWhere)
{
    GameAreas before;
    before.place(Location::party(0), boxRecord(numbered(1)));
    before.place(Location::pc(0), boxRecord(numbered(2)));
    // Record 2 now sits in a lower slot than record 1, the reverse of before. A digest taken in
    // slot order would differ.
    GameAreas moved;
    moved.place(Location::pc(419), boxRecord(numbered(1)));
    moved.place(Location::pc(30), boxRecord(numbered(2)));
    EXPECT_EQ(before.inventory().provenanceFingerprint(), moved.inventory().provenanceFingerprint());
    moved.place(Location::pc(31), boxRecord(numbered(3)));
    EXPECT_NE(before.inventory().provenanceFingerprint(), moved.inventory().provenanceFingerprint());
}

// Starts from an accepted game of three records, two in the party and one at PC index 35. Tests
// copy or alter accepted to make the changed games.
class RegionalNativeAssociationTest : public testing::Test {
protected:
    RegionalNativeAssociationTest()
    {
        accepted.place(Location::party(0), boxRecord(numbered(1)));
        accepted.place(Location::party(1), boxRecord(numbered(2)));
        accepted.place(Location::pc(35), boxRecord(numbered(3)));
    }

    // Builds an expected 48-byte row by hand: a 16-byte instance id with the number in its last
    // byte, the epoch as 8 bytes low byte first, then the 24-byte key. The number has to fit in
    // one byte.
    static std::vector<std::uint8_t> row(int instance, std::uint64_t epoch, const RegionalIdentityKey& key)
    {
        std::vector<std::uint8_t> bytes(15, 0);
        bytes.push_back(static_cast<std::uint8_t>(instance));
        for (int shift = 0; shift < 64; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(epoch >> shift));
        bytes.insert(bytes.end(), key.begin(), key.end());
        return bytes;
    }

    // The key does not depend on the slot, so a game holding just this record gives the key it has
    // anywhere.
    RegionalIdentityKey keyOf(int number) const
    {
        GameAreas alone;
        alone.place(Location::pc(0), boxRecord(numbered(number)));
        return alone.inventory().records().at(Location::pc(0)).key;
    }

    GameAreas accepted;
};

TEST_F(RegionalNativeAssociationTest, RowsFollowTheirPokemonWhereverTheyMove)
{
    // Reply order: party:0 (instance 1), party:1 (2), pc:1:5 (3); the PC one stays home.
    const RegionalNativeAssociation association(manifestOf(accepted, { "pc:1:5" }), accepted.inventory());
    std::vector<std::uint8_t> expected = row(1, 1, keyOf(1));
    const std::vector<std::uint8_t> second = row(2, 2, keyOf(2));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(association.rows(accepted.inventory()), expected);
    EXPECT_FALSE(association.hasEggsAwaitingAuthoritativeRefresh());

    // Record 3 moves into the party yet gets no row, and records 1 and 2 keep theirs in instance
    // order: the choice made at binding stays with the record, not the slot.
    GameAreas moved;
    moved.place(Location::party(0), boxRecord(numbered(3)));
    moved.place(Location::pc(0), boxRecord(numbered(2)));
    moved.place(Location::pc(419), boxRecord(numbered(1)));
    EXPECT_EQ(association.rows(moved.inventory()), expected);
}

TEST_F(RegionalNativeAssociationTest, AnyArrivalDepartureOrChangeNeedsARefresh)
{
    const RegionalNativeAssociation association(manifestOf(accepted), accepted.inventory());
    GameAreas arrived = accepted;
    arrived.place(Location::pc(36), boxRecord(numbered(4)));
    GameAreas left = accepted;
    // Clearing byte 19 of the record at index 35 empties the slot, since the species-present bit
    // goes with it.
    left.pc[35 * 80 + 19] = 0;
    GameAreas replaced = accepted;
    replaced.place(Location::pc(35), boxRecord(numbered(4)));
    GameAreas hatched = accepted;
    Mon egg = numbered(3);
    // The key stays that of record 3, so it is the changed egg state alone that calls for a
    // refresh.
    egg.flags |= 0b100;
    hatched.place(Location::pc(35), boxRecord(egg));
    for (const GameAreas* changed : { &arrived, &left, &replaced, &hatched })
        EXPECT_EQ(failure([&] { association.rows(changed->inventory()); }), Case::refreshRequired);
}

TEST_F(RegionalNativeAssociationTest, EggsGiveNoRowsAndMustStayEggs)
{
    Mon egg = numbered(3);
    egg.individualValues |= 1u << 30;
    // The egg must be in place before manifestOf runs, so that manifest and inventory agree on it.
    accepted.place(Location::pc(35), boxRecord(egg));
    const RegionalNativeAssociation association(manifestOf(accepted), accepted.inventory());
    EXPECT_TRUE(association.hasEggsAwaitingAuthoritativeRefresh());
    EXPECT_EQ(association.rows(accepted.inventory()).size(), 2 * RegionalNativeAssociation::rowBytes);

    GameAreas hatched = accepted;
    hatched.place(Location::pc(35), boxRecord(numbered(3)));
    EXPECT_EQ(failure([&] { association.rows(hatched.inventory()); }), Case::refreshRequired);
}

TEST_F(RegionalNativeAssociationTest, BindingNeedsExactlyTheRecordsTheManifestNames)
{
    const RegionalManifest manifest = manifestOf(accepted);
    GameAreas flipped = accepted;
    flipped.pc[35 * 80 + 26] ^= 0x01; // one bit of the trainer name: outside the checksum
    GameAreas extra = accepted;
    extra.place(Location::pc(36), boxRecord(numbered(4)));
    // Holds the same three records with one a single slot further on. The fingerprint would match,
    // but binding also compares locations; only after binding may records move.
    GameAreas elsewhere;
    elsewhere.place(Location::party(0), boxRecord(numbered(1)));
    elsewhere.place(Location::party(1), boxRecord(numbered(2)));
    elsewhere.place(Location::pc(36), boxRecord(numbered(3)));
    for (const GameAreas* game : { &flipped, &extra, &elsewhere })
        EXPECT_EQ(
            failure([&] { RegionalNativeAssociation(manifest, game->inventory()); }), Case::inventoryChanged);
}

TEST_F(RegionalNativeAssociationTest, AFullGameOfTravelersFillsTheTableInInstanceOrder)
{
    GameAreas full;
    // Numbers 0 to 5 and 100 to 519 do not overlap, so all 426 keys differ and the inventory is
    // not ambiguous.
    for (int slot = 0; slot < 6; ++slot)
        full.place(Location::party(slot), boxRecord(numbered(slot)));
    for (int index = 0; index < 420; ++index)
        full.place(Location::pc(index), boxRecord(numbered(100 + index)));
    const RegionalNativeAssociation association(manifestOf(full), full.inventory());
    const std::vector<std::uint8_t> table = association.rows(full.inventory());
    // 426 rows of 48 bytes make 20,448.
    ASSERT_EQ(table.size(), 20'448u);
    for (std::size_t row = 1; row < 426; ++row) {
        const auto previous = table.begin() + static_cast<std::ptrdiff_t>((row - 1) * 48);
        const auto current = table.begin() + static_cast<std::ptrdiff_t>(row * 48);
        // Compares the 16-byte instance ids of neighbouring rows. The comparison is strict, so a
        // repeated id fails as well as a wrong order.
        EXPECT_TRUE(std::lexicographical_compare(previous, previous + 16, current, current + 16));
    }

    GameAreas none;
    none.place(Location::party(0), boxRecord(numbered(1)));
    EXPECT_TRUE(RegionalNativeAssociation(manifestOf(none, { "party:0" }), none.inventory())
                    .rows(none.inventory())
                    .empty());
}

} // namespace
} // namespace prylregionalpolicy
