/*
 * Flattens the run's set of dead Pokémon into one table of fixed-width entries.
 */
#include "QuorHost/nuzlocke/NuzlockeDeadIdentities.hpp"

#include <algorithm>
#include <tuple>

namespace quorhost {

namespace {

// Shifts by 0, 8, 16 and 24, so 0x11223344 is appended as 44 33 22 11 whatever the host's byte
// order.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace

std::vector<std::uint8_t> nuzlockeDeadIdentityBytes(const std::set<prylfeatures::NuzlockePokemonID>& dead)
{
    std::vector<prylfeatures::NuzlockePokemonID> ordered(dead.begin(), dead.end());
    // The sort key starts with the trainer id although each entry's bytes start with the
    // personality; keep the two orders apart.
    std::ranges::sort(ordered, [](const auto& left, const auto& right) {
        return std::tie(left.otID, left.personality, left.shedinja)
            < std::tie(right.otID, right.personality, right.shedinja);
    });
    std::vector<std::uint8_t> bytes;
    // Two dead take 18 bytes; an empty set gives an empty vector.
    bytes.reserve(ordered.size() * 9);
    for (const auto& identity : ordered) {
        appendLittleEndian(bytes, identity.personality);
        appendLittleEndian(bytes, identity.otID);
        bytes.push_back(identity.shedinja ? 1 : 0);
    }
    return bytes;
}

} // namespace quorhost
