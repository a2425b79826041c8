#pragma once

#include "PrylFeatures/profiles/ProfileValues.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// How a cartridge encodes its Pokémon records, where its ROM keeps names, and how it records badges.
namespace prylfeatures::profile {

struct IdLimits {
    // Species ids that may be traded from this cartridge.
    HalfOpenRange tradeSpecies;
    // Ids accepted in records received from the service.
    ClosedRange wireSpecies;
    ClosedRange wireItems;
    ClosedRange wireMoves;

    bool operator==(const IdLimits&) const = default;
};

// The bit layout of a record's origins field.
enum class OriginsLayout { vanilla, expansion2022 };

struct MonCodec {
    // Retail records: substructures ordered by personality % 24 and encrypted with personality ^ trainer id.
    struct Gen3 {
        IdLimits limits;
        OriginsLayout origins = OriginsLayout::vanilla;
        bool operator==(const Gen3&) const = default;
    };
    // The layout of the expansion engine some hacks use.
    struct Expansion {
        IdLimits limits;
        bool operator==(const Expansion&) const = default;
    };
    // The retail layout with the substructures stored unencrypted.
    struct Gen3Plaintext {
        IdLimits limits;
        bool operator==(const Gen3Plaintext&) const = default;
    };

    std::variant<Gen3, Expansion, Gen3Plaintext> value;

    const IdLimits& limits() const;
    bool operator==(const MonCodec&) const = default;
};

// A ROM table of names in the game's own character encoding, each ended by 0xFF or by its field's width.
struct NameTable {
    // Name i is the `stride` bytes at `base` + i × `stride`.
    struct FixedWidth {
        Address base;
        std::int64_t stride;
        std::int64_t count;
        bool operator==(const FixedWidth&) const = default;
    };
    // Name i is the `length` bytes at `offset` inside the `stride`-byte record i.
    struct InStruct {
        Address base;
        std::int64_t stride;
        std::int64_t offset;
        std::int64_t length;
        std::int64_t count;
        bool operator==(const InStruct&) const = default;
    };
    // The 32-bit word at `offset` inside the `stride`-byte record i is the address of name i.
    struct PointerInStruct {
        Address base;
        std::int64_t stride;
        std::int64_t offset;
        std::int64_t count;
        bool operator==(const PointerInStruct&) const = default;
    };

    static constexpr std::uint8_t terminator = 0xFF;
    static constexpr Address romBase = 0x08000000;

    std::variant<FixedWidth, InStruct, PointerInStruct> value;

    bool operator==(const NameTable&) const = default;
};

// How a trade delivery names a received Pokémon after its species.
enum class TradeNickname { speciesNameReadAloud, speciesNameBytes };

struct NameTables {
    NameTable species;
    NameTable moves;
    NameTable items;
    std::optional<NameTable> natures;
    TradeNickname tradeNickname = TradeNickname::speciesNameReadAloud;

    bool operator==(const NameTables&) const = default;
};

// How obedience of traded Pokémon follows the badges. `flag01` is the first badge's event flag; the other
// seven follow it.
struct ObedienceRule {
    // The number of badge flags set decides (the FireRed family).
    struct BadgeCount {
        std::int64_t flag01;
        bool operator==(const BadgeCount&) const = default;
    };
    // Which badge flags are set decides (the Emerald family).
    struct BadgeFlags {
        std::int64_t flag01;
        bool operator==(const BadgeFlags&) const = default;
    };
    // One level limit per badge count.
    struct Expansion {
        std::int64_t flag01;
        std::vector<std::int64_t> levels;
        bool operator==(const Expansion&) const = default;
    };

    static constexpr std::int64_t badges = 8;

    std::variant<BadgeCount, BadgeFlags, Expansion> value;

    std::int64_t flag01() const;
    // The event flag of badge `badge` (0 to 7); any other badge is a programming error (std::out_of_range).
    std::int64_t badgeFlag(std::int64_t badge) const;
    bool operator==(const ObedienceRule&) const = default;
};

} // namespace prylfeatures::profile
