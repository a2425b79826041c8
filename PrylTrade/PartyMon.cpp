/*
 * Wraps one 100-byte party record and reads, checks and rewrites it. A record is a copy of the
 * bytes plus a storage kind, which is given, looked up by ROM hash or inferred from the checksum.
 * Fields outside the payload are read straight from the bytes; species, item, moves and the like
 * go through decoded(), which depends on the storage kind. The rewriting methods leave the object
 * alone and return a new record of the same kind. Fixed offsets are used without bounds checks,
 * which holds because construction accepts exactly one size.
 */
#include "PrylTrade/PartyMon.hpp"

#include "PrylTrade/SpeciesNameEncoding.hpp"

#include <QtCore/QString>

#include <algorithm>
#include <utility>

namespace pryltrade {
namespace {

using prylfeatures::MonRecordCodec;
using prylfeatures::MonSubstructure;
using prylfeatures::PlainMonRecord;

const prylfeatures::profile::MonCodec encryptedCodec { prylfeatures::profile::MonCodec::Gen3 {} };
const prylfeatures::profile::MonCodec asIsCodec { prylfeatures::profile::MonCodec::Gen3Plaintext {} };

// Offsets from the start of the record. The six stats of two bytes from 88 end exactly at byte
// 100.
constexpr std::size_t nicknameOffset = 8;
constexpr std::size_t nicknameSize = 10;
constexpr std::size_t flagsOffset = 19;
constexpr std::size_t otNameOffset = 20;
constexpr std::size_t otNameSize = 7;
constexpr std::size_t levelOffset = 84;
constexpr std::size_t mailOffset = 85;
constexpr std::size_t currentHPOffset = 86;
constexpr std::size_t statsOffset = 88;
constexpr std::uint8_t nameEndByte = 0xFF;
constexpr std::uint8_t noMailByte = 0xFF;
// Counts from the start of the growth substructure, not from the start of the record.
constexpr std::size_t heldItemOffset = 2;

std::uint16_t partyMonRead16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Low byte first: 0x34 followed by 0x12 reads as 0x1234. The caller must make sure that both
    // bytes exist.
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t partyMonRead32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The upper half is widened to unsigned before the shift, since shifting it as a signed int
    // could reach the sign bit.
    return partyMonRead16(bytes, offset)
        | static_cast<std::uint32_t>(partyMonRead16(bytes, offset + 2)) << 16;
}

PartyMon::Bytes recordBytes(std::span<const std::uint8_t> bytes)
{
    // The one check of the size; the reads at fixed offsets rely on it.
    if (bytes.size() != PartyMon::size)
        throw PartyMonError(PartyMonError::Case::invalidByteCount);
    PartyMon::Bytes record;
    std::ranges::copy(bytes, record.begin());
    return record;
}

void partyMonWrite16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Records of the plaintext kinds hold their payload as is, which is the plain form itself.
PlainMonRecord heldAsIs(std::span<const std::uint8_t> bytes)
{
    PlainMonRecord plain;
    std::ranges::copy(bytes, plain.bytes.begin());
    return plain;
}

// Tries the encrypted reading first, then the plain one, and takes whichever matches the stored
// checksum. A zero checksum is considered only after both have failed, because zero can also be a
// correct sum.
PartyMon::Storage inferredStorage(std::span<const std::uint8_t> bytes)
{
    const auto stored = partyMonRead16(bytes, PlainMonRecord::checksumOffset);
    if (MonRecordCodec::decode(encryptedCodec, bytes).computedChecksum() == stored)
        return PartyMon::Storage::encrypted;
    if (heldAsIs(bytes).computedChecksum() == stored)
        return PartyMon::Storage::plaintext;
    if (stored == 0)
        return PartyMon::Storage::cfru;
    // Nothing matched. Taken as encrypted, the record then fails checksumIsValid(), so damage is
    // reported instead of being read as plain data.
    return PartyMon::Storage::encrypted;
}

bool flag(std::uint8_t flags, int bit)
{
    return (flags >> bit & 1) != 0;
}

} // namespace

const char* PartyMonErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidByteCount:
        return "A party record must be exactly 100 bytes; pass one whole record.";
    case Case::missingSpeciesName:
        return "The received Pokémon has no species name to take as its nickname.";
    case Case::unsupportedSpeciesName:
        return "The species name has a character that the game cannot show; use the game's own name bytes.";
    case Case::invalidNicknameByteCount:
        return "A nickname must be exactly 10 bytes in the game's character set.";
    }
    // Reached only by a value outside the enumeration.
    return "The party record cannot be built.";
}

const char* PartyMonProblemCases::text(Case problem) noexcept
{
    switch (problem) {
    case Case::empty:
        return "that slot is empty";
    case Case::badEgg:
        return "the game has already marked it a Bad Egg";
    case Case::egg:
        return "eggs cannot be traded this way";
    case Case::checksum:
        return "its checksum does not match - the data is damaged";
    case Case::species:
        return "its species number is out of range";
    case Case::mail:
        return "it is holding mail, which would corrupt the other save";
    case Case::disobedient:
        return "it is too high a level to obey on the other side";
    case Case::invalidPolicy:
        return "the receiving game's validation policy is unavailable or invalid";
    case Case::invalidLevel:
        return "its level is outside the supported range";
    }
    return "";
}

// The inverse of text(), by exact comparison. A new case must be added to this list as well, or
// its text will not be recognised.
std::optional<PartyMonProblemCases::Case> PartyMonProblemCases::fromText(std::string_view text) noexcept
{
    for (const auto problem : { Case::empty, Case::badEgg, Case::egg, Case::checksum, Case::species,
             Case::mail, Case::disobedient, Case::invalidPolicy, Case::invalidLevel }) {
        if (text == PartyMonProblemCases::text(problem))
            return problem;
    }
    return std::nullopt;
}

// Hashes are compared character by character, so they must be in lowercase hex; any other gives
// none.
std::optional<PartyMon::Storage> PartyMon::storageFor(std::string_view romSHA1)
{
    static constexpr std::pair<std::string_view, Storage> cartridges[] {
        { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", Storage::encrypted }, // FireRed 1.0 (USA)
        { "7acf9d4c14b570a375402cb4dd2619f910a8a45b", Storage::encrypted }, // Liquid Crystal
        { "f3ae088181bf583e55daf962a92bb46f4f1d07b7", Storage::encrypted }, // Emerald (USA)
        { "207ed266cf2ebd209da0c0076eeda9c828d880f1",
            Storage::encrypted }, // Inclement Emerald (Quor edition)
        { "891496dd316484c2bc99d63abe64b35a13ba34ce", Storage::plaintext }, // Crystal Advance Redux
        { "964f951a0fdaf209e4ea1344883ef0d557bb3a80", Storage::cfru }, // Radical Red 4.1
    };
    for (const auto& [sha1, storage] : cartridges) {
        if (sha1 == romSHA1)
            return storage;
    }
    return std::nullopt;
}

// The storage is inferred from m_bytes, so m_bytes must be declared before m_storage in the class.
PartyMon::PartyMon(std::span<const std::uint8_t> bytes)
    : m_bytes(recordBytes(bytes))
    , m_storage(inferredStorage(m_bytes))
{
}

// Takes the given kind as it is, without comparing it with the checksum.
PartyMon::PartyMon(std::span<const std::uint8_t> bytes, Storage storage)
    : m_bytes(recordBytes(bytes))
    , m_storage(storage)
{
}

// A listed hash decides the kind; inference counts only for an unlisted one.
PartyMon::PartyMon(std::span<const std::uint8_t> bytes, std::string_view romSHA1)
    : m_bytes(recordBytes(bytes))
    , m_storage(storageFor(romSHA1).value_or(inferredStorage(m_bytes)))
{
}

// Reads the same bytes under another kind. Nothing is converted.
PartyMon PartyMon::reading(Storage storage) const
{
    return PartyMon(m_bytes, storage);
}

std::uint32_t PartyMon::personality() const
{
    return partyMonRead32(m_bytes, 0);
}

std::uint32_t PartyMon::otId() const
{
    return partyMonRead32(m_bytes, 4);
}

std::array<std::uint8_t, 10> PartyMon::nickname() const
{
    std::array<std::uint8_t, nicknameSize> name;
    std::ranges::copy_n(m_bytes.begin() + nicknameOffset, nicknameSize, name.begin());
    return name;
}

std::array<std::uint8_t, 7> PartyMon::otName() const
{
    std::array<std::uint8_t, otNameSize> name;
    std::ranges::copy_n(m_bytes.begin() + otNameOffset, otNameSize, name.begin());
    return name;
}

bool PartyMon::isBadEgg() const
{
    return flag(m_bytes[flagsOffset], 0);
}

bool PartyMon::hasSpecies() const
{
    return flag(m_bytes[flagsOffset], 1);
}

bool PartyMon::isEgg() const
{
    return flag(m_bytes[flagsOffset], 2);
}

std::uint16_t PartyMon::checksum() const
{
    return partyMonRead16(m_bytes, PlainMonRecord::checksumOffset);
}

std::uint16_t PartyMon::computedChecksum() const
{
    return decoded().computedChecksum();
}

// Only the encrypted kind is held to its checksum; the other two pass whatever is stored.
bool PartyMon::checksumIsValid() const
{
    return m_storage != Storage::encrypted || checksum() == computedChecksum();
}

// Decodes afresh on each call, so a caller that needs several payload fields does better to keep
// the result.
prylfeatures::PlainMonRecord PartyMon::decoded() const
{
    if (m_storage == Storage::encrypted)
        return MonRecordCodec::decode(encryptedCodec, m_bytes);
    return heldAsIs(m_bytes);
}

std::int64_t PartyMon::species() const
{
    return decoded().species();
}

std::int64_t PartyMon::heldItem() const
{
    return partyMonRead16(decoded().substructure(MonSubstructure::growth), heldItemOffset);
}

std::int64_t PartyMon::friendship() const
{
    return decoded().substructure(MonSubstructure::growth)[9];
}

std::vector<std::int64_t> PartyMon::moves() const
{
    const auto plain = decoded();
    const auto attacks = plain.substructure(MonSubstructure::attacks);
    std::vector<std::int64_t> ids;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        // Empty slots are skipped, so the position in the list is not the slot: 84, 0, 45, 0 gives
        // 84 and 45.
        if (const auto move = partyMonRead16(attacks, 2 * slot); move != 0)
            ids.push_back(move);
    }
    return ids;
}

bool PartyMon::hasEggPayload() const
{
    // Bit 30 of the second 32-bit word of this substructure, apart from the flag that isEgg()
    // reads outside the payload.
    return (partyMonRead32(decoded().substructure(MonSubstructure::misc), 4) >> 30 & 1) != 0;
}

std::int64_t PartyMon::nature() const
{
    // A remainder of 25 is always a valid index into the nature names: 53 gives 3, ADAMANT.
    return personality() % 25;
}

std::int64_t PartyMon::level() const
{
    return m_bytes[levelOffset];
}

std::uint8_t PartyMon::mail() const
{
    return m_bytes[mailOffset];
}

std::int64_t PartyMon::currentHP() const
{
    return partyMonRead16(m_bytes, currentHPOffset);
}

std::array<std::int64_t, 6> PartyMon::stats() const
{
    std::array<std::int64_t, 6> values;
    for (std::size_t index = 0; index < values.size(); ++index)
        values[index] = partyMonRead16(m_bytes, statsOffset + 2 * index);
    return values;
}

// Returns the first problem found, so the order of the tests decides what the player is told.
std::optional<PartyMon::Problem> PartyMon::problem(std::int64_t obedienceCap, std::int64_t speciesCount) const
{
    // The limits come from the caller and are checked before the record. Species numbers have 16
    // bits, so a count above 65536 cannot be meant.
    if (obedienceCap < 1 || obedienceCap > 100 || speciesCount < 2 || speciesCount > 65536)
        return Problem::invalidPolicy;
    if (!hasSpecies())
        return Problem::empty;
    if (isBadEgg())
        return Problem::badEgg;
    if (isEgg())
        return Problem::egg;
    // Must come before the species test, since a damaged payload would give a meaningless number.
    if (!checksumIsValid())
        return Problem::checksum;
    // The count itself is out of range: with 412, the highest number accepted is 411.
    if (const auto number = species(); number == 0 || number >= speciesCount)
        return Problem::species;
    if (mail() != 0xFF)
        return Problem::mail;
    if (level() < 1 || level() > 100)
        return Problem::invalidLevel;
    // A level equal to the cap passes: with a cap of 50, level 50 is accepted and 51 is not.
    if (level() > obedienceCap)
        return Problem::disobedient;
    return std::nullopt;
}

PartyMon PartyMon::mailDetached() const
{
    // The item lies in the payload, so the change is made on the decoded form and encoded again
    // afterwards.
    auto plain = decoded();
    // Mail is held as a mail item plus the index of its letter in the save: detached, neither is left.
    partyMonWrite16(plain.substructure(MonSubstructure::growth), heldItemOffset, 0);
    plain.bytes[mailOffset] = noMailByte;
    // Both kinds that are not encrypted go through the as-is codec, and the new record keeps its
    // original kind.
    return PartyMon(
        MonRecordCodec::encode(m_storage == Storage::encrypted ? encryptedCodec : asIsCodec, plain),
        m_storage);
}

PartyMon PartyMon::sanitised(std::span<const std::uint8_t> nickname) const
{
    if (nickname.size() != nicknameSize)
        throw PartyMonError(PartyMonError::Case::invalidNicknameByteCount);
    // Works on a copy of the stored bytes. The two names are overwritten in place, without
    // decoding the payload, in every storage kind.
    auto bytes = m_bytes;
    std::ranges::copy(nickname, bytes.begin() + nicknameOffset);
    // Blanks the whole trainer name, so nothing of the old one remains behind an end byte.
    std::fill_n(bytes.begin() + otNameOffset, otNameSize, nameEndByte);
    return PartyMon(bytes, m_storage);
}

PartyMon PartyMon::sanitised(std::optional<std::string_view> speciesName) const
{
    if (!speciesName)
        throw PartyMonError(PartyMonError::Case::missingSpeciesName);
    const auto name = QString::fromUtf8(speciesName->data(), static_cast<qsizetype>(speciesName->size()));
    // A name of nothing but white space is treated like a missing one.
    if (name.trimmed().isEmpty())
        throw PartyMonError(PartyMonError::Case::missingSpeciesName);
    // Put in capitals before encoding, so "Pikachu" is stored as "PIKACHU".
    auto encoded = SpeciesNameEncoding::encode(name.toUpper().toStdString());
    if (!encoded)
        throw PartyMonError(PartyMonError::Case::unsupportedSpeciesName);
    // Fits the name to the field: seven bytes gain three end bytes, and anything beyond ten is cut
    // off. The overload called next requires exactly this size.
    encoded->resize(nicknameSize, nameEndByte);
    return sanitised(*encoded);
}

} // namespace pryltrade
