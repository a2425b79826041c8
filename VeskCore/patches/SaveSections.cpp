/*
 * Ties each section of a battery save to the game memory it is made from, and checks a whole slot
 * against that memory. The game picks a row of section sizes, the section id picks an address
 * within that layout, and the parity of the save counter picks the slot. The slot check joins
 * these with the footer reads and the checksum. The addresses are fixed bases, so a comparison
 * means something only while the save blocks sit there. Save and game memory are only read.
 */
#include "VeskCore/patches/SaveSections.hpp"
#include "VeskCore/patches/CheckpointImage.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace veskcore {

namespace {

// The footer fills the last 12 bytes of a 4096-byte sector: two halfwords, then two words.
constexpr std::size_t footerId = 4084;
constexpr std::size_t footerChecksum = 4086;
constexpr std::size_t footerSignature = 4088;
constexpr std::size_t footerCounter = 4092;
// 14 sectors of 4096 bytes, so the second slot starts where the first ends.
constexpr std::size_t secondSlot = 0xE000;

// Data bytes of section 0, sections 1 to 3, section 4, sections 5 to 12 and section 13; the chunk stride.
struct SectionSizes {
    // The stride equals the size of a full section, so consecutive sections cover a block without
    // gaps and only its last one is shorter. FireRed and Liquid Crystal cut equal totals
    // differently: 8 * 3968 + 2000 and 8 * 4080 + 1104 both give 33744 storage bytes.
    std::uint32_t first, saveBlock1, lastOfSaveBlock1, storage, lastOfStorage, stride;
};
constexpr SectionSizes fireRedSections { 3876, 3968, 3816, 3968, 2000, 3968 };
constexpr SectionSizes emeraldSections { 3884, 3968, 3848, 3968, 2000, 3968 };
constexpr SectionSizes liquidCrystalSections { 3876, 4080, 3480, 4080, 1104, 4080 };

// Liquid Crystal's extra area in the unused room of sections 0, 4 and 13.
constexpr std::uint32_t extraInFirst = 0x0203D000;
// Each extra piece fills its section up to 4080 bytes, as in 3876 + 204, and starts in memory
// where the previous piece ends.
constexpr std::uint32_t extraInFirstSize = 204;
constexpr std::uint32_t extraInBlock1 = 0x0203D0CC;
constexpr std::uint32_t extraInBlock1Size = 600;
constexpr std::uint32_t extraInLast = 0x0203D324;
constexpr std::uint32_t extraInLastSize = 2976;

const SectionSizes& sectionSizes(RunRulesGame game)
{
    switch (game) {
    case RunRulesGame::emerald:
        return emeraldSections;
    case RunRulesGame::liquidCrystal:
        return liquidCrystalSections;
    default:
        return fireRedSections;
    }
}

std::uint32_t saveWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Little-endian; the casts come before the shifts so that a high top byte cannot overflow a
    // signed int. The caller ensures that four bytes exist at the offset.
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8
        | static_cast<std::uint32_t>(bytes[offset + 2]) << 16
        | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t saveHalfword(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::size_t slotStart(std::uint32_t counter)
{
    return (counter & 1) != 0 ? secondSlot : 0;
}

bool sameAsMemory(VeskCore& handle, std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    // A failed read counts as a difference.
    std::vector<std::uint8_t> memory(bytes.size());
    return vesk_core_read_memory(&handle, address, memory.data(), memory.size()) == VESK_RESULT_OK
        && std::ranges::equal(memory, bytes);
}

} // namespace

std::uint32_t nuz_storage_base(RunRulesGame game)
{
    return game == RunRulesGame::emerald ? 0x02029808 : 0x02029314;
}

std::uint32_t nuz_storage_pointer_address(RunRulesGame game)
{
    return game == RunRulesGame::emerald ? 0x03005D94 : 0x03005010;
}

SectionSource nuz_section_source(RunRulesGame game, std::uint16_t section)
{
    // The section must be below 14, since a larger one would fall through to the last return.
    const SectionSizes& sizes = sectionSizes(game);
    const CheckpointAddresses& addresses = checkpointAddresses(game);
    const bool liquidCrystal = game == RunRulesGame::liquidCrystal;
    if (section == 0) {
        return { addresses.saveBlock2Base, sizes.first, liquidCrystal ? extraInFirst : 0,
            liquidCrystal ? extraInFirstSize : 0 };
    }
    if (section <= 4) {
        const std::uint32_t address = addresses.saveBlock1Base + (section - 1U) * sizes.stride;
        if (section < 4) {
            return { address, sizes.saveBlock1 };
        }
        return { address, sizes.lastOfSaveBlock1, liquidCrystal ? extraInBlock1 : 0,
            liquidCrystal ? extraInBlock1Size : 0 };
    }
    // Section 7 of FireRed starts 2 * 3968 = 7936 bytes into storage.
    const std::uint32_t address = nuz_storage_base(game) + (section - 5U) * sizes.stride;
    if (section < 13) {
        return { address, sizes.storage };
    }
    return { address, sizes.lastOfStorage, liquidCrystal ? extraInLast : 0,
        liquidCrystal ? extraInLastSize : 0 };
}

std::uint16_t nuz_section_checksum(std::span<const std::uint8_t> data)
{
    std::uint32_t sum = 0;
    // The sum wraps at 32 bits, and a tail shorter than four bytes is left out. A sum of
    // 0x00012345 folds to 0x2346.
    for (std::size_t offset = 0; offset + 4 <= data.size(); offset += 4) {
        sum += saveWord(data, offset);
    }
    return static_cast<std::uint16_t>((sum >> 16) + sum);
}

std::optional<std::size_t> nuz_section_sector(
    std::span<const std::uint8_t> save, std::uint32_t counter, std::uint16_t section)
{
    std::optional<std::size_t> found;
    for (std::size_t sector = 0; sector < saveSectionsPerSlot; ++sector) {
        const std::size_t start = slotStart(counter) + sector * saveSectorSize;
        // Only the id is compared here, not signature, counter or checksum. Sectors reaching past
        // the end of the save are skipped.
        if (start + saveSectorSize > save.size() || saveHalfword(save, start + footerId) != section) {
            continue;
        }
        // A second match makes the answer ambiguous, so none is given.
        if (found) {
            return std::nullopt;
        }
        found = start;
    }
    return found;
}

bool nuz_save_matches_game(
    VeskCore& handle, RunRulesGame game, std::span<const std::uint8_t> save, std::uint32_t counter)
{
    // An odd counter needs 0x1C000 bytes, an even one 0xE000; the subspans below rely on this.
    if (save.size() < slotStart(counter) + saveSectionsPerSlot * saveSectorSize) {
        return false;
    }
    std::array<bool, saveSectionsPerSlot> seen {};
    for (std::size_t sector = 0; sector < saveSectionsPerSlot; ++sector) {
        const std::span<const std::uint8_t> bytes
            = save.subspan(slotStart(counter) + sector * saveSectorSize, saveSectorSize);
        const std::uint16_t id = saveHalfword(bytes, footerId);
        // The range test must come first because the id indexes the array. With 14 sectors,
        // distinct ids below 14 mean that no section is absent.
        if (id >= saveSectionsPerSlot || seen[id] || saveWord(bytes, footerSignature) != saveSignature
            || saveWord(bytes, footerCounter) != counter) {
            return false;
        }
        seen[id] = true;
        const SectionSource source = nuz_section_source(game, id);
        // The checksum covers the regular data only. Extra bytes follow it in the sector and are
        // compared with memory alone.
        if (saveHalfword(bytes, footerChecksum) != nuz_section_checksum(bytes.first(source.size))
            || !sameAsMemory(handle, source.address, bytes.first(source.size))
            || (source.extraSize != 0
                && !sameAsMemory(
                    handle, source.extraAddress, bytes.subspan(source.size, source.extraSize)))) {
            return false;
        }
    }
    return true;
}

} // namespace veskcore
