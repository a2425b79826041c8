#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::size_t nationalOffset = 0x251FEE;
constexpr std::size_t nationalBytes = 822;
constexpr std::size_t evolutionsOffset = 0x259754;
constexpr std::size_t evolutionBytes = 16'480;
const std::string fireRed = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

// The families every accepted cartridge has: each named by its smallest member, 202 of them.
bool wellFormed(const prylfeatures::NuzlockeSpeciesRules& rules)
{
    const auto& lines = rules.lines();
    for (std::size_t species = 1; species < lines.size(); ++species) {
        const auto line = lines[species];
        if (line < 1 || line > static_cast<std::int64_t>(species) || lines[line] != line)
            return false;
    }
    return lines.size() == 387 && std::set(lines.begin() + 1, lines.end()).size() == 202;
}

} // namespace

// The input fills FireRed's national table and then its evolution table, in an image that claims FireRed's
// identity (which no fuzzed image could hash to), so that the table readers behind it are reached: any tables
// are read into well-formed rules or refused with invalidBinding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> image(evolutionsOffset + evolutionBytes, 0);
    const auto national = std::min(size, nationalBytes);
    std::copy(data, data + national, image.begin() + nationalOffset);
    std::copy(data + national, data + std::min(size, nationalBytes + evolutionBytes),
        image.begin() + evolutionsOffset);
    try {
        const auto rules = prylfeatures::NuzlockeSpeciesRules::make(
            prylcore::ClaimedCartridgeImage::of(fireRed, std::move(image)));
        if (!wellFormed(rules))
            __builtin_trap();
    } catch (const prylfeatures::NuzlockeError& error) {
        if (error.errorCase() != prylfeatures::NuzlockeError::Case::invalidBinding)
            __builtin_trap();
    }
    return 0;
}
