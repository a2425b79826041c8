/*
 * Writes one game state in two forms, a flash save and the two work RAM areas, taking the trainer,
 * party and storage bytes from the same source for both. `save` cuts the storage into the payloads
 * of consecutive sections, whereas `memory` lays it out in one piece at the address its pointer
 * names. `bindingOf` then reads the identity out of a finished image, so a binding has to be made
 * after the image it is to fit.
 */
#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"

#include "PrylRuntime/tests/SaveFixtures.hpp"

#include <algorithm>

namespace prylsavecoordinator::fixtures {
namespace {

using prylruntime::GameSaveProfile;

// Compares ROM digests. A profile that is not Emerald, Liquid Crystal among them, gets the FireRed
// layout wherever this is asked.
bool isEmerald(const GameSaveProfile& profile)
{
    return profile.romSHA1() == GameSaveProfile::emerald().romSHA1();
}

// The offset of the party count in section 1; the six records follow 4 bytes later.
std::size_t partyCountOffset(const GameSaveProfile& profile)
{
    return isEmerald(profile) ? 564 : 52;
}

// Eight name bytes, the gender and a zero byte put the trainer ID at offset 10. It is stored least
// significant byte first: 0x0A0B0C0D becomes 0D 0C 0B 0A.
std::vector<std::uint8_t> trainerBytes(const RegionalGame& game)
{
    std::vector<std::uint8_t> bytes(game.name.begin(), game.name.end());
    bytes.push_back(game.gender);
    bytes.push_back(0);
    const std::vector<std::uint8_t> id = savefixtures::littleEndian(game.trainerID);
    bytes.insert(bytes.end(), id.begin(), id.end());
    return bytes;
}

// The PC storage as the game keeps it: the current box, then the boxes.
std::vector<std::uint8_t> storageBytes(const RegionalGame& game)
{
    // The current box takes four bytes, so the box records begin at offset 4 of the storage.
    std::vector<std::uint8_t> bytes { 3, 0, 0, 0 };
    bytes.insert(bytes.end(), game.areas.pc.begin(), game.areas.pc.end());
    return bytes;
}

// Overwrites in place and does not grow the area, so the offset plus the length has to stay within
// it.
void write(std::vector<std::uint8_t>& area, std::uint32_t offset, const std::vector<std::uint8_t>& bytes)
{
    std::ranges::copy(bytes, area.begin() + offset);
}

} // namespace

void RegionalGame::place(
    const prylregionalpolicy::RegionalHoldingLocation& location, std::uint32_t personality)
{
    prylregionalpolicy::fixtures::Mon mon;
    mon.personality = personality;
    areas.place(location, prylregionalpolicy::fixtures::boxRecord(mon));
}

std::vector<std::uint8_t> RegionalGame::save(const GameSaveProfile& profile, std::uint32_t counter) const
{
    return savefixtures::gameSave(profile, counter, trainerID, 0, [&](testsupport::Gen3SaveImage& image) {
        image.setPayload(0, 0, 0, trainerBytes(*this));
        const std::size_t countAt = partyCountOffset(profile);
        // A single byte is written, without a limit of six, so a test can store a count that the
        // game itself would not.
        image.setPayload(
            0, 1, countAt, std::vector<std::uint8_t> { static_cast<std::uint8_t>(areas.partyCount) });
        image.setPayload(0, 1, countAt + 4, areas.party);
        // The storage runs on through sections 5 to 13, each its payload's length.
        const std::vector<std::uint8_t> storage = storageBytes(*this);
        std::size_t at = 0;
        for (std::uint16_t section = 5; section <= 13 && at < storage.size(); ++section) {
            // The last piece is cut to what remains, and the loop ends once the storage is used
            // up. `at` is both the bytes written so far and the start of the next piece.
            const std::size_t length
                = std::min<std::size_t>(profile.payloadLengths()[section], storage.size() - at);
            image.setPayload(0, section, 0, std::span(storage).subspan(at, length));
            at += length;
        }
    });
}

prylruntime::ReservedEmulatorSnapshot RegionalGame::memory(const GameSaveProfile& profile,
    std::array<std::int32_t, 3> shifts, std::uint64_t generation, std::uint64_t frame) const
{
    // The addresses below are those the console uses; subtracting the base of the area gives the
    // index into its array, so 0x03005008 is index 0x5008 of `iwram`.
    constexpr std::uint32_t ewramBase = 0x02000000;
    constexpr std::uint32_t iwramBase = 0x03000000;
    const bool emerald = isEmerald(profile);
    // Where each block's pointer is kept, and the block's base.
    const std::array<std::pair<std::uint32_t, std::uint32_t>, 3> blocks = emerald
        ? std::array<std::pair<std::uint32_t, std::uint32_t>, 3> { { { 0x03005D8C, 0x02025A00 },
            { 0x03005D90, 0x02024A54 }, { 0x03005D94, 0x02029808 } } }
        : std::array<std::pair<std::uint32_t, std::uint32_t>, 3> { { { 0x03005008, 0x0202552C },
            { 0x0300500C, 0x02024588 }, { 0x03005010, 0x02029314 } } };
    std::vector<std::uint8_t> ewram(0x40000);
    std::vector<std::uint8_t> iwram(0x8000);
    std::array<std::uint32_t, 3> pointers {};
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        // A negative shift wraps in unsigned arithmetic and still gives the lower address:
        // 0x0202552C with -4 becomes 0x02025528.
        pointers[block] = static_cast<std::uint32_t>(blocks[block].second + shifts[block]);
        write(iwram, blocks[block].first - iwramBase, savefixtures::littleEndian(pointers[block]));
    }
    // Only blocks 1 and 2 of the array get contents here; for block 0 nothing but the pointer is
    // written.
    write(ewram, pointers[1] - ewramBase, trainerBytes(*this));
    write(ewram, pointers[2] - ewramBase, storageBytes(*this));
    // The party and its count lie at fixed addresses and do not move with the shifts.
    write(ewram, (emerald ? 0x020244EC : 0x02024284) - ewramBase, areas.party);
    ewram[(emerald ? 0x020244E9 : 0x02024029) - ewramBase] = static_cast<std::uint8_t>(areas.partyCount);
    return { generation, profile.romSHA1(), frame, static_cast<std::uint32_t>(frame),
        prylcore::MemorySnapshot(std::move(ewram), std::move(iwram), nullptr, {}) };
}

prylregionalpolicy::RegionalSaveBinding bindingOf(
    const GameSaveProfile& profile, const std::vector<std::uint8_t>& image)
{
    // The lineage, digest and counter come from the image itself, with the save's generation
    // serving as the counter. The other values are constants, so bindings of two images of one
    // trainer differ only in digest and counter.
    const prylruntime::SavedGameIdentity identity = GameSaveProfile::savedIdentity(profile.romSHA1(), image);
    return { "account-1", "player-a", profile.romSHA1(), std::string(32, 'b'), identity.lineage, 5,
        identity.imageDigest, identity.generation };
}

} // namespace prylsavecoordinator::fixtures
