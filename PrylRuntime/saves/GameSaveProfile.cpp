/*
 * Describes the save layout of each cartridge and turns raw flash bytes into a labelled, validated
 * image. A profile is looked up by ROM hash, and its payload lengths drive the native check, which
 * also selects the slot and counter. Later reads go back from the image's hash to the same
 * profile, then find the wanted section by its footer, because sections have no fixed sector
 * within a slot. Failures leave as SaveError.
 */
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include "PrylRuntime/saves/AddedGameProfiles.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/Gen3Flash.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/Digest.hpp"
#include "VeskCore/VeskGeographyCatalog.h"
#include "VeskCore/VeskSave.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace prylruntime {
namespace {

constexpr int sectionCount = 14;

// Fills all 14 entries with the middle length first, then overwrites 0, 4 and 13, so sections 1 to
// 3 and 5 to 12 keep it.
GameSaveProfile::PayloadLengths lengths(int section0, int middle, int section4, int section13)
{
    GameSaveProfile::PayloadLengths result {};
    result.fill(middle);
    result[0] = section0;
    result[4] = section4;
    result[13] = section13;
    return result;
}

// The one sector of the selected slot that holds `sectionID` with the image's counter.
std::size_t uniqueSector(const ValidatedSaveImage& image, int sectionID)
{
    // The scan goes on after a hit, so that a second sector with the same section and counter is
    // refused just as a missing one is.
    std::optional<std::size_t> found;
    for (std::size_t position = 0; position < gen3::slotSectors; ++position) {
        const std::size_t sector = gen3::slotSector(image.selectedSlot, position);
        if (!gen3::holdsSection(image.bytes, sector, static_cast<std::uint16_t>(sectionID), image.generation))
            continue;
        if (found)
            invalidLayout();
        found = sector;
    }
    if (!found)
        invalidLayout();
    return *found;
}

// The fields can be set by hand, and the sector readers index the bytes without a bounds check, so
// slot and size must be checked before any sector is read.
void requireWellFormed(const ValidatedSaveImage& image)
{
    if ((image.selectedSlot != 0 && image.selectedSlot != 1) || image.bytes.size() != gen3::imageSize)
        invalidLayout();
}

} // namespace

GameSaveProfile::GameSaveProfile(
    std::string romSHA1, std::string name, PayloadLengths payloadLengths, int trainerIDOffset)
    : m_romSHA1(std::move(romSHA1))
    , m_name(std::move(name))
    , m_payloadLengths(payloadLengths)
    , m_trainerIDOffset(trainerIDOffset)
{
    if (!BatterySaveImage::validROMIdentity(m_romSHA1))
        invalidLayout();
    // 4,084 is 0xFF4, where the sector footer starts, so a payload of permitted length cannot
    // reach into it.
    for (int length : m_payloadLengths) {
        if (length < 1 || length > 4'084 || length % 4 != 0)
            invalidLayout();
    }
    // All four bytes of the trainer ID must lie in section 0's payload: with a length of 3,876 the
    // highest permitted offset is 3,872.
    if (m_trainerIDOffset < 0 || m_trainerIDOffset > m_payloadLengths[0] - 4)
        invalidLayout();
}

const GameSaveProfile& GameSaveProfile::fireRed10()
{
    static const GameSaveProfile profile(
        "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", "FireRed 1.0", lengths(3876, 3968, 3816, 2000), 10);
    return profile;
}

const GameSaveProfile& GameSaveProfile::liquidCrystal()
{
    static const GameSaveProfile profile(
        "7acf9d4c14b570a375402cb4dd2619f910a8a45b", "Liquid Crystal", lengths(3876, 4080, 3480, 1104), 10);
    return profile;
}

const GameSaveProfile& GameSaveProfile::emerald()
{
    static const GameSaveProfile profile(
        "f3ae088181bf583e55daf962a92bb46f4f1d07b7", "Emerald", lengths(3884, 3968, 3848, 2000), 10);
    return profile;
}

const GameSaveProfile& GameSaveProfile::inclementEmerald()
{
    static const GameSaveProfile profile(
        "207ed266cf2ebd209da0c0076eeda9c828d880f1", "Inclement Emerald", lengths(3884, 3968, 2444, 2000), 10);
    return profile;
}

const GameSaveProfile& GameSaveProfile::radicalRed()
{
    // Calling liquidCrystal() builds that profile first if need be, so the shared lengths do not
    // depend on the order in which the statics are first used.
    static const GameSaveProfile profile(
        "964f951a0fdaf209e4ea1344883ef0d557bb3a80", "Radical Red 4.1", liquidCrystal().payloadLengths(), 10);
    return profile;
}

const GameSaveProfile& GameSaveProfile::redux()
{
    static const GameSaveProfile profile("891496dd316484c2bc99d63abe64b35a13ba34ce", "Crystal Advance Redux",
        liquidCrystal().payloadLengths(), 10);
    return profile;
}

const std::array<std::uint8_t, 32>& GameSaveProfile::reduxGeographyCatalog()
{
    // The geography policies' own value: the bridge accepts no other.
    static const std::array<std::uint8_t, 32> catalog = [] {
        std::array<std::uint8_t, 32> bytes {};
        std::copy(std::begin(vesk_geography_catalog), std::end(vesk_geography_catalog), bytes.begin());
        return bytes;
    }();
    return catalog;
}

const GameSaveProfile* GameSaveProfile::matching(std::string_view romSHA1)
{
    for (const GameSaveProfile* profile :
        { &fireRed10(), &liquidCrystal(), &emerald(), &inclementEmerald(), &redux(), &radicalRed() }) {
        if (profile->romSHA1() == romSHA1)
            return profile;
    }
    // The built-in profiles are tried first and win over an added one with the same hash.
    const AddedGameProfile* added = findAddedGameProfile(romSHA1);
    return added ? &added->save : nullptr;
}

std::string GameSaveProfile::identify(std::span<const std::uint8_t> bytes)
{
    return platform::sha1Hex(bytes);
}

std::vector<std::uint8_t> GameSaveProfile::travellerIdentity(std::span<const std::uint8_t> bytes) const
{
    // Bytes 0 to 8 and 10 to 13 are kept and byte 9 is dropped, which gives 9 + 4 = 13 bytes. The
    // positions are fixed here and do not follow the profile's trainer ID offset.
    const auto trainer = validate(bytes).logicalPayload(0, 0, 14);
    std::vector<std::uint8_t> identity(trainer.begin(), trainer.begin() + 9);
    identity.insert(identity.end(), trainer.begin() + 10, trainer.end());
    return identity;
}

ValidatedSaveImage GameSaveProfile::validate(std::span<const std::uint8_t> bytes) const
{
    // The native check takes 64-bit lengths, so the profile's int values are widened into a copy.
    std::array<std::uint64_t, sectionCount> sizes {};
    std::copy(m_payloadLengths.begin(), m_payloadLengths.end(), sizes.begin());
    const VeskSaveValidationResult result
        = vesk_save_validate(bytes.data(), bytes.size(), sizes.data(), sizes.size());
    if (result.status != 0)
        throw SaveError::invalidImage(static_cast<std::uint32_t>(result.status));

    ValidatedSaveImage image;
    image.selectedSlot = static_cast<int>(result.slot);
    // Section 0 may sit at any of the slot's 14 positions. If it is at position 3 of slot 1, that
    // is sector 17, and a trainer ID offset of 10 gives byte 17 * 4,096 + 10 = 69,642.
    std::optional<std::size_t> section0;
    for (std::size_t position = 0; position < gen3::slotSectors && !section0; ++position) {
        const std::size_t sector = gen3::slotSector(image.selectedSlot, position);
        if (gen3::footer(bytes, sector).sectionId == 0)
            section0 = sector;
    }
    if (!section0)
        invalidLayout();
    image.romSHA1 = m_romSHA1;
    image.bytes.assign(bytes.begin(), bytes.end());
    image.generation = result.save_counter;
    image.lineage
        = gen3::read32(bytes, *section0 * gen3::sectorSize + static_cast<std::size_t>(m_trainerIDOffset));
    image.digest = platform::sha256Hex(bytes);
    return image;
}

SavedGameIdentity GameSaveProfile::savedIdentity(
    std::string_view romSHA1, std::span<const std::uint8_t> bytes)
{
    const GameSaveProfile* profile = matching(romSHA1);
    if (!profile)
        throw SaveError(SaveError::Case::unsupportedROM);
    const ValidatedSaveImage image = profile->validate(bytes);
    // Validation reads the trainer from the selected slot only. Here each signed copy of section 0
    // with the same counter, in either slot, must name the same trainer, or the identity would be
    // ambiguous.
    for (std::size_t sector = 0; sector < gen3::slottedSectors; ++sector) {
        if (!gen3::holdsSection(bytes, sector, 0, image.generation))
            continue;
        const std::size_t trainerID
            = sector * gen3::sectorSize + static_cast<std::size_t>(profile->trainerIDOffset());
        if (gen3::read32(bytes, trainerID) != image.lineage)
            throw SaveError(SaveError::Case::unexpectedLineage);
    }
    // Eight digits and the terminator. The lowest byte is printed first to keep memory order, so
    // 0x12345678 becomes "78563412".
    char lineage[9];
    std::snprintf(lineage, sizeof lineage, "%02x%02x%02x%02x", image.lineage & 0xFF,
        (image.lineage >> 8) & 0xFF, (image.lineage >> 16) & 0xFF, image.lineage >> 24);
    return { image.romSHA1, lineage, image.digest, image.generation };
}

std::vector<std::uint8_t> ValidatedSaveImage::logicalPayload(
    int sectionID, std::int64_t offset, std::int64_t byteCount) const
{
    const GameSaveProfile* profile = GameSaveProfile::matching(romSHA1);
    if (!profile)
        throw SaveError(SaveError::Case::unsupportedROM);
    if (sectionID < 0 || sectionID >= sectionCount)
        invalidLayout();
    const std::int64_t length = profile->payloadLengths()[static_cast<std::size_t>(sectionID)];
    // The limit is compared by subtraction because offset + byteCount could overflow. With a
    // length of 3,968 and an offset of 3,900, at most 68 bytes may be read; zero bytes at the very
    // end are allowed.
    if (offset < 0 || byteCount < 0 || offset > length || byteCount > length - offset)
        invalidLayout();
    requireWellFormed(*this);
    const std::size_t start
        = uniqueSector(*this, sectionID) * gen3::sectorSize + static_cast<std::size_t>(offset);
    return { bytes.begin() + static_cast<std::ptrdiff_t>(start),
        bytes.begin() + static_cast<std::ptrdiff_t>(start + static_cast<std::size_t>(byteCount)) };
}

std::vector<std::uint8_t> ValidatedSaveImage::liquidCrystalExtraData() const
{
    if (romSHA1 != GameSaveProfile::liquidCrystal().romSHA1())
        throw SaveError(SaveError::Case::wrongGame);
    requireWellFormed(*this);
    constexpr std::size_t extraEnd = 4'080;
    // Each area runs from the end of its section's payload to byte 4,080: 204, 600 and 2,976
    // bytes, 3,780 in total. They are joined in this order, so section 4's part starts at 204 and
    // section 13's at 804. The other sections' payloads already reach 4,080 and leave nothing
    // over.
    constexpr std::pair<int, std::size_t> areas[] = { { 0, 3'876 }, { 4, 3'480 }, { 13, 1'104 } };
    std::vector<std::uint8_t> extra;
    for (const auto& [sectionID, start] : areas) {
        const std::size_t base = uniqueSector(*this, sectionID) * gen3::sectorSize;
        extra.insert(extra.end(), bytes.begin() + static_cast<std::ptrdiff_t>(base + start),
            bytes.begin() + static_cast<std::ptrdiff_t>(base + extraEnd));
    }
    if (extra.size() != 3'780)
        invalidLayout();
    return extra;
}

} // namespace prylruntime
