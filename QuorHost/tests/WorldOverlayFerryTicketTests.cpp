// The overlay controller hands the running game's ferry ticket scope to its prepared render session, which
// draws the ticket figure of FireRed's Vermilion harbour for the proven saved game of that scope.

#include "QuorHost/world/WorldOverlayController.hpp"

#include "PrylFeatures/world/GameWorldRenderSession.hpp"
#include "PrylFeatures/world/tests/WorldFramePair.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"
#include "PrylWorld/tests/RendererScene.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using prylfeatures::GameProfile;
using quorhost::WorldOverlayController;

const std::string lineage = "3a1200ff";
const prylfeatures::FerryDockScope vermilionScope { .gameProfileID = "character-1",
    .romSHA1 = GameProfile::fireRed().sha1,
    .lineage = lineage,
    .generation = 1 };

// The player at (20, 30) of the harbour, on the tile the camera keeps at (112, 104) of the picture; the
// middle of the ticket's tile (24, 32), four tiles east and two south.
const worldtest::Standing atVermilion { .mapGroup = 3, .mapNum = 5, .x = 20, .y = 30 };
constexpr std::int64_t ticketX = 112 + 4 * 16 + 8;
constexpr std::int64_t ticketY = 104 + 2 * 16 + 8;

// A render session that draws Vermilion's ticket figure, prepared through the controller's own operations.
QCoro::Task<std::optional<WorldOverlayController::Prepared>> prepareTicketSession(
    prylcore::CartridgeImage, std::uint64_t)
{
    const auto& profile = GameProfile::fireRed();
    auto session = prylfeatures::GameWorldRenderSession::make(profile, profile.sha1,
        { prylworld::testing::solidSheet(3) }, 7, std::nullopt, std::nullopt, true,
        { { "vermilion", prylworld::testing::solidSheet(6) } });
    co_return WorldOverlayController::preparedOf(
        std::move(session), std::make_shared<quorhost::CanvasPinInsetsBox>());
}

// What the presentation processor draws over the frame pair's frame for a controller with `ferryScope`
// that plays the proven saved game of `lineage`.
std::optional<quorhost::Bytes> drawnOverlay(
    const WorldOverlayController::FerryScope& ferryScope, worldtest::FramePair& pair)
{
    const auto& rom = GameProfile::fireRed().sha1;
    auto session = std::make_shared<prylservices::doubles::ScriptedPresenceSession>();
    auto presence = prylservices::ServicePresenceController::create(
        std::make_shared<prylservices::doubles::InMemoryAccount>(), { rom }, [session] { return session; });
    const auto state = std::make_shared<quorhost::WorldOverlayState>();
    WorldOverlayController controller(
        state, presence, [](auto) {}, prepareTicketSession, ferryScope);
    const WorldOverlayController::Cartridge cartridge { rom, 1 };
    controller.loadCartridge(quorhost::Bytes {}, cartridge);
    controller.setProvenSavedIdentity(
        quorhost::ProvenSavedWorldIdentity { rom, lineage, std::string(64, 'd'), 1 }, cartridge, 1);
    controller.resume(1);
    return state->process(pair.frame(2));
}

bool opaqueAt(const quorhost::Bytes& rgba, std::int64_t x, std::int64_t y)
{
    return rgba.at(static_cast<std::size_t>((y * 240 + x) * 4 + 3)) != 0;
}

TEST(WorldOverlayFerryTickets, DrawsTheTicketOnItsFreeTileUnderTheRunningGamesScope)
{
    struct Case {
        const char* what;
        WorldOverlayController::FerryScope ferryScope;
        std::function<void(worldtest::FramePair&)> change;
        bool drawn;
    };
    const auto noChange = [](worldtest::FramePair&) {};
    const Case cases[] = {
        { "the running game's scope", [] { return std::optional(vermilionScope); }, noChange, true },
        { "no ferry", {}, noChange, false },
        { "no ferry may be taken now", [] { return std::optional<prylfeatures::FerryDockScope>(); }, noChange,
            false },
        { "the scope of another saved game",
            [] {
                auto scope = vermilionScope;
                scope.lineage = "3a1200fe";
                return std::optional(scope);
            },
            noChange, false },
        { "someone standing on the ticket", [] { return std::optional(vermilionScope); },
            [](worldtest::FramePair& pair) {
                const auto record = pair.now.profile().world.objectEvents + 5 * 36u;
                pair.now.memory().put8(record, 0x01);
                pair.now.memory().put16(record + 16, 24 + 7);
                pair.now.memory().put16(record + 18, 32 + 7);
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        worldtest::FramePair pair(GameProfile::fireRed(), atVermilion);
        c.change(pair);
        const auto overlay = drawnOverlay(c.ferryScope, pair);
        EXPECT_EQ(overlay && opaqueAt(*overlay, ticketX, ticketY), c.drawn);
    }
}

} // namespace
