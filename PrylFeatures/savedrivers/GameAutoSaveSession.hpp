#pragma once

#include <set>
#include <string>
#include <string_view>

namespace prylfeatures {

// The per-cartridge reader of the running game's save state.
class GameAutoSaveSession {
public:
    // The cartridges whose games the save drivers may drive, by ROM SHA-1: FireRed, Liquid Crystal,
    // Emerald, Inclement Emerald, Crystal Advance Redux and Radical Red.
    static const std::set<std::string, std::less<>>& supportedROMs();
    static bool supports(std::string_view romSHA1);
};

} // namespace prylfeatures
