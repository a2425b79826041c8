#pragma once

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementCatalog.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Species tables of the natively read cartridges, built where each cartridge keeps them, for the rules
// made from them.
namespace nuzlocketest {

struct TableOffsets {
    std::size_t national;
    std::size_t evolutions;
};
constexpr TableOffsets fireRedOffsets { 0x251FEE, 0x259754 };
constexpr TableOffsets emeraldOffsets { 0x31DC82, 0x32531C };

constexpr std::uint16_t speciesCount = 412;
constexpr std::uint16_t nativeMaxNational = 386;
constexpr std::uint16_t levelUp = 4;

// Which record holds an evolution: the species it grows from, or (as no cartridge does, but the families
// come out the same) the one it grows into.
enum class Listed { byPreEvolution, byEvolution };

// The two species tables of a natively read cartridge, laid out where the cartridge keeps them: the Gen-3
// internal order and the evolution families up to Hoenn, every family's members joined to its smallest.
class NativeTables {
public:
    explicit NativeTables(TableOffsets offsets, Listed listed = Listed::byPreEvolution)
        : m_offsets(offsets)
        , m_bytes(offsets.evolutions + 40 * speciesCount, 0)
    {
        // The replacement cartridges keep the Gen-3 internal order in their first 412 entries.
        const auto order = *prylfeatures::NuzlockeReplacementCatalog::national(radicalRed);
        for (std::uint16_t species = 1; species < speciesCount; ++species)
            setNational(species, order[species]);
        std::vector<int> usedEntries(speciesCount, 0);
        const auto lines = prylfeatures::NuzlockeReplacementCatalog::lines();
        for (std::uint16_t national = 1; national <= nativeMaxNational; ++national) {
            if (lines[national] == national)
                continue;
            auto from = internal(lines[national]);
            auto to = internal(national);
            if (listed == Listed::byEvolution)
                std::swap(from, to);
            setEvolution(from, usedEntries[from]++, levelUp, to);
        }
    }

    std::uint16_t internal(std::uint16_t national) const
    {
        for (std::uint16_t species = 1; species < speciesCount; ++species) {
            if (halfAt(m_offsets.national + 2 * (species - 1)) == national)
                return species;
        }
        throw std::logic_error("no internal species has national number " + std::to_string(national));
    }

    void setNational(std::uint16_t species, std::uint16_t national)
    {
        setHalf(m_offsets.national + 2 * (species - 1), national);
    }

    void setEvolution(std::uint16_t species, int entry, std::uint16_t method, std::uint16_t target)
    {
        const auto at = m_offsets.evolutions + 40 * species + 8 * static_cast<std::size_t>(entry);
        setHalf(at, method);
        setHalf(at + 4, target);
    }

    void clearEvolutions(std::uint16_t species)
    {
        for (int entry = 0; entry < 5; ++entry)
            setEvolution(species, entry, 0, 0);
    }

    void resize(std::size_t size) { m_bytes.resize(size); }
    std::size_t size() const { return m_bytes.size(); }

    prylcore::CartridgeImage image(const std::string& rom) const
    {
        return prylcore::ClaimedCartridgeImage::of(rom, m_bytes);
    }

private:
    std::uint16_t halfAt(std::size_t at) const
    {
        return static_cast<std::uint16_t>(m_bytes[at] | m_bytes[at + 1] << 8);
    }

    void setHalf(std::size_t at, std::uint16_t value)
    {
        m_bytes[at] = static_cast<std::uint8_t>(value);
        m_bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    TableOffsets m_offsets;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace nuzlocketest
