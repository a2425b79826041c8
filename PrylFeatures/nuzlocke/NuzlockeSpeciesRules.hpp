#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prylcore {
class CartridgeImage;
}

namespace prylfeatures {

// One cartridge's translation from the species numbers the running game reports to the national numbers
// and evolution lines a nuzlocke run counts. Built once per prepared game; immutable, shared by any thread.
class NuzlockeSpeciesRules {
public:
    // Reads the natively played cartridges' own tables, checked and folded into evolution families; the
    // replacement cartridges take theirs from the replacement catalog. Throws NuzlockeError
    // `invalidBinding` for an image that carries no runs or whose tables do not hold together.
    static NuzlockeSpeciesRules make(const prylcore::CartridgeImage& romData);

    // The national number of an internal species; NuzlockeError `invalidEvent` when the cartridge has none.
    std::int64_t nationalSpecies(std::int64_t internalSpecies) const;
    // The smallest national number of the species' evolution family; NuzlockeError `invalidEvent` outside
    // 1 to the cartridge's highest national number.
    std::int64_t evolutionLine(std::int64_t nationalSpecies) const;

    // Indexed by internal species number; 0 where the cartridge assigns none.
    const std::vector<std::int64_t>& national() const { return m_national; }
    // Indexed by national number, 0 up to the cartridge's highest.
    const std::vector<std::int64_t>& lines() const { return m_lines; }
    const std::string& rom() const { return m_rom; }

    bool operator==(const NuzlockeSpeciesRules&) const = default;

private:
    NuzlockeSpeciesRules(
        std::vector<std::int64_t> national, std::vector<std::int64_t> lines, std::string rom);

    std::vector<std::int64_t> m_national;
    std::vector<std::int64_t> m_lines;
    std::string m_rom;
};

} // namespace prylfeatures
