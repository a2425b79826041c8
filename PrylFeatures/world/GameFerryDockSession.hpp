#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/FerryDock.hpp"
#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// The harbours of one supported game and where the overlay stands their ticket figures.
class GameFerryDockSession {
public:
    // Nothing for a game without harbours, and for a hack game asked to meet the game's own attendant:
    // the hacks are only ever met through the ticket figure.
    static std::optional<GameFerryDockSession> make(
        const GameProfile& profile, FerryDockInteraction interaction);

    const std::string& romSHA1() const { return m_profile.sha1; }
    // One per harbour, in the game's table order.
    std::vector<FerryTicketPlacement> ticketPlacements() const;
    // The ticket figure of a harbour, loaded from the cartridge image; nothing for another game's image, an
    // unknown harbour or art that does not load.
    std::optional<prylworld::PrylSpriteSheet> ticketArtwork(
        const prylcore::CartridgeImage& rom, const std::string& dockID) const;

    // One row of a game's harbour table.
    struct Descriptor {
        FerryDock dock;
        // The attendant's object graphics, which the ticket figure is drawn with.
        std::uint8_t graphics = 0;
        // The ticket's tile when the game's default for the harbour does not fit.
        std::optional<std::pair<std::int64_t, std::int64_t>> ticket;
        std::optional<std::uint32_t> palette;
        // Read the figure with Emerald's sprite layout although the profile is not Emerald's.
        bool emeraldArt = false;
    };

private:
    GameFerryDockSession(GameProfile profile, std::vector<Descriptor> docks);

    FerryTicketPlacement placement(const Descriptor& descriptor) const;

    GameProfile m_profile;
    std::vector<Descriptor> m_docks;
};

} // namespace prylfeatures
