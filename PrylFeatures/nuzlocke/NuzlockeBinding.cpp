#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"

#include "Platform/Digest.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"

#include <span>

namespace prylfeatures {
namespace {

constexpr std::string_view crystalAdvanceRedux = "891496dd316484c2bc99d63abe64b35a13ba34ce";
constexpr std::string_view inclementEmerald = "207ed266cf2ebd209da0c0076eeda9c828d880f1";

// Hashes the text's bytes without a terminating zero.
platform::Sha256Digest digestOf(const std::string& text)
{
    return platform::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace

NuzlockeBinding NuzlockeBinding::make(std::string profile, std::string session, std::int64_t version)
{
    NuzlockeBinding binding { std::move(profile), std::move(session), version };
    binding.validate();
    return binding;
}

void NuzlockeBinding::validate() const
{
    requireNuzlocke(
        identifier(profile) && identifier(session) && version == 1, NuzlockeError::Case::invalidBinding);
}

bool NuzlockeBinding::identifier(std::string_view text)
{
    return platform::isLowercaseHex(text, 32);
}

std::string NuzlockeBinding::operation(std::int64_t sequence) const
{
    validate();
    requireNuzlocke(sequence >= 1);
    // The leading label keeps these digests apart from the randomizer's. Profile and session are
    // validated to 32 characters each, so the joined text cannot be split in two ways. Changing
    // the text would change every identifier, and a repeated event would no longer match its first
    // one.
    const auto digest
        = digestOf("quor-nuzlocke-event-v1" + profile + session + ":" + std::to_string(sequence));
    // Half of the 32-byte digest gives 32 hexadecimal characters, the form identifier accepts.
    return platform::hexLowercase(std::span(digest).first(16));
}

const NuzlockeBinding::RomSet& NuzlockeBinding::replacementRoms()
{
    static const RomSet replacements { "964f951a0fdaf209e4ea1344883ef0d557bb3a80",
        std::string(crystalAdvanceRedux), std::string(inclementEmerald) };
    return replacements;
}

NuzlockeBinding::RomSet NuzlockeBinding::roms()
{
    static const RomSet own = [] {
        RomSet cartridges { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc",
            "7acf9d4c14b570a375402cb4dd2619f910a8a45b", "f3ae088181bf583e55daf962a92bb46f4f1d07b7" };
        cartridges.insert(replacementRoms().begin(), replacementRoms().end());
        return cartridges;
    }();
    RomSet all = nuzlockeCartridgeStandIns();
    all.insert(own.begin(), own.end());
    return all;
}

std::int64_t NuzlockeBinding::maxNational(std::string_view rom)
{
    // Text that names no replacement cartridge gets the native limit.
    return replacementRoms().contains(rom) ? highestNational : highestNativeNational;
}

std::uint16_t NuzlockeBinding::shinyBelow(std::string_view rom)
{
    if (rom == crystalAdvanceRedux)
        return 255;
    // The bound is exclusive: 8 admits the values 0 to 7.
    return rom == inclementEmerald ? 64 : 8;
}

std::vector<std::uint8_t> NuzlockeBinding::seed(std::string_view rom) const
{
    validate();
    return randomizerSeed(profile, rom);
}

std::vector<std::uint8_t> NuzlockeBinding::randomizerSeed(std::string_view profile, std::string_view rom)
{
    // Unlike the limits above, a seed is refused for a cartridge outside roms().
    requireNuzlocke(identifier(profile) && roms().contains(rom), NuzlockeError::Case::invalidBinding);
    const auto digest = digestOf("quor-nuzlocke-randomizer-v1" + std::string(profile) + std::string(rom));
    return { digest.begin(), digest.end() };
}

void to_json(nlohmann::json& json, const NuzlockeBinding& binding)
{
    json = { { "profile", binding.profile }, { "session", binding.session }, { "version", binding.version } };
}

void from_json(const nlohmann::json& json, NuzlockeBinding& binding)
{
    const nuzlockejson::Fields fields(json);
    binding = { fields.text("profile"), fields.text("session"), fields.integer<std::int64_t>("version") };
}

} // namespace prylfeatures
