/*
 * Builds a trade session from a cartridge image, either directly or as a background task around
 * the same function. The image must be identified, supported and have a profile with the trade
 * feature before any name is read. After that the cartridge decides where its move and item names
 * come from and whether evolution previews are attempted.
 */
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include "PrylFeatures/profiles/RomIdentification.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/BackgroundPreparation.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"

namespace prylfeatures {

QCoro::Task<std::optional<GameTradeSession>> GameTradeSession::prepare(prylcore::CartridgeImage rom)
{
    co_return co_await prepareInBackground(std::move(rom), &GameTradeSession::make);
}

std::optional<GameTradeSession> GameTradeSession::make(const prylcore::CartridgeImage& rom)
{
    const std::span<const std::uint8_t> romData = rom.bytes();
    const auto identification = RomIdentification::make(rom);
    if (!identification || !supports(identification->sha1()))
        return std::nullopt;
    auto profile = GameProfile::forROM(identification->sha1());
    if (!profile || !profile->features.contains(GameProfile::Features::trade))
        return std::nullopt;
    // Has to run before the profile is moved into the session below.
    auto speciesNames = names(romData, *profile);
    // A replacement ROM, like an added cartridge, has no verified text layout: its own tables name its
    // moves and items.
    if (replacementROMs().contains(profile->sha1) || GameProfile::addedForROM(profile->sha1)) {
        auto moveNames = tableNames(romData, profile->names.moves);
        auto itemNames = tableNames(romData, profile->names.items);
        return GameTradeSession(
            std::move(*profile), std::move(speciesNames), std::move(moveNames), std::move(itemNames));
    }
    const auto reader = GameTextReader::make(rom);
    // On this path a missing text reader means no session at all, whereas a failed evolution setup
    // further down costs just the previews.
    if (!reader)
        return std::nullopt;
    auto [moveNames, itemNames] = displayNames(*reader, *profile, romData);
    std::optional<GameTradeEvolutionSession> evolution;
    try {
        evolution.emplace(romData, profile->sha1);
    } catch (const pryltrade::TradeEvolutionError&) {
        // The trade goes on without previews.
    }
    return GameTradeSession(std::move(*profile), std::move(speciesNames), std::move(moveNames),
        std::move(itemNames), std::move(evolution));
}

// Members are initialised in the order the class declares them. The ROM hash is declared before
// the profile and is thus copied before the profile is moved from.
GameTradeSession::GameTradeSession(GameProfile profile, std::map<int, NameBytes> speciesNames,
    std::map<int, std::string> moveNames, std::map<int, std::string> itemNames,
    std::optional<GameTradeEvolutionSession> evolutionSession)
    : m_romSHA1(profile.sha1)
    , m_evolutionSession(std::move(evolutionSession))
    , m_profile(std::move(profile))
    , m_speciesNames(std::move(speciesNames))
    , m_moveNames(std::move(moveNames))
    , m_itemNames(std::move(itemNames))
{
}

} // namespace prylfeatures
