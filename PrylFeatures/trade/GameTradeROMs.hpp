#pragma once

#include <set>
#include <string>
#include <string_view>

namespace prylfeatures {

// Which cartridges the live-game trade session trades on, and in which role. Kept apart from the session
// so that the save drivers can ask without depending on the party records.
struct GameTradeROMs {
    // FireRed's ROM SHA-1.
    static const std::string& supportedROM();
    // Radical Red, Crystal Advance Redux and Inclement Emerald: the hacks whose trades replace FireRed's
    // tables and checks with their own.
    static const std::set<std::string, std::less<>>& replacementROMs();
    // FireRed, Liquid Crystal and the replacement hacks.
    static const std::set<std::string, std::less<>>& supportedROMs();

    // The listed cartridges, and an added one whose profile offers the trade.
    static bool supports(std::string_view romSHA1);
    // The trade session's ROMs and Emerald: the cartridges whose native layer can deliver a trade.
    static bool hasNativeAdapter(std::string_view romSHA1);
    // FireRed and Liquid Crystal: the cartridges whose trades settle trade evolutions.
    static bool negotiatesEvolution(std::string_view romSHA1);
};

} // namespace prylfeatures
