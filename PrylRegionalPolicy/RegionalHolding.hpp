#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace prylregionalpolicy {

// Where a Pokémon of a character's game sits: a party slot 0 to 5, or a PC index 0 to 419 (box × 30 + slot).
class RegionalHoldingLocation {
public:
    enum class Kind { party, pc };
    static constexpr int partySlots = 6;
    static constexpr int pcBoxes = 14;
    static constexpr int pcBoxSlots = 30;
    static constexpr int pcSlots = pcBoxes * pcBoxSlots;

    // Throw RegionalManifestError::invalidManifest for an index out of range.
    static RegionalHoldingLocation party(int slot);
    static RegionalHoldingLocation pc(int index);
    // Reads "party:<slot>" or "pc:<box>:<slot>" in exactly the spelling `wire` gives; anything else is
    // invalidManifest.
    explicit RegionalHoldingLocation(std::string_view wire);

    Kind kind() const { return m_kind; }
    int index() const { return m_index; }
    std::string wire() const;
    bool operator==(const RegionalHoldingLocation&) const = default;

private:
    RegionalHoldingLocation(Kind kind, int index);

    Kind m_kind;
    int m_index;
};

// One Pokémon of a manifest: the service's instance, where it sits, the digest of its stored 80-byte record
// and whether it travels in this region.
struct RegionalHolding {
    std::string instance; // 32 lowercase hexadecimal digits
    std::int64_t epoch; // at least 1
    RegionalHoldingLocation location;
    std::string boxedDigest; // SHA-256 of the box record, 64 lowercase hexadecimal digits
    bool travelerForRegion;
    bool operator==(const RegionalHolding&) const = default;
};

} // namespace prylregionalpolicy

template <> struct std::hash<prylregionalpolicy::RegionalHoldingLocation> {
    std::size_t operator()(const prylregionalpolicy::RegionalHoldingLocation& location) const noexcept
    {
        const bool pc = location.kind() == prylregionalpolicy::RegionalHoldingLocation::Kind::pc;
        return std::hash<int>()(location.index() * 2 + (pc ? 1 : 0));
    }
};
