#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace prylcore {

// A set of the handheld's keys, one bit each in the order of its key register. Any raw value can be
// held; where keys are used decides which bits it accepts.
struct GBAKeys {
    std::uint16_t rawValue = 0;

    constexpr GBAKeys() = default;
    constexpr explicit GBAKeys(std::uint16_t raw)
        : rawValue(raw)
    {
    }
    constexpr GBAKeys(std::initializer_list<GBAKeys> members)
    {
        for (GBAKeys member : members)
            rawValue |= member.rawValue;
    }

    static const GBAKeys a;
    static const GBAKeys b;
    static const GBAKeys select;
    static const GBAKeys start;
    static const GBAKeys right;
    static const GBAKeys left;
    static const GBAKeys up;
    static const GBAKeys down;
    static const GBAKeys r;
    static const GBAKeys l;
    // The ten hardware keys; also the only bits the session's key operation accepts.
    static const GBAKeys all;
    // Not a hardware key: inside a key script, alone and for one frame, it asks the native core to start
    // the game's save routine directly.
    static const GBAKeys quorDirectSave;

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(GBAKeys other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(GBAKeys other) const { return other.contains(*this); }
    constexpr bool isSuperset(GBAKeys other) const { return contains(other); }

    constexpr GBAKeys subtracting(GBAKeys other) const { return GBAKeys(rawValue & ~other.rawValue); }
    constexpr void insert(GBAKeys other) { rawValue |= other.rawValue; }
    constexpr void remove(GBAKeys other) { rawValue &= ~other.rawValue; }

    friend constexpr GBAKeys operator|(GBAKeys lhs, GBAKeys rhs)
    {
        return GBAKeys(lhs.rawValue | rhs.rawValue);
    }
    friend constexpr GBAKeys operator&(GBAKeys lhs, GBAKeys rhs)
    {
        return GBAKeys(lhs.rawValue & rhs.rawValue);
    }
    friend constexpr GBAKeys operator^(GBAKeys lhs, GBAKeys rhs)
    {
        return GBAKeys(lhs.rawValue ^ rhs.rawValue);
    }
    constexpr GBAKeys& operator|=(GBAKeys other) { return *this = *this | other; }
    constexpr GBAKeys& operator&=(GBAKeys other) { return *this = *this & other; }
    constexpr GBAKeys& operator^=(GBAKeys other) { return *this = *this ^ other; }

    constexpr bool operator==(const GBAKeys&) const = default;
};

inline constexpr GBAKeys GBAKeys::a { 0x0001 };
inline constexpr GBAKeys GBAKeys::b { 0x0002 };
inline constexpr GBAKeys GBAKeys::select { 0x0004 };
inline constexpr GBAKeys GBAKeys::start { 0x0008 };
inline constexpr GBAKeys GBAKeys::right { 0x0010 };
inline constexpr GBAKeys GBAKeys::left { 0x0020 };
inline constexpr GBAKeys GBAKeys::up { 0x0040 };
inline constexpr GBAKeys GBAKeys::down { 0x0080 };
inline constexpr GBAKeys GBAKeys::r { 0x0100 };
inline constexpr GBAKeys GBAKeys::l { 0x0200 };
inline constexpr GBAKeys GBAKeys::all { 0x03FF };
inline constexpr GBAKeys GBAKeys::quorDirectSave { 0x8000 };

} // namespace prylcore

template <> struct std::hash<prylcore::GBAKeys> {
    std::size_t operator()(prylcore::GBAKeys keys) const noexcept
    {
        return std::hash<std::uint16_t> {}(keys.rawValue);
    }
};
