#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>

namespace veskcore {

// xoshiro256** seeded with the 32 seed bytes as four little-endian words.
class RandomGenerator {
public:
    explicit RandomGenerator(const std::array<std::uint8_t, 32>& seed)
    {
        for (std::size_t word = 0; word < 4; ++word) {
            std::uint64_t value = 0;
            for (std::size_t byte = 0; byte < 8; ++byte) {
                value |= static_cast<std::uint64_t>(seed[word * 8 + byte]) << (8 * byte);
            }
            state_[word] = value;
        }
    }

    std::uint64_t next()
    {
        const std::uint64_t result = std::rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t shifted = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= shifted;
        state_[3] = std::rotl(state_[3], 45);
        return result;
    }

    // An unbiased index below `count` (at least 1) from the upper 32 bits of the outputs.
    std::uint32_t below(std::uint32_t count)
    {
        const std::uint32_t threshold = static_cast<std::uint32_t>((std::uint64_t { 1 } << 32) % count);
        for (;;) {
            const auto high = static_cast<std::uint32_t>(next() >> 32);
            if (high >= threshold) {
                return high % count;
            }
        }
    }

private:
    std::array<std::uint64_t, 4> state_ {};
};

// FNV-1a (32-bit) over the seed followed by the values as little-endian words: a stable branch choice.
inline std::uint32_t seedHash(
    const std::array<std::uint8_t, 32>& seed, std::initializer_list<std::uint32_t> values)
{
    std::uint32_t hash = 0x811C9DC5;
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (std::uint8_t byte : seed) {
        mix(byte);
    }
    for (std::uint32_t value : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            mix(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return hash;
}

} // namespace veskcore
