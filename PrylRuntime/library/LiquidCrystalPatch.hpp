#pragma once

#include "PrylRuntime/library/RegionPatchDigests.hpp"

#include <cstdint>
#include <exception>
#include <span>
#include <string_view>
#include <vector>

namespace prylruntime {

// The dedicated path that derives Liquid Crystal from FireRed USA 1.0 with its IPS patch.
namespace LiquidCrystalPatch {

inline constexpr std::string_view sourceSHA1 = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";
inline constexpr std::string_view targetSHA1 = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
// The SHA-256 of the shipped Liquid Crystal patch file.
inline constexpr std::string_view patchSHA256 = regionpatchdigests::liquidCrystal;
inline constexpr std::size_t imageBytes = 16'777'216;
inline constexpr std::size_t maximumSourceBytes = 33'554'432;

class Failure : public std::exception {
public:
    enum class Case { source, patch, result };

    explicit Failure(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    // The user text of the case.
    const char* what() const noexcept override { return text(m_case); }
    bool operator==(const Failure& other) const noexcept { return m_case == other.m_case; }
    static const char* text(Case errorCase) noexcept;

private:
    Case m_case;
};

// Applies an IPS patch; every refusal is Failure::patch.
std::vector<std::uint8_t> applyIPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch);

// Checks the base, the patch and the result around applyIPS; fails with Failure.
std::vector<std::uint8_t> apply(std::span<const std::uint8_t> base, std::span<const std::uint8_t> patch);

} // namespace LiquidCrystalPatch

} // namespace prylruntime
