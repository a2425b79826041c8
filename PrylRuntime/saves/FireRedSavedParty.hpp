#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

// The player's party exactly as a validated save holds it, bound to that save's trainer, counter and
// digest; every copy of the party section carrying the save's counter must agree.
class FireRedSavedParty {
public:
    // Throws SaveError: wrongGame, unexpectedLineage, invalidLayout and the errors of validation.
    FireRedSavedParty(const ValidatedSaveImage& image, std::uint32_t expectedLineage);

    // Where section 1 of the cartridge's saves keeps the party count, the six records 4 bytes on; none for
    // a cartridge no profile describes.
    static std::optional<std::size_t> countOffset(std::string_view romSHA1);

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; } // six records of 100 bytes
    std::uint8_t countByte() const { return m_countByte; }
    const std::string& romSHA1() const { return m_romSHA1; }
    std::uint32_t lineage() const { return m_lineage; }
    std::uint32_t generation() const { return m_generation; }
    const std::string& imageDigest() const { return m_imageDigest; }
    bool operator==(const FireRedSavedParty&) const = default;

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint8_t m_countByte;
    std::string m_romSHA1;
    std::uint32_t m_lineage;
    std::uint32_t m_generation;
    std::string m_imageDigest;
};

} // namespace prylruntime
