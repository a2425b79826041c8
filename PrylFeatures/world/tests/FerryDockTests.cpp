/*
 * Checks where each game's ferry tickets stand, which cartridge images and interactions give a
 * harbour session, and when a ticket may be drawn. Sessions come either from a known profile
 * through make or from an image through prepare, and both paths are held to the same refusals. The
 * render tests start from a harbour where drawing is allowed, change one thing in the frame
 * snapshot or in emulated object memory, and ask again. Map and battle state reach the check
 * through the frame snapshot, while the positions of other objects are read from the memory
 * snapshot.
 */
#include "PrylFeatures/world/FerryTicketRenderAdmission.hpp"
#include "PrylFeatures/world/GameFerryDockSession.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylWorld/tests/RendererScene.hpp"
#include "WorldMemory.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using prylfeatures::FerryDockInteraction;
using prylfeatures::FerryService;
using prylfeatures::FerryTicketPlacement;
using prylfeatures::GameFerryDockSession;
using prylfeatures::GameProfile;

// A placement and its dock flattened into one comparable value, so a whole harbour list can be
// checked with a single equality.
struct Ticket {
    std::string id;
    std::int64_t mapGroup;
    std::int64_t mapNumber;
    std::int64_t x;
    std::int64_t y;
    std::int64_t graphics;
    std::uint32_t palette;
    FerryService service;

    bool operator==(const Ticket&) const = default;
};

// Flattens the session's placements in the order it lists them. Elevation has no field in Ticket;
// it is checked here instead, as 3 for each placement, and a mismatch is reported without stopping
// the remaining placements.
std::vector<Ticket> ticketsOf(const GameFerryDockSession& session)
{
    std::vector<Ticket> tickets;
    for (const auto& placement : session.ticketPlacements()) {
        EXPECT_EQ(placement.elevation, 3);
        tickets.push_back({ placement.dock.id, placement.dock.mapGroup, placement.dock.mapNumber, placement.x,
            placement.y, placement.graphicsID, placement.basePalette, placement.dock.service });
    }
    return tickets;
}

TEST(GameFerryDockSession, StandsEachGamesTicketsAtItsHarbours)
{
    using enum FerryService;
    struct Case {
        const GameProfile& profile;
        std::vector<Ticket> tickets;
    };
    // Vector equality makes order count: slateport must come before lilycove. Games sharing a
    // harbour still differ: FireRed and Radical Red both put the ticket at (24, 32) with graphics
    // 62, but use different palettes and ferries, and olivine's ticket is at y 8 in Liquid Crystal
    // and y 5 in Redux.
    const Case cases[] = {
        { GameProfile::fireRed(), { { "vermilion", 3, 5, 24, 32, 62, 0x0836D848, retail } } },
        { GameProfile::emerald(),
            { { "slateport", 9, 9, 7, 11, 45, 0x084AD8F8, retail },
                { "lilycove", 13, 10, 7, 11, 45, 0x084AD8F8, retail } } },
        { GameProfile::liquidCrystal(), { { "olivine", 3, 64, 26, 8, 62, 0x0836D848, retail } } },
        { GameProfile::radicalRed(), { { "vermilion", 3, 5, 24, 32, 62, 0x08F39A78, region } } },
        { GameProfile::redux(), { { "olivine", 3, 64, 26, 5, 62, 0x082AF788, region } } },
        { GameProfile::inclementEmerald(),
            { { "slateport", 9, 9, 7, 11, 45, 0x0856F1B8, region },
                { "lilycove", 13, 10, 7, 11, 45, 0x0856F1B8, region } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.name);
        const auto session = GameFerryDockSession::make(c.profile, FerryDockInteraction::overlayTicket);
        // The assertion leaves the test on failure, since the lines after it dereference the
        // session.
        ASSERT_TRUE(session);
        EXPECT_EQ(session->romSHA1(), c.profile.sha1);
        EXPECT_EQ(ticketsOf(*session), c.tickets);
    }
}

TEST(GameFerryDockSession, MeetsTheHacksOnlyThroughTheTicket)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        // Compared by address, so this works only because verified() hands out pointers to the
        // same objects the named accessors return. Copies would leave hack false for the three
        // games and turn the expectation below around.
        const bool hack = profile == &GameProfile::radicalRed() || profile == &GameProfile::redux()
            || profile == &GameProfile::inclementEmerald();
        // The attendant is refused for these three games alone; the other verified games must give
        // a session for it.
        EXPECT_EQ(
            GameFerryDockSession::make(*profile, FerryDockInteraction::nativeAttendant).has_value(), !hack);
    }
    // A copy, so the shared FireRed profile stays as it is for other tests.
    auto unknown = GameProfile::fireRed();
    // Forty characters, the length of a SHA-1 in hex. Everything else is still FireRed's, so the
    // refusal comes from the hash alone.
    unknown.sha1 = std::string(40, '1');
    EXPECT_FALSE(GameFerryDockSession::make(unknown, FerryDockInteraction::overlayTicket));
}

TEST(GameFerryDockSession, LoadsTicketArtOnlyFromItsOwnCartridge)
{
    const auto session
        = GameFerryDockSession::make(GameProfile::fireRed(), FerryDockInteraction::overlayTicket);
    ASSERT_TRUE(session);
    // Filler bytes that do not belong to any claimed cartridge give no artwork, even for a dock
    // this session has.
    EXPECT_FALSE(session->ticketArtwork(std::vector<std::uint8_t>(0x400, 0x5A), "vermilion"));
    // An image claimed as a known game is refused too when it is not the session's own: Emerald's
    // for a FireRed session.
    EXPECT_FALSE(session->ticketArtwork(
        prylcore::ClaimedCartridgeImage::of(GameProfile::emerald().sha1), "vermilion"));
    const auto emerald
        = GameFerryDockSession::make(GameProfile::emerald(), FerryDockInteraction::overlayTicket);
    ASSERT_TRUE(emerald);
    // Here the image does match the session, so the dock id decides: olivine is not one of
    // Emerald's harbours, which are slateport and lilycove.
    EXPECT_FALSE(
        emerald->ticketArtwork(prylcore::ClaimedCartridgeImage::of(GameProfile::emerald().sha1), "olivine"));
}

TEST(GameFerryDockSession, PreparesOnlyTheSixGamesWithHarboursFromTheirImages)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        // The game is recognised from the image alone, with no profile passed in, which is why the
        // hash and the interaction are both read back from the session.
        const auto session = testsupport::runTask(GameFerryDockSession::prepare(
            prylcore::ClaimedCartridgeImage::of(profile->sha1), FerryDockInteraction::overlayTicket));
        ASSERT_TRUE(session);
        EXPECT_EQ(session->romSHA1(), profile->sha1);
        EXPECT_EQ(session->interaction(), FerryDockInteraction::overlayTicket);
    }
    // A profile of its own is not enough: only the six games have harbours.
    auto added = GameProfile::fireRed();
    // FireRed's profile under another hash, so the harbour lookup cannot succeed on the copied map
    // data.
    added.sha1 = std::string(40, 'd');
    GameProfile::add(added);
    // Refused through both doors, from the image and then straight from the profile.
    EXPECT_FALSE(testsupport::runTask(GameFerryDockSession::prepare(
        prylcore::ClaimedCartridgeImage::of(added.sha1), FerryDockInteraction::overlayTicket)));
    EXPECT_FALSE(GameFerryDockSession::make(added, FerryDockInteraction::overlayTicket));
    // The interaction rule of make holds for prepare as well: Redux's image is fine, but its
    // attendant is not offered.
    EXPECT_FALSE(testsupport::runTask(
        GameFerryDockSession::prepare(prylcore::ClaimedCartridgeImage::of(GameProfile::redux().sha1),
            FerryDockInteraction::nativeAttendant)));
}

TEST(GameFerryDockSession, PreparesNothingOnceStopped)
{
    std::stop_source stop;
    // Stop is requested before prepare is even called. The same game with the same interaction
    // does get a session elsewhere in these tests, so the empty result comes from the stop token.
    stop.request_stop();
    EXPECT_FALSE(testsupport::runTask(
        GameFerryDockSession::prepare(prylcore::ClaimedCartridgeImage::of(GameProfile::fireRed().sha1),
            FerryDockInteraction::overlayTicket, stop.get_token())));
}

// FireRed's Vermilion harbour with the player standing well away from the ticket at (24, 32).
struct Harbour {
    // The scene sets the map in emulated memory and the snapshot carries its own copy, so the two
    // must be kept on the same map, 3.5, for the unchanged harbour to permit drawing.
    Harbour()
        : scene(GameProfile::fireRed(), { .mapGroup = 3, .mapNum = 5, .x = 20, .y = 30 })
        , snapshot(prylworld::testing::calmSnapshot())
    {
        snapshot.mapGroup = 3;
        snapshot.mapNum = 5;
    }

    // Object `index` active (or not) at current and previous coordinates, each in map tiles.
    void placeObject(
        int index, bool active, std::array<std::int16_t, 2> current, std::array<std::int16_t, 2> previous)
    {
        // Records lie 36 bytes apart, so index 3 starts 108 bytes into the table.
        const auto record = scene.profile().world.objectEvents + static_cast<std::uint32_t>(index * 36);
        // Bit 0 of the first byte marks the record as in use; the coordinates are written either
        // way, so an inactive record can still name the ticket's tile.
        scene.memory().put8(record, active ? 0x01 : 0x00);
        // Stored coordinates are map tiles plus 7: the ticket's tile (24, 32) is written as (31,
        // 39). The current pair sits at 16 and 18, the previous pair at 20 and 22.
        scene.memory().put16(record + 16, static_cast<std::uint16_t>(current[0] + 7));
        scene.memory().put16(record + 18, static_cast<std::uint16_t>(current[1] + 7));
        scene.memory().put16(record + 20, static_cast<std::uint16_t>(previous[0] + 7));
        scene.memory().put16(record + 22, static_cast<std::uint16_t>(previous[1] + 7));
    }

    // Asks about the first ticket of the scene's game, using a memory snapshot taken at the call,
    // so changes must be made before it. The scene's profile must be one that has a session with
    // at least one ticket.
    bool permits()
    {
        const auto session = GameFerryDockSession::make(scene.profile(), FerryDockInteraction::overlayTicket);
        return prylfeatures::FerryTicketRenderAdmission::permits(
            session->ticketPlacements().front(), scene.profile(), snapshot, scene.memory().snapshot());
    }

    worldtest::WorldScene scene;
    prylworld::WorldFrameSnapshot snapshot;
};

TEST(FerryTicketRenderAdmission, DrawsATicketOnlyOnAFreeTileOfItsHarbourInAVisibleOverworld)
{
    // One change to an otherwise permitting harbour, and whether the ticket may still be drawn
    // after it.
    struct Case {
        const char* name;
        std::function<void(Harbour&)> change;
        bool permits;
    };
    const Case cases[] = {
        { "nothing near", [](Harbour&) {}, true },
        { "another map", [](Harbour& harbour) { harbour.snapshot.mapNum = 4; }, false },
        { "another map group", [](Harbour& harbour) { harbour.snapshot.mapGroup = 2; }, false },
        { "an incomplete frame", [](Harbour& harbour) { harbour.snapshot.complete = false; }, false },
        { "a battle", [](Harbour& harbour) { harbour.snapshot.inBattle = true; }, false },
        { "someone on the ticket",
            [](Harbour& harbour) {
                // Record 3 has both its current and previous tile on the ticket: someone standing
                // still there.
                harbour.placeObject(3, true, { 24, 32 }, { 24, 32 });
            },
            false },
        { "someone stepping off the ticket",
            [](Harbour& harbour) {
                // Only the previous tile is the ticket's, so a walker blocks it until the step is
                // finished. Index 15 puts the record 540 bytes into the table, so a scan that ends
                // earlier would miss it.
                harbour.placeObject(15, true, { 25, 32 }, { 24, 32 });
            },
            false },
        { "someone stepping onto the ticket",
            [](Harbour& harbour) {
                // The mirror case: the current tile is already the ticket's while the previous one
                // is (24, 33).
                harbour.placeObject(4, true, { 24, 32 }, { 24, 33 });
            },
            false },
        { "an inactive record on the ticket",
            [](Harbour& harbour) {
                // Same coordinates as the standing case, with only the active bit cleared, so
                // left-over positions must not hide the ticket.
                harbour.placeObject(3, false, { 24, 32 }, { 24, 32 });
            },
            true },
        { "someone on the next tile",
            [](Harbour& harbour) {
                // Neither (24, 33) nor (23, 32) is the ticket, yet x 24 and y 32 each occur once.
                // Coordinates have to be compared as pairs; mixing current x with previous y would
                // wrongly find (24, 32).
                harbour.placeObject(3, true, { 24, 33 }, { 23, 32 });
            },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one change never carries into the next.
        Harbour harbour;
        c.change(harbour);
        EXPECT_EQ(harbour.permits(), c.permits);
    }
}

TEST(FerryTicketRenderAdmission, RefusesObjectsItCannotRead)
{
    Harbour harbour;
    auto unreadable = harbour.scene.profile();
    // Only 0x100 bytes below the end of the console's external work RAM at 0x02040000. Seven
    // 36-byte records fit in 252 bytes and the eighth runs past the end.
    unreadable.world.objectEvents = 0x0203FF00;
    const auto session
        = GameFerryDockSession::make(GameProfile::fireRed(), FerryDockInteraction::overlayTicket);
    // The control: with the real address the same ticket, frame and memory are permitted, so the
    // refusal that follows is due to the object table's address. What cannot be read counts as
    // occupied.
    EXPECT_TRUE(prylfeatures::FerryTicketRenderAdmission::permits(session->ticketPlacements().front(),
        harbour.scene.profile(), harbour.snapshot, harbour.scene.memory().snapshot()));
    EXPECT_FALSE(prylfeatures::FerryTicketRenderAdmission::permits(session->ticketPlacements().front(),
        unreadable, harbour.snapshot, harbour.scene.memory().snapshot()));
}

} // namespace
