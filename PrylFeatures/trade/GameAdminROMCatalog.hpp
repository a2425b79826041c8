#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/trade/GameAdminSession.hpp"

namespace prylfeatures {

// The species and items of FireRed, Liquid Crystal and Emerald, read from the cartridge's own tables.
struct GameAdminROMCatalog {
    std::map<int, GameAdminSession::Species> species;
    std::map<int, GameAdminItem> items;

    // Throws GameAdminError::unsupportedROM for another cartridge or an image without a text reader,
    // GameAdminError::invalidCatalog for a table that does not fit the image or holds an impossible entry,
    // and TradeEvolutionError of a species' mechanics.
    static GameAdminROMCatalog read(const prylcore::CartridgeImage& rom, const GameProfile& profile,
        const std::map<int, GameTradeSession::NameBytes>& speciesNames);
};

} // namespace prylfeatures
