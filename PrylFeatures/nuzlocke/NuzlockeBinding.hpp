#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// A nuzlocke run's binding to one character and one rules session of the service, and the one place that
// says which cartridges carry nuzlocke runs. `make`, `validate()` and every derivation throw NuzlockeError
// `invalidBinding`; the JSON reader does not check, so a reader validates before use. Any thread.
struct NuzlockeBinding {
    using RomSet = std::set<std::string, std::less<>>;

    std::string profile;
    std::string session;
    std::int64_t version = 0;

    static NuzlockeBinding make(std::string profile, std::string session, std::int64_t version);
    void validate() const;

    // 32 lowercase hexadecimal characters: every identifier of the nuzlocke protocol.
    static bool identifier(std::string_view text);

    // The identifier of the run's rule event at `sequence` (`invalidEvent` below 1).
    std::string operation(std::int64_t sequence) const;

    // The ROM SHA-1s of the cartridges that carry runs (with a test build's stand-ins), and those of them
    // that play by the replacement rules.
    static RomSet roms();
    static const RomSet& replacementRoms();
    // The highest national number any rule accepts, and the one of the cartridges with native rules.
    static constexpr std::int64_t highestNational = 493;
    static constexpr std::int64_t highestNativeNational = 386;
    static bool acceptsNational(std::int64_t number) { return number >= 1 && number <= highestNational; }
    // The highest national number the cartridge holds; any text is accepted.
    static std::int64_t maxNational(std::string_view rom);
    // The exclusive bound of the shiny value on the cartridge; any text is accepted.
    static std::uint16_t shinyBelow(std::string_view rom);

    // The 32-byte randomizer seed of the bound character on `rom`; the same in every rules session.
    std::vector<std::uint8_t> seed(std::string_view rom) const;
    static std::vector<std::uint8_t> randomizerSeed(std::string_view profile, std::string_view rom);

    bool operator==(const NuzlockeBinding&) const = default;
};

// Reading needs all three keys and checks only their JSON types.
void to_json(nlohmann::json& json, const NuzlockeBinding& binding);
void from_json(const nlohmann::json& json, NuzlockeBinding& binding);

} // namespace prylfeatures
