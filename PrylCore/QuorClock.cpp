/*
 * Maps a ROM hash to its clock flags: policy() searches the table that regions() builds, and a
 * match returns the stored flags joined into one number, for example 1 | 2 | 4 = 7.
 */
#include "PrylCore/QuorClock.hpp"

namespace prylcore {

const std::map<std::string, std::uint32_t, std::less<>>& QuorClock::regions()
{
    static const std::map<std::string, std::uint32_t, std::less<>> table {
        // Inclement Emerald (Quor edition)
        { "207ed266cf2ebd209da0c0076eeda9c828d880f1", nightTint | realTime | timeEncounters },
        // Crystal Advance Redux
        { "891496dd316484c2bc99d63abe64b35a13ba34ce", timeEncounters },
    };
    return table;
}

std::uint32_t QuorClock::policy(std::string_view romSHA1)
{
    const auto& table = regions();
    // std::less<> compares the string_view with the keys directly, so no temporary std::string is
    // built.
    const auto found = table.find(romSHA1);
    return found == table.end() ? 0 : found->second;
}

} // namespace prylcore
