/*
 * Takes the party out of a save image after checking that image afresh. The cartridge's hash picks
 * the count offset, the trainer, counter and digest are checked against the raw bytes, and only
 * then are the count and records read from the selected slot. The members are assigned after the
 * last check has passed.
 */
#include "PrylRuntime/saves/FireRedSavedParty.hpp"

#include "PrylRuntime/saves/AddedGameProfiles.hpp"
#include "PrylRuntime/saves/Gen3Flash.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include <algorithm>

namespace prylruntime {
namespace {

constexpr std::size_t partyBytes = 600;
constexpr std::uint16_t partySection = 1;

} // namespace

std::optional<std::size_t> FireRedSavedParty::countOffset(std::string_view romSHA1)
{
    for (const GameSaveProfile* profile : { &GameSaveProfile::fireRed10(), &GameSaveProfile::liquidCrystal(),
             &GameSaveProfile::radicalRed(), &GameSaveProfile::redux() }) {
        if (profile->romSHA1() == romSHA1)
            return 52;
    }
    for (const GameSaveProfile* profile :
        { &GameSaveProfile::emerald(), &GameSaveProfile::inclementEmerald() }) {
        if (profile->romSHA1() == romSHA1)
            return 564;
    }
    // An added profile may lack a party offset, and its cartridge then counts as undescribed.
    if (const AddedGameProfile* added = findAddedGameProfile(romSHA1); added && added->partyCountOffset)
        return *added->partyCountOffset;
    return std::nullopt;
}

FireRedSavedParty::FireRedSavedParty(const ValidatedSaveImage& image, std::uint32_t expectedLineage)
{
    const std::optional<std::size_t> described = countOffset(image.romSHA1);
    if (!described)
        throw SaveError(SaveError::Case::wrongGame);
    const std::size_t offset = *described;
    if (expectedLineage != image.lineage)
        throw SaveError(SaveError::Case::unexpectedLineage);
    // The image's fields are public and may have drifted from its bytes, so the bytes are
    // validated again and the counter and digest they yield must match.
    const SavedGameIdentity identity = GameSaveProfile::savedIdentity(image.romSHA1, image.bytes);
    if (identity.generation != image.generation || identity.imageDigest != image.digest)
        throw SaveError(SaveError::Case::invalidLayout);
    const std::uint8_t count = image.logicalPayload(partySection, static_cast<std::int64_t>(offset), 1)[0];
    if (count > 6)
        throw SaveError(SaveError::Case::invalidLayout);
    std::vector<std::uint8_t> party
        = image.logicalPayload(partySection, static_cast<std::int64_t>(offset + 4), partyBytes);
    // Looks through both slots, since a sector outside the selected one can carry the same
    // counter. In sector 15 with offset 52, the count is byte 61,492 and the records start at byte
    // 61,496.
    for (std::size_t sector = 0; sector < gen3::slottedSectors; ++sector) {
        if (!gen3::holdsSection(image.bytes, sector, partySection, identity.generation))
            continue;
        const auto copy
            = image.bytes.begin() + static_cast<std::ptrdiff_t>(sector * gen3::sectorSize + offset);
        if (*copy != count || !std::equal(party.begin(), party.end(), copy + 4))
            throw SaveError(SaveError::Case::invalidLayout);
    }
    m_bytes = std::move(party);
    m_countByte = count;
    m_romSHA1 = image.romSHA1;
    m_lineage = expectedLineage;
    m_generation = identity.generation;
    m_imageDigest = image.digest;
}

} // namespace prylruntime
