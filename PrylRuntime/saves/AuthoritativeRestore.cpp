/*
 * Checks the values that describe an authoritative save and the image that comes with them, so
 * that an object which exists has passed its rules. Contexts are checked field by field, a trade
 * recovery checks how its two contexts relate, and a battery replacement ties real image bytes to
 * one context. The replacement goes from cheap comparisons to parsing, then to digest, trainer and
 * counter, and last to a search for conflicting copies. Refusals raised here are exceptions thrown
 * from constructors, so no half-checked object is left behind.
 */
#include "PrylRuntime/saves/AuthoritativeRestore.hpp"

#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/Gen3Flash.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/LowercaseHex.hpp"

#include <algorithm>
#include <limits>

namespace prylruntime {
namespace {

using RestoreCase = AuthoritativeRestoreError::Case;

[[noreturn]] void fail(RestoreCase errorCase)
{
    throw AuthoritativeRestoreError(errorCase);
}

bool isAccountName(std::string_view text)
{
    // Accepts 1 to 64 characters. The ranges are spelled out so that the result does not depend on
    // the locale, and bytes outside ASCII are refused.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
    });
}

// The sector of the selected slot holding `sectionId`, by its footer bytes alone.
std::optional<std::size_t> slotSectorOf(
    std::span<const std::uint8_t> bytes, int slot, std::uint16_t sectionId)
{
    for (std::size_t position = 0; position < gen3::slotSectors; ++position) {
        const std::size_t base = gen3::slotSector(slot, position) * gen3::sectorSize;
        // The section number is stored low byte first. Requiring a zero high byte means that only
        // numbers below 256 can be found. The first match wins, and the result counts sectors from
        // the start of the image, not from the start of the slot.
        if (bytes[base + gen3::sectionIdOffset] == sectionId && bytes[base + gen3::sectionIdOffset + 1] == 0)
            return gen3::slotSector(slot, position);
    }
    return std::nullopt;
}

// Refuses an image whose other copies carry the selected counter but different data: the game could
// load either, so the image does not name one save.
void requireUnambiguous(const ValidatedSaveImage& image, const GameSaveProfile& profile)
{
    const auto& bytes = image.bytes;
    // The walk covers both the selected slot and the other sectors in the slotted area. A selected
    // sector normally meets itself in the comparison and passes.
    for (std::size_t sector = 0; sector < gen3::slottedSectors; ++sector) {
        const gen3::SectorFooter footer = gen3::footer(bytes, sector);
        // Sectors without the signature or with another counter cannot compete with the selected
        // save. The section number test also guards the index into payloadLengths below.
        if (footer.signature != gen3::signature || footer.counter != image.generation
            || footer.sectionId >= profile.payloadLengths().size())
            continue;
        const auto selected = slotSectorOf(bytes, image.selectedSlot, footer.sectionId);
        if (!selected)
            throw SaveError(SaveError::Case::invalidLayout);
        const bool liquidCrystalExtra = profile == GameSaveProfile::liquidCrystal()
            && (footer.sectionId == 0 || footer.sectionId == 4 || footer.sectionId == 13);
        // For Liquid Crystal, sections 0, 4 and 13 are compared over 4,080 bytes in place of the
        // profile's payload length.
        const std::size_t length = liquidCrystalExtra
            ? 4'080
            : static_cast<std::size_t>(profile.payloadLengths()[footer.sectionId]);
        // Only the first `length` bytes count, so copies that differ solely after them are still
        // treated as the same data.
        const auto a = bytes.begin() + static_cast<std::ptrdiff_t>(sector * gen3::sectorSize);
        const auto b = bytes.begin() + static_cast<std::ptrdiff_t>(*selected * gen3::sectorSize);
        if (!std::equal(a, a + static_cast<std::ptrdiff_t>(length), b))
            fail(RestoreCase::ambiguousPayload);
    }
}

} // namespace

const char* AuthoritativeRestoreError::text(Case errorCase) noexcept
{
    // Returning string literals lets what() work without allocating, and the pointer stays valid
    // after the exception is gone.
    switch (errorCase) {
    case Case::invalidContext:
        return "The authoritative save context is malformed";
    case Case::contextMismatch:
        return "Two save contexts that must agree do not";
    case Case::unsupportedProfile:
        return "The save context names a game without a matching save profile";
    case Case::digestMismatch:
        return "The save image's digest differs from its context";
    case Case::lineageMismatch:
        return "The save image's trainer differs from its context";
    case Case::counterMismatch:
        return "The save image's save counter differs from its context";
    case Case::ambiguousPayload:
        return "The save image holds two different saves with the same counter";
    case Case::recoveryMismatch:
        return "The replacement's trade recovery does not match the permit";
    case Case::revoked:
        return "The restore permit was revoked";
    case Case::inProgress:
        return "A restore is under way";
    case Case::notCurrent:
        return "The restore ticket was cancelled";
    }
    return "Authoritative restore error";
}

AuthoritativeSaveContext::AuthoritativeSaveContext(std::string accountID, std::string playerID,
    std::string campaignID, std::uint64_t revision, std::string romSHA1, std::string profileID,
    std::string rawDigest, std::string lineage, std::uint32_t gameSaveCounter)
    : m_accountID(std::move(accountID))
    , m_playerID(std::move(playerID))
    , m_campaignID(std::move(campaignID))
    , m_revision(revision)
    , m_romSHA1(std::move(romSHA1))
    , m_profileID(std::move(profileID))
    , m_rawDigest(std::move(rawDigest))
    , m_lineage(std::move(lineage))
    , m_gameSaveCounter(gameSaveCounter)
{
    // The members are tested because the parameters have been moved from. The revision must lie
    // between 1 and the largest signed 64-bit value, although it is held unsigned. The save
    // counter has no rule here; it is compared with the image later.
    const bool valid = isAccountName(m_accountID) && isAccountName(m_playerID)
        && platform::isLowercaseHex(m_campaignID, 32) && m_revision >= 1
        && m_revision <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
        && BatterySaveImage::validROMIdentity(m_romSHA1)
        && (m_profileID == "fire-red-1.0" || m_profileID == "liquid-crystal" || m_profileID == "emerald")
        && platform::isLowercaseHex(m_rawDigest, 64) && platform::isLowercaseHex(m_lineage, 8);
    if (!valid)
        fail(RestoreCase::invalidContext);
}

std::string_view serviceProfileID(const GameSaveProfile& profile)
{
    if (profile == GameSaveProfile::fireRed10())
        return "fire-red-1.0";
    if (profile == GameSaveProfile::liquidCrystal())
        return "liquid-crystal";
    return "emerald";
}

AuthoritativeTradeRecovery::AuthoritativeTradeRecovery(std::string requestID, std::string tradeID,
    Stage stage, AuthoritativeSaveContext baseline, AuthoritativeSaveContext selected)
    : m_requestID(std::move(requestID))
    , m_tradeID(std::move(tradeID))
    , m_stage(stage)
    , m_baseline(std::move(baseline))
    , m_selected(std::move(selected))
{
    if (!platform::isLowercaseHex(m_requestID, 32) || !platform::isLowercaseHex(m_tradeID, 32))
        fail(RestoreCase::invalidContext);
    const auto& a = m_baseline;
    const auto& b = m_selected;
    const bool sameSaveLine = a.accountID() == b.accountID() && a.playerID() == b.playerID()
        && a.campaignID() == b.campaignID() && a.romSHA1() == b.romSHA1() && a.profileID() == b.profileID()
        && a.lineage() == b.lineage();
    // A committed trade needs two equal contexts, digest and counter included. The other stage
    // needs the selected revision to be exactly one higher, such as baseline 7 and selected 8, and
    // leaves digest and counter free to differ.
    const bool stageHolds = m_stage == Stage::committed
        ? a == b
        : a.revision() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - 1
            && b.revision() == a.revision() + 1;
    if (!sameSaveLine || !stageHolds)
        fail(RestoreCase::contextMismatch);
}

AuthoritativeBatteryReplacement::AuthoritativeBatteryReplacement(std::span<const std::uint8_t> bytes,
    AuthoritativeSaveContext context, std::optional<AuthoritativeTradeRecovery> tradeRecovery)
    : m_context(std::move(context))
    , m_tradeRecovery(std::move(tradeRecovery))
{
    // The ROM digest chooses the profile, and the context's profile name must agree with it. A ROM
    // whose profile maps to "emerald" is refused when the context says "fire-red-1.0".
    const GameSaveProfile* profile = GameSaveProfile::matching(m_context.romSHA1());
    if (!profile || serviceProfileID(*profile) != m_context.profileID())
        fail(RestoreCase::unsupportedProfile);
    if (m_tradeRecovery && !(m_tradeRecovery->selected() == m_context))
        fail(RestoreCase::contextMismatch);
    ValidatedSaveImage validated = profile->validate(bytes);
    // The identity is computed from the bytes themselves, then held against the context. The
    // digest comes first, so an image with other bytes is reported as a digest mismatch even if
    // its trainer or counter differs too.
    const SavedGameIdentity identity = GameSaveProfile::savedIdentity(profile->romSHA1(), bytes);
    if (identity.imageDigest != m_context.rawDigest())
        fail(RestoreCase::digestMismatch);
    if (identity.lineage != m_context.lineage())
        fail(RestoreCase::lineageMismatch);
    if (identity.generation != m_context.gameSaveCounter())
        fail(RestoreCase::counterMismatch);
    requireUnambiguous(validated, *profile);
    // The stored image carries the ROM digest of the context, and is assigned only after the last
    // check has passed.
    validated.romSHA1 = m_context.romSHA1();
    m_image = std::move(validated);
}

} // namespace prylruntime
