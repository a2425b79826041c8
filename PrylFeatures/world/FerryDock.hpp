#pragma once

#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// The region a harbour lies in.
enum class FerryRegion { kanto, johto, hoenn };

inline constexpr std::array<FerryRegion, 3> allFerryRegions { FerryRegion::kanto, FerryRegion::johto,
    FerryRegion::hoenn };

// Which ferry a harbour sends travellers with: between the retail games' regions, or between the hacks'.
enum class FerryService { retail, region };

// "kanto", "johto", "hoenn".
std::string_view rawValue(FerryRegion region);
// Exactly one of the three region names; the hacks' wire names are never read back.
std::optional<FerryRegion> ferryRegion(std::string_view rawValue);
// "retail", "region".
std::string_view rawValue(FerryService service);
std::optional<FerryService> ferryService(std::string_view rawValue);
// The region as the ferry of `service` spells it: the retail names, or "kanto-radical", "johto-redux",
// "hoenn-inclement" for the region ferry.
std::string_view wire(FerryRegion region, FerryService service);

// How the player meets the ferry at a harbour: the game's own attendant, or a ticket figure the overlay
// draws near it.
enum class FerryDockInteraction { nativeAttendant, overlayTicket };

// One harbour of one game.
struct FerryDock {
    std::string id;
    std::string name;
    FerryRegion region = FerryRegion::kanto;
    std::int64_t mapGroup = 0;
    std::int64_t mapNumber = 0;
    std::int64_t npcLocalID = 0;
    // The attendant's home tile in map coordinates (the game keeps them plus 7).
    std::int64_t npcX = 0;
    std::int64_t npcY = 0;
    FerryService service = FerryService::retail;

    bool operator==(const FerryDock&) const = default;
};

// The running character's game under which harbour sightings and destination requests hold. Work done
// under one scope is stale under any other, so consumers compare whole scopes.
struct FerryDockScope {
    // The character's id; an empty one is never observed.
    std::string gameProfileID;
    std::string romSHA1;
    // The running game's trainer id as eight lowercase hexadecimal digits.
    std::string lineage;
    QUuid cartridgeToken;
    // The emulator session's cartridge generation; 0 is never observed.
    std::uint64_t generation = 0;
    std::uint64_t credentialRevision = 0;
    std::uint64_t regionRevision = 0;

    bool operator==(const FerryDockScope&) const = default;
};

// Where and how the overlay draws a harbour's ticket figure.
struct FerryTicketPlacement {
    // Every ticket figure is recoloured with this hue, in degrees.
    static constexpr double assignedHue = 285.0;
    // The drawn figure's name, the same as the destination menu's title.
    static constexpr const char* label = "Ferry Transport";

    FerryDock dock;
    // The ticket's tile in map coordinates.
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint8_t elevation = 3;
    // The object graphics the figure is drawn with: the attendant's.
    std::int64_t graphicsID = 0;
    // The cartridge address of the figure's 16 colours.
    std::uint32_t basePalette = 0;

    bool operator==(const FerryTicketPlacement&) const = default;
};

// The player standing at a harbour, facing its attendant or ticket, in one frame.
struct FerryDockObservation {
    FerryDockScope scope;
    // The frame sequence of the capture it was read from.
    std::uint64_t sequence = 0;
    FerryDock dock;
    // 1 or 2: the consecutive captures, ending with this one, that showed the same picture.
    int stableFrames = 1;
    // The ticket faced; none when the game's own attendant is met.
    std::optional<FerryTicketPlacement> ticket;

    bool readyToPresent() const { return stableFrames > 1; }

    bool operator==(const FerryDockObservation&) const = default;
};

// An A press confirmed at a harbour: what the destination menu and the ferry need.
struct FerryDestinationRequest {
    FerryDockScope scope;
    // The frame sequence of the observation it confirms.
    std::uint64_t sequence = 0;
    FerryDock dock;
    std::optional<FerryTicketPlacement> ticket;

    // Every region but the harbour's own, in the order kanto, johto, hoenn.
    std::vector<FerryRegion> destinations() const;

    // The wire names of the destinations and of the harbour's own region, for the harbour's ferry.
    std::vector<std::string> destinationWires() const;
    std::string sourceWire() const;

    bool operator==(const FerryDestinationRequest&) const = default;
};

} // namespace prylfeatures
