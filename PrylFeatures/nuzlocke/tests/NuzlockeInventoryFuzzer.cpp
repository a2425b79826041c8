#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr std::size_t imageSize = 131'072;
constexpr std::size_t sectorSize = 4'096;
constexpr std::uint32_t saveCounter = 913;
// FireRed's section lengths, which Radical Red's saves share.
constexpr std::array<std::size_t, 14> lengths { 3'876, 3'968, 3'968, 3'968, 3'816, 3'968, 3'968, 3'968, 3'968,
    3'968, 3'968, 3'968, 3'968, 2'000 };

void put(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value, int width)
{
    for (int byte = 0; byte < width; ++byte)
        bytes[offset + static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(value >> (8 * byte));
}

// Slot 0 as the game writes it: each section's data taken from the input in turn, with its footer and
// checksum, so that every input reaches the party, box and Pokédex readers.
std::vector<std::uint8_t> sealedImage(std::span<const std::uint8_t> contents)
{
    std::vector<std::uint8_t> image(imageSize, 0);
    for (std::uint16_t section = 0; section < lengths.size(); ++section) {
        const std::span sector(image.data() + section * sectorSize, sectorSize);
        const auto taken = std::min(contents.size(), lengths[section]);
        std::ranges::copy(contents.first(taken), sector.begin());
        contents = contents.subspan(taken);
        std::uint32_t sum = 0;
        for (std::size_t offset = 0; offset < lengths[section]; offset += 4)
            sum += sector[offset] | sector[offset + 1] << 8 | sector[offset + 2] << 16
                | static_cast<std::uint32_t>(sector[offset + 3]) << 24;
        put(sector, 4'084, section, 2);
        put(sector, 4'086, (sum + (sum >> 16)) & 0xFFFF, 2);
        put(sector, 4'088, 0x08012025, 4);
        put(sector, 4'092, saveCounter, 4);
    }
    return image;
}

} // namespace

// The first byte chooses whether the rest is a whole flash image or the sections' data of a sealed one.
// Any save gives a set of lines that each name their own family, or is refused with invalidEvent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const auto rules = prylfeatures::NuzlockeSpeciesRules::make(
        prylcore::ClaimedCartridgeImage::of("964f951a0fdaf209e4ea1344883ef0d557bb3a80"));
    const std::span input(data + 1, size - 1);
    prylcore::NuzlockeNativeRecoveredSave save { .nativeGeneration = 1,
        .eventSequence = 1,
        .saveCounter = saveCounter,
        .originalPokemon = std::vector<std::uint8_t>(100),
        .deliveredPokemon = std::vector<std::uint8_t>(100) };
    if (data[0] & 1) {
        save.image = sealedImage(input);
    } else {
        save.image.assign(
            input.begin(), input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), imageSize)));
        save.image.resize(imageSize);
    }
    try {
        for (const auto line : prylfeatures::NuzlockeInventory::caughtLines(save, rules, true)) {
            if (rules.evolutionLine(line) != line)
                __builtin_trap();
        }
    } catch (const prylfeatures::NuzlockeError& error) {
        if (error.errorCase() != prylfeatures::NuzlockeError::Case::invalidEvent)
            __builtin_trap();
    }
    return 0;
}
