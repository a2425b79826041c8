/*
 * Reads species and item names out of cartridge images and caches them by SHA-1. Both public
 * lookups go through known(), which on a cache miss tries the library folders and hands what it
 * reads to add(), the one place that fills the cache. speciesText() then turns the raw name bytes
 * of such a result into text.
 */
#include "tests/service/FakeCartridgeNames.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include <fstream>
#include <iterator>

namespace fakeservice {

void FakeCartridgeNames::add(std::span<const std::uint8_t> image)
{
    const prylcore::CartridgeImage rom(prylcore::CartridgeImage::Bytes(image.begin(), image.end()));
    const auto identification = prylfeatures::RomIdentification::make(rom);
    // An image that is not identified, or has no profile, is dropped without an error; the caller
    // notices only because later lookups still find nothing.
    if (!identification)
        return;
    const auto profile = prylfeatures::GameProfile::forROM(identification->sha1());
    if (!profile)
        return;
    m_known[identification->sha1()] = { prylfeatures::GameTradeSession::names(rom.bytes(), *profile),
        prylfeatures::GameTradeSession::tableNames(rom.bytes(), profile->names.items) };
}

void FakeCartridgeNames::addLibrary(std::filesystem::path folder)
{
    m_libraries.push_back(std::move(folder));
}

std::optional<FakeCartridgeNames::Names> FakeCartridgeNames::operator()(const std::string& romSHA1)
{
    const Known* found = known(romSHA1);
    return found ? std::optional(found->species) : std::nullopt;
}

std::optional<std::map<int, std::string>> FakeCartridgeNames::items(const std::string& romSHA1)
{
    const Known* found = known(romSHA1);
    return found ? std::optional(found->items) : std::nullopt;
}

std::string speciesText(const std::optional<FakeCartridgeNames::Names>& names, std::int64_t species)
{
    if (names) {
        if (const auto name = names->find(static_cast<int>(species)); name != names->end()) {
            // Decoding can give empty text, which counts as no name: species 25 then becomes "No.
            // 25".
            std::string text = prylfeatures::GameTextReader::decodeText(name->second);
            if (!text.empty())
                return text;
        }
    }
    return "No. " + std::to_string(species);
}

const FakeCartridgeNames::Known* FakeCartridgeNames::known(const std::string& romSHA1)
{
    if (const auto known = m_known.find(romSHA1); known != m_known.end())
        return &known->second;
    // The folder's name is the cartridge's SHA-1: anything else in a request names no folder.
    if (romSHA1.size() != 40 || romSHA1.find_first_not_of("0123456789abcdef") != std::string::npos)
        return nullptr;
    // Folders are tried in the order they were added. Misses are not remembered, so a cartridge
    // added to a folder later is still found.
    for (const auto& library : m_libraries) {
        std::ifstream file(library / romSHA1 / "game.gba", std::ios::binary);
        if (!file)
            continue;
        const std::vector<std::uint8_t> image(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        add(image);
        // add() files the image under the SHA-1 it identified, not the folder's name, so a
        // game.gba in the wrong folder does not answer this request.
        if (const auto known = m_known.find(romSHA1); known != m_known.end())
            return &known->second;
    }
    return nullptr;
}

} // namespace fakeservice
