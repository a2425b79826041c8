#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylFeatures/profiles/MonRecordCodec.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pryltrade {

struct PartyMonErrorCases {
    enum class Case {
        invalidByteCount,
        missingSpeciesName,
        unsupportedSpeciesName,
        invalidNicknameByteCount
    };
    static const char* text(Case errorCase) noexcept;
};
using PartyMonError = prylcore::CaseError<PartyMonErrorCases>;

// Why a record may not be traded; each case has a fixed text shown to the player.
struct PartyMonProblemCases {
    enum class Case { empty, badEgg, egg, checksum, species, mail, disobedient, invalidPolicy, invalidLevel };
    static const char* text(Case problem) noexcept;
    // The case whose text is exactly `text`, or none.
    static std::optional<Case> fromText(std::string_view text) noexcept;
};
// A problem thrown as an error.
using PartyMonProblemError = prylcore::CaseError<PartyMonProblemCases>;

// One Pokémon as a Gen-3 game keeps it in the party: a 100-byte record and how its 48-byte payload is
// held. An immutable value; every accessor decodes from the bytes.
class PartyMon {
public:
    static constexpr std::size_t size = 100;
    using Bytes = std::array<std::uint8_t, size>;
    using Problem = PartyMonProblemCases::Case;

    // `encrypted`: substructures ordered by personality % 24, each word XORed with personality ^ OT id.
    // `plaintext` and `cfru`: the payload held as is, substructures in the fixed order growth, attacks,
    // effort, misc.
    enum class Storage { encrypted, plaintext, cfru };

    // The storage kind of a listed cartridge (exact, lower-case ROM SHA-1), or none.
    static std::optional<Storage> storageFor(std::string_view romSHA1);

    // Each throws PartyMonError::invalidByteCount unless `bytes` holds exactly 100 bytes.
    // Infers the storage kind from the stored checksum.
    explicit PartyMon(std::span<const std::uint8_t> bytes);
    PartyMon(std::span<const std::uint8_t> bytes, Storage storage);
    // The cartridge's storage kind, or inferred for an unlisted ROM.
    PartyMon(std::span<const std::uint8_t> bytes, std::string_view romSHA1);

    const Bytes& bytes() const { return m_bytes; }
    Storage storage() const { return m_storage; }
    // The same bytes labelled with another storage kind; nothing is converted or checked.
    PartyMon reading(Storage storage) const;

    std::uint32_t personality() const;
    std::uint32_t otId() const;
    std::array<std::uint8_t, 10> nickname() const;
    std::array<std::uint8_t, 7> otName() const;
    bool isBadEgg() const;
    bool hasSpecies() const;
    bool isEgg() const;
    std::uint16_t checksum() const;
    std::uint16_t computedChecksum() const;
    bool checksumIsValid() const;
    std::int64_t species() const;
    std::int64_t heldItem() const;
    std::int64_t friendship() const;
    // The non-zero move ids in stored order.
    std::vector<std::int64_t> moves() const;
    bool hasEggPayload() const;
    std::int64_t nature() const;
    std::int64_t level() const;
    std::uint8_t mail() const;
    std::int64_t currentHP() const;
    // HP, attack, defense, speed, special attack, special defense.
    std::array<std::int64_t, 6> stats() const;

    // The payload decoded with this record's storage kind, in the fixed substructure order.
    prylfeatures::PlainMonRecord decoded() const;

    // Why the record may not be traded under this policy, or none when it may. Never throws.
    std::optional<Problem> problem(std::int64_t obedienceCap, std::int64_t speciesCount) const;

    // The same Pokémon as a Gen-3 game holds it without mail: mail byte 0xFF and no held item, its checksum
    // set again, the storage kind kept.
    PartyMon mailDetached() const;

    // A new record with these 10 nickname bytes and a blank OT name. Throws PartyMonError.
    PartyMon sanitised(std::span<const std::uint8_t> nickname) const;
    // A new record named after the species (upper-cased, in the game's character set, cut or filled to 10
    // bytes) with a blank OT name. Throws PartyMonError.
    PartyMon sanitised(std::optional<std::string_view> speciesName) const;

    // Records compare by their bytes; the storage kind takes no part.
    bool operator==(const PartyMon& other) const { return m_bytes == other.m_bytes; }

private:
    Bytes m_bytes {};
    Storage m_storage;
};

} // namespace pryltrade
