/*
 * Turns either a save image or the memory of a paused game into the same pair of holdings and
 * trainer, so that the two can be compared directly. A save image is validated and matched to its
 * binding before its party, storage sections and trainer bytes are read. For a running game the
 * three save block pointers are read first, and they must agree on one shift before they are
 * followed. Both paths cut the trainer with trainerOf and skip the box number in front of the PC
 * boxes. A failed check throws, so no partial view is returned.
 */
#include "PrylSaveCoordinator/regional/RegionalInventoryReaders.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <array>

namespace prylsavecoordinator {
namespace {

using prylregionalpolicy::RegionalManifestError;
using prylregionalpolicy::RegionalNativeInventory;

// The trainer's bytes at the start of the trainer section and of save block 2: name, gender, trainer ID.
constexpr std::int64_t trainerBytes = 14;
constexpr std::size_t genderOffset = 8;
constexpr std::size_t trainerIDOffset = 10;
// The PC storage starts with the current box number; the boxes follow.
constexpr std::int64_t storageHeaderBytes = 4;
constexpr int firstStorageSection = 5;
constexpr int lastStorageSection = 13;
// How far the game moves its save blocks above their bases, in steps of 4.
constexpr std::uint32_t maximumBlockShift = 124;

// A pointer variable of the game: address is where it is stored, base the lowest value it may
// hold. The pointer at 0x03005008 may therefore hold 0x0202552C up to 0x020255A8, which is the
// base plus 124.
struct PointerAt {
    std::uint32_t address;
    std::uint32_t base;
};

// Where the running game keeps its save blocks and its party; every cartridge but Emerald uses FireRed's.
struct LiveAddresses {
    std::array<PointerAt, 3> blocks; // save block 1, save block 2, storage
    std::uint32_t party;
    std::uint32_t partyCount;
};

constexpr LiveAddresses fireRedAddresses {
    { { { 0x03005008, 0x0202552C }, { 0x0300500C, 0x02024588 }, { 0x03005010, 0x02029314 } } }, 0x02024284,
    0x02024029
};
constexpr LiveAddresses emeraldAddresses {
    { { { 0x03005D8C, 0x02025A00 }, { 0x03005D90, 0x02024A54 }, { 0x03005D94, 0x02029808 } } }, 0x020244EC,
    0x020244E9
};

// Needs at least 14 bytes, which both callers request. Bytes 0 to 7 are the name, byte 8 the
// gender and bytes 10 to 13 the trainer ID; byte 9 is left out, so it plays no part in
// comparisons.
prylruntime::CanonicalTrainerIdentity trainerOf(const std::vector<std::uint8_t>& bytes)
{
    return prylruntime::CanonicalTrainerIdentity(
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + genderOffset), bytes[genderOffset],
        std::vector<std::uint8_t>(bytes.begin() + trainerIDOffset, bytes.begin() + trainerBytes));
}

const prylruntime::GameSaveProfile& profileOf(std::string_view rom)
{
    const prylruntime::GameSaveProfile* profile = prylruntime::GameSaveProfile::matching(rom);
    prylregionalpolicy::require(profile != nullptr, RegionalManifestError::Case::scopeChanged);
    return *profile;
}

// The shift of one save block above its base; every block must share it.
std::uint32_t blockShift(std::uint32_t address, const PointerAt& pointer)
{
    // The first test keeps the unsigned subtraction from wrapping for an address below the base.
    // With base 0x02024588, 0x0202458C gives shift 4, while 0x0202458A (not a multiple of 4) and
    // 0x02024608 (128 above) are refused.
    prylregionalpolicy::require(address >= pointer.base && address - pointer.base <= maximumBlockShift
            && (address - pointer.base) % 4 == 0,
        RegionalManifestError::Case::inventoryChanged);
    return address - pointer.base;
}

} // namespace

RegionalInventoryView RegionalInventoryReaders::accepted(
    std::span<const std::uint8_t> image, const prylregionalpolicy::RegionalSaveBinding& save)
{
    const prylruntime::GameSaveProfile& profile = profileOf(save.rom());
    const prylruntime::ValidatedSaveImage validated = profile.validate(image);
    // A binding lineage written 44332211 becomes the bytes 44 33 22 11 and matches a validated
    // lineage of 0x11223344.
    const std::vector<std::uint8_t> lineage = prylregionalpolicy::RegionalDigest::bytes(save.lineage());
    // The binding spells the lineage's bytes in memory order, least significant first.
    const std::vector<std::uint8_t> savedLineage { static_cast<std::uint8_t>(validated.lineage),
        static_cast<std::uint8_t>(validated.lineage >> 8), static_cast<std::uint8_t>(validated.lineage >> 16),
        static_cast<std::uint8_t>(validated.lineage >> 24) };
    prylregionalpolicy::require(validated.digest == save.digest() && validated.generation == save.counter()
            && savedLineage == lineage,
        RegionalManifestError::Case::inventoryChanged);

    const prylruntime::FireRedSavedParty party(validated, validated.lineage);
    std::vector<std::uint8_t> storage;
    // The sections are joined in ascending order without gaps, so that the boxes can be read as
    // one run across section ends.
    for (int section = firstStorageSection; section <= lastStorageSection; ++section) {
        const std::vector<std::uint8_t> payload
            = validated.logicalPayload(section, 0, profile.payloadLengths()[section]);
        storage.insert(storage.end(), payload.begin(), payload.end());
    }
    prylruntime::CanonicalTrainerIdentity trainer = trainerOf(validated.logicalPayload(0, 0, trainerBytes));
    // Must come before the subspan below, whose behavior is undefined when the range reaches past
    // the end of the storage.
    prylregionalpolicy::require(storage.size() >= storageHeaderBytes + RegionalNativeInventory::pcBytes,
        RegionalManifestError::Case::inventoryChanged);
    return { RegionalNativeInventory(party.bytes(), party.countByte(),
                 std::span(storage).subspan(storageHeaderBytes, RegionalNativeInventory::pcBytes)),
        std::move(trainer) };
}

RegionalInventoryView RegionalInventoryReaders::live(const prylruntime::ReservedEmulatorSnapshot& snapshot)
{
    const LiveAddresses& addresses = snapshot.romID == prylruntime::GameSaveProfile::emerald().romSHA1()
        ? emeraldAddresses
        : fireRedAddresses;
    // Called only for its exception: a cartridge without a profile falls to the FireRed table
    // above and has to be stopped before any address of it is read.
    profileOf(snapshot.romID);
    const prylcore::MemorySnapshot& memory = snapshot.memory;
    std::array<std::uint32_t, 3> pointers {};
    for (std::size_t block = 0; block < pointers.size(); ++block)
        pointers[block] = memory.read32(addresses.blocks[block].address);
    std::array<std::uint32_t, 3> shifts {};
    for (std::size_t block = 0; block < shifts.size(); ++block)
        shifts[block] = blockShift(pointers[block], addresses.blocks[block]);
    // Each block may pass alone and still disagree: shifts of 8, 8 and 12 are refused here.
    prylregionalpolicy::require(
        shifts[0] == shifts[1] && shifts[1] == shifts[2], RegionalManifestError::Case::inventoryChanged);

    prylruntime::CanonicalTrainerIdentity trainer = trainerOf(memory.readBytes(pointers[1], trainerBytes));
    // The party and its count lie at fixed addresses, so the shift is not applied to them.
    const std::vector<std::uint8_t> party
        = memory.readBytes(addresses.party, static_cast<std::int64_t>(RegionalNativeInventory::partyBytes));
    const std::uint8_t partyCount = memory.read8(addresses.partyCount);
    const std::vector<std::uint8_t> pc = memory.readBytes(
        pointers[2] + storageHeaderBytes, static_cast<std::int64_t>(RegionalNativeInventory::pcBytes));
    return { RegionalNativeInventory(party, partyCount, pc), std::move(trainer) };
}

} // namespace prylsavecoordinator
