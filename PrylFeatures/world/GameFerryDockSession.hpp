#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/RAMByteCheck.hpp"
#include "PrylFeatures/world/FerryDock.hpp"
#include "PrylWorld/art/PrylSpriteSheet.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace prylfeatures {

// The harbour detector of one loaded cartridge: the game's harbours and where the overlay stands their
// ticket figures.
class GameFerryDockSession {
public:
    // A sighting is stable, and an A press there may open the destinations, after this many consecutive
    // captures showing the same picture while the game's own frame counter advances by one each time.
    static constexpr int requiredStableFrames = 2;

    // The hack games, whose harbours send travellers with the region ferry.
    static const std::set<std::string>& regionFerryROMs();
    // Whether the game's harbours send travellers with the region ferry: a hack game, or a test cartridge
    // whose stand-in harbours do.
    static bool sendsByRegionFerry(const std::string& romSHA1);
    // The six games that have harbours: the retail games and the hacks.
    static const std::set<std::string>& supportedROMs();
    // Whether the game has harbours: one of the six, or a test cartridge given harbours by standIn.
    static bool hasHarbours(const std::string& romSHA1);

    // Nothing for a game without harbours, and for a hack game asked to meet the game's own attendant:
    // the hacks are only ever met through the ticket figure.
    static std::optional<GameFerryDockSession> make(
        const GameProfile& profile, FerryDockInteraction interaction);
    // The session of a cartridge image, identified on the thread pool; nothing for an unsupported image
    // or once `stop` is requested.
    static QCoro::Task<std::optional<GameFerryDockSession>> prepare(
        prylcore::CartridgeImage rom, FerryDockInteraction interaction, std::stop_token stop = {});

    const std::string& romSHA1() const { return m_profile.sha1; }
    FerryDockInteraction interaction() const { return m_interaction; }
    // One per harbour, in the game's table order.
    std::vector<FerryTicketPlacement> ticketPlacements() const;
    // The ticket figure of a harbour, loaded from the cartridge image; nothing for another game's image, an
    // unknown harbour or art that does not load.
    std::optional<prylworld::PrylSpriteSheet> ticketArtwork(
        const prylcore::CartridgeImage& rom, const std::string& dockID) const;

    // The player at one of the harbours in the capture's frame, or none. The first usable call binds the
    // session to `scope`; any other scope is refused from then on. Every miss forgets the latest sighting.
    std::optional<FerryDockObservation> observe(
        const std::optional<prylcore::NativeMemoryCapture>& capture, const FerryDockScope& scope);
    // An A press on the held frame `memory`: a request when the latest sighting is stable, of this scope,
    // cartridge and frame `sequence`, and `memory` still shows exactly that picture. Always consumes the
    // latest sighting, so a later press needs two fresh stable frames.
    std::optional<FerryDestinationRequest> requestDestinations(const prylcore::MemorySnapshot& memory,
        const FerryDockScope& scope, std::uint64_t generation, const std::string& romSHA1,
        std::uint64_t sequence);
    // Forgets the latest sighting.
    void reset() { m_latest.reset(); }

    // One row of a game's harbour table.
    struct Descriptor {
        FerryDock dock;
        // A 16-bit game variable at `offset` in save block 1 holding `value`.
        struct Scene {
            std::uint32_t offset = 0;
            std::uint16_t value = 0;
        };

        // The attendant's object graphics, which the ticket figure is drawn with.
        std::uint8_t graphics = 0;
        // Met at the attendant, the harbour is closed while this game flag is set (the game hides him),
        std::optional<std::uint32_t> hideFlag;
        // while this scene plays,
        std::optional<Scene> excludedScene;
        // or while this byte of memory does not hold its bits.
        std::optional<RAMByteCheck> expectedRAMFlags;
        // The ticket's tile when the game's default for the harbour does not fit.
        std::optional<std::pair<std::int64_t, std::int64_t>> ticket;
        std::optional<std::uint32_t> palette;
        // Read the figure with Emerald's sprite layout although the profile is not Emerald's.
        bool emeraldArt = false;
        // Met at the ticket, the player stands within this many steps of the attendant's home tile.
        std::optional<std::int64_t> radius;
    };

    // From now on in this process the game `romSHA1` has the harbours `docks`, for a test build whose test
    // cartridge stands in for a region's game. The app never calls it.
    static void standIn(std::string romSHA1, std::vector<Descriptor> docks);

private:
    // Where the player stands in one frame.
    struct Position {
        FerryDock dock;
        // Save blocks 1 and 2 as their pointers give them.
        std::uint32_t block1 = 0;
        std::uint32_t block2 = 0;
        std::int64_t playerX = 0;
        std::int64_t playerY = 0;
        int facing = 0;
        int playerObject = 0;
        // The attendant's object event, or -1 when the ticket is met.
        int npcObject = -1;

        bool operator==(const Position&) const = default;
    };
    struct Sample {
        Position position;
        // The game's own frame counter.
        std::uint32_t gameFrame = 0;

        bool operator==(const Sample&) const = default;
    };
    struct Sighting {
        Sample sample;
        FerryDockObservation observation;
    };

    GameFerryDockSession(
        GameProfile profile, FerryDockInteraction interaction, std::vector<Descriptor> docks);

    FerryTicketPlacement placement(const Descriptor& descriptor) const;
    // None when the frame shows no usable harbour interaction (GameFerryDockDetection.cpp).
    std::optional<Sample> read(const prylcore::MemorySnapshot& memory, const FerryDockScope& scope) const;

    GameProfile m_profile;
    FerryDockInteraction m_interaction;
    std::vector<Descriptor> m_docks;
    std::optional<FerryDockScope> m_boundScope;
    // The frame sequence of the last capture taken.
    std::uint64_t m_sequence = 0;
    std::optional<Sighting> m_latest;
};

} // namespace prylfeatures
