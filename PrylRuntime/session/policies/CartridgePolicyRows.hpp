#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prylruntime {

// Which in-game policies the session installs in a cartridge at every ordinary load, and so which of the
// game switches reach it afterwards. The three hack cartridges have built-in rows; any other cartridge
// gets none of these policies.
struct CartridgePolicyRow {
    std::string romSHA1;
    bool reduxGeography = false; // Redux's geography and level cap
    bool radicalRed = false; // Radical Red's policy, with its operator switch
    bool legendary = false;
    bool gen4 = false;
    bool difficulty = false;
    bool dex = false; // with the shared Pokédex record, when one is held
    bool nuzlockeRandomizer = false; // when the cartridge is loaded with a seed
};

// The row of the cartridge whose ROM SHA-1 is exactly `romSHA1`, or nothing.
std::optional<CartridgePolicyRow> cartridgePolicyRow(std::string_view romSHA1);
// Only tests add a row, for a cartridge they assemble; the app never does. Thread-safe; a row stays for the
// life of the process.
void addCartridgePolicyRow(CartridgePolicyRow row);

} // namespace prylruntime
