#include "PrylFeatures/world/GameFerryDockSession.hpp"

#include "FerryDockside.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using prylfeatures::FerryDockInteraction;
using prylfeatures::FerryDockObservation;
using prylfeatures::FerryDockScope;
using prylfeatures::GameFerryDockSession;
using prylfeatures::GameProfile;
using worldtest::Standing;
using namespace ferrytest;

GameFerryDockSession session(const GameProfile& profile, FerryDockInteraction interaction)
{
    auto made = GameFerryDockSession::make(profile, interaction);
    EXPECT_TRUE(made);
    return *made;
}

// The stable count of each observed frame, 0 for none.
std::vector<int> stableCounts(GameFerryDockSession& docks, Dockside& harbour,
    const std::vector<std::pair<std::uint64_t, std::uint32_t>>& frames)
{
    std::vector<int> counts;
    for (const auto& [sequence, frame] : frames) {
        const auto observation = docks.observe(harbour.capture(sequence, frame), harbour.scope());
        counts.push_back(observation ? observation->stableFrames : 0);
    }
    return counts;
}

TEST(GameFerryDockDetection, SeesThePlayerFacingATicketWithinReachOfItsAttendant)
{
    struct Case {
        const char* what;
        const GameProfile& profile;
        Standing standing;
        const char* dock;
    };
    const auto& inclement = GameProfile::inclementEmerald();
    const Case cases[] = {
        { "north of the ticket", inclement, { .mapGroup = 9, .mapNum = 9, .x = 7, .y = 10, .facing = south },
            "slateport" },
        { "east of the ticket", inclement, { .mapGroup = 9, .mapNum = 9, .x = 8, .y = 11, .facing = west },
            "slateport" },
        { "at the other harbour", inclement,
            { .mapGroup = 13, .mapNum = 10, .x = 7, .y = 10, .facing = south }, "lilycove" },
        { "west of the ticket, three steps from the attendant", inclement,
            { .mapGroup = 9, .mapNum = 9, .x = 6, .y = 11, .facing = east }, nullptr },
        { "south of the ticket, three steps from the attendant", inclement,
            { .mapGroup = 9, .mapNum = 9, .x = 7, .y = 12, .facing = north }, nullptr },
        { "facing away", inclement, { .mapGroup = 9, .mapNum = 9, .x = 7, .y = 10, .facing = north },
            nullptr },
        { "a facing code beyond the four", inclement,
            { .mapGroup = 9, .mapNum = 9, .x = 7, .y = 10, .facing = 5 }, nullptr },
        { "on another map", inclement, { .mapGroup = 9, .mapNum = 8, .x = 7, .y = 10, .facing = south },
            nullptr },
        { "without a reach", GameProfile::fireRed(), facingVermilionTicket, "vermilion" },
        { "far from a ticket without a reach", GameProfile::fireRed(),
            { .mapGroup = 3, .mapNum = 5, .x = 30, .y = 32, .facing = west }, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto docks = session(c.profile, FerryDockInteraction::overlayTicket);
        Dockside harbour(c.profile, c.standing);
        const auto observation = docks.observe(harbour.capture(1), harbour.scope());
        ASSERT_EQ(observation.has_value(), c.dock != nullptr);
        if (!observation)
            continue;
        EXPECT_EQ(observation->dock.id, c.dock);
        EXPECT_EQ(observation->scope, harbour.scope());
        EXPECT_EQ(observation->sequence, 1U);
        EXPECT_EQ(observation->stableFrames, 1);
        ASSERT_TRUE(observation->ticket);
        EXPECT_EQ(observation->ticket->dock, observation->dock);
    }
}

TEST(GameFerryDockDetection, CountsConsecutiveFramesOfTheSamePictureUpToTwo)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> frames;
        std::vector<int> counts;
    };
    const std::uint32_t n = gameFrame;
    const Case cases[] = {
        { "steady frames", { { 1, n }, { 2, n + 1 }, { 3, n + 2 }, { 4, n + 3 } }, { 1, 2, 2, 2 } },
        { "a skipped capture", { { 10, n }, { 11, n + 1 }, { 13, n + 2 } }, { 1, 2, 1 } },
        { "a repeated game frame", { { 1, n }, { 2, n }, { 3, n + 1 } }, { 1, 1, 2 } },
        { "a game frame that skips", { { 1, n }, { 2, n + 2 }, { 3, n + 3 } }, { 1, 1, 2 } },
        { "the game's counter wrapping", { { 1, 0xFFFFFFFF }, { 2, 0 }, { 3, 1 } }, { 1, 1, 2 } },
        { "a repeated capture", { { 5, n }, { 5, n + 1 }, { 6, n + 2 } }, { 1, 0, 1 } },
        { "an older capture", { { 5, n }, { 6, n + 1 }, { 4, n + 2 }, { 7, n + 3 } }, { 1, 2, 0, 1 } },
        { "capture 0", { { 0, n }, { 1, n + 1 } }, { 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto docks = session(GameProfile::fireRed(), FerryDockInteraction::overlayTicket);
        Dockside harbour(GameProfile::fireRed(), facingVermilionTicket);
        EXPECT_EQ(stableCounts(docks, harbour, c.frames), c.counts);
    }
}

TEST(GameFerryDockDetection, SeesNothingWhileTheOverworldIsBusy)
{
    struct Case {
        const char* what;
        std::function<void(Dockside&)> change;
    };
    const auto& fireRed = GameProfile::fireRed();
    const auto put8 = [](auto address, std::uint8_t value) {
        return [=](Dockside& harbour) { harbour.memory().put8(address, value); };
    };
    const auto put16 = [](auto address, std::uint16_t value) {
        return [=](Dockside& harbour) { harbour.memory().put16(address, value); };
    };
    const auto objectAtTicket = [](std::array<std::int64_t, 2> tile, std::array<std::int64_t, 2> previous) {
        return [=](Dockside& harbour) { harbour.place({ .index = 4, .tile = tile, .previous = previous }); };
    };
    const auto task = [](std::uint32_t function) {
        return [=](Dockside& harbour) {
            const auto record = harbour.profile().world.tasks + 3 * 40;
            harbour.memory().put32(record, function);
            harbour.memory().put8(record + 4, 1);
        };
    };
    const auto windowId
        = std::get<GameProfile::AutoSaveLayout::MenuOpen::WindowId>(fireRed.autoSave.menuOpen.value);
    const Case cases[] = {
        { "an interrupt being handled", put16(fireRed.main.intrCheck(), 0x0001) },
        { "a screen other than the overworld",
            [](Dockside& harbour) {
                harbour.memory().put32(harbour.profile().main.callback2(), 0x08000001);
            } },
        { "a battle", put8(fireRed.main.inBattleByte, 0x02) },
        { "field controls locked", put8(fireRed.idle.lockFieldControls, 1) },
        { "a script running", put8(fireRed.idle.scriptContextStatus, 0) },
        { "a flash being drawn", put16(fireRed.idle.flashRemaining, 4) },
        { "a palette fade", put8(fireRed.world.paletteFadeActive, 0x80) },
        { "a message box", put8(fireRed.world.fieldMessageBox, 2) },
        { "the start menu", put8(windowId.address, 0) },
        { "the quest log playing", put8(fireRed.visibility.frlg->questLogState, 3) },
        { "the help video", put8(fireRed.visibility.frlg->helpVideoState, 1) },
        { "the save-failed screen",
            [](Dockside& harbour) {
                harbour.memory().put32(harbour.profile().visibility.frlg->saveFailedFlag, 1);
            } },
        { "objects off", put16(*fireRed.world.dispcntShadow, 0x0000) },
        { "a forced blank", put16(*fireRed.world.dispcntShadow, 0x1080) },
        { "a battle starting", task(*fireRed.visibility.battleStartTasks.begin()) },
        { "another save's trainer",
            [](Dockside& harbour) {
                const auto& blocks = harbour.profile().saveBlocks;
                harbour.memory().put8(blocks.block2.block() + blocks.trainerId, 0x3B);
            } },
        { "the player running", put8(fireRed.world.playerAvatar + 2, 1) },
        { "the player turning", put8(fireRed.world.playerAvatar + 3, 1) },
        { "the player held", put8(fireRed.world.playerAvatar + 6, 1) },
        { "the player between tiles",
            [](Dockside& harbour) { harbour.memory().put16(harbour.player() + 20, 24 + 7 + 1); } },
        { "the player's sprite hidden",
            [](Dockside& harbour) {
                harbour.memory().put8(harbour.profile().world.spriteFlagsByte(5), 0x05);
            } },
        { "the player's object off screen",
            [](Dockside& harbour) { harbour.memory().put8(harbour.player() + 1, 0x40); } },
        { "the player's object not the player",
            [](Dockside& harbour) { harbour.memory().put8(harbour.player() + 2, 0); } },
        { "the player on another elevation than the ticket",
            [](Dockside& harbour) { harbour.memory().put8(harbour.player() + 11, 4); } },
        { "someone on the ticket", objectAtTicket({ 24, 32 }, { 24, 32 }) },
        { "someone stepping off the ticket", objectAtTicket({ 23, 32 }, { 24, 32 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto docks = session(fireRed, FerryDockInteraction::overlayTicket);
        Dockside harbour(fireRed, facingVermilionTicket);
        ASSERT_TRUE(docks.observe(harbour.capture(1), harbour.scope())) << "the harbour before the change";
        c.change(harbour);
        EXPECT_FALSE(docks.observe(harbour.capture(2, gameFrame + 1), harbour.scope()));
        // The miss forgot the sighting: the same picture again counts from one.
        Dockside calm(fireRed, facingVermilionTicket);
        const auto again = docks.observe(calm.capture(3, gameFrame + 2), calm.scope());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->stableFrames, 1);
    }
}

TEST(GameFerryDockDetection, HoldsToTheFirstScopeItServes)
{
    struct Case {
        const char* what;
        std::function<void(FerryDockScope&)> change;
    };
    const Case cases[] = {
        { "no character", [](FerryDockScope& scope) { scope.gameProfileID.clear(); } },
        { "no cartridge generation", [](FerryDockScope& scope) { scope.generation = 0; } },
        { "another cartridge generation", [](FerryDockScope& scope) { scope.generation += 1; } },
        { "another cartridge", [](FerryDockScope& scope) { scope.romSHA1 = GameProfile::emerald().sha1; } },
    };
    const auto& fireRed = GameProfile::fireRed();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto docks = session(fireRed, FerryDockInteraction::overlayTicket);
        Dockside harbour(fireRed, facingVermilionTicket);
        auto scope = harbour.scope();
        c.change(scope);
        EXPECT_FALSE(docks.observe(harbour.capture(1), scope));
        // Refused before it bound the session: the right scope is served next.
        EXPECT_TRUE(docks.observe(harbour.capture(2), harbour.scope()));
    }

    auto docks = session(fireRed, FerryDockInteraction::overlayTicket);
    Dockside harbour(fireRed, facingVermilionTicket);
    EXPECT_FALSE(docks.observe(std::nullopt, harbour.scope()));
    ASSERT_TRUE(docks.observe(harbour.capture(1), harbour.scope()));
    auto promoted = harbour.scope();
    promoted.regionRevision += 1;
    EXPECT_FALSE(docks.observe(harbour.capture(2, gameFrame + 1), promoted));
    EXPECT_FALSE(docks.observe(harbour.capture(3, gameFrame + 2), promoted));
    const auto bound = docks.observe(harbour.capture(4, gameFrame + 3), harbour.scope());
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->stableFrames, 1);
}

// Slateport in Emerald: the player south of the attendant at (8, 10), facing him.
constexpr Standing facingSlateportAttendant { .mapGroup = 9, .mapNum = 9, .x = 8, .y = 11, .facing = north };
constexpr Figure slateportAttendant { .index = 1, .tile = { 8, 10 } };

TEST(GameFerryDockDetection, MeetsTheGamesOwnAttendantOnlyWhereTheGameShowsHim)
{
    struct Case {
        const char* what;
        std::function<void(Dockside&)> change;
        bool observed;
    };
    const auto& emerald = GameProfile::emerald();
    const auto with = [](Figure figure) { return [=](Dockside& harbour) { harbour.place(figure); }; };
    const Case cases[] = {
        { "the attendant at his post", [](Dockside&) {}, true },
        { "the attendant hidden by his flag",
            [](Dockside& harbour) {
                const auto flags = harbour.block1() + harbour.profile().saveBlocks.flags;
                harbour.memory().put8(flags + 0x389 / 8, 1 << (0x389 % 8));
            },
            false },
        { "another flag of the same byte",
            [](Dockside& harbour) {
                const auto flags = harbour.block1() + harbour.profile().saveBlocks.flags;
                harbour.memory().put8(flags + 0x389 / 8, static_cast<std::uint8_t>(~(1 << (0x389 % 8))));
            },
            true },
        { "the excluded scene",
            [](Dockside& harbour) { harbour.memory().put16(harbour.block1() + 0x14DC, 1); }, false },
        { "another scene", [](Dockside& harbour) { harbour.memory().put16(harbour.block1() + 0x14DC, 2); },
            true },
        { "a second figure on his tile", with({ .index = 6, .tile = { 8, 10 } }), false },
        { "a figure stepping onto his tile", with({ .index = 6, .tile = { 8, 10 }, .previous = { 9, 10 } }),
            false },
        { "the attendant mid-step", with({ .index = 1, .tile = { 8, 10 }, .previous = { 7, 10 } }), false },
        { "another figure's graphics", with({ .index = 1, .tile = { 8, 10 }, .graphics = 46 }), false },
        { "another local id", with({ .index = 1, .tile = { 8, 10 }, .localID = 2 }), false },
        { "a figure of another map", with({ .index = 1, .tile = { 8, 10 }, .mapNumber = 8 }), false },
        { "the attendant's sprite hidden",
            [](Dockside& harbour) {
                harbour.memory().put8(harbour.profile().world.spriteFlagsByte(9), 0x05);
            },
            false },
        { "the attendant on another elevation",
            [](Dockside& harbour) {
                harbour.memory().put8(harbour.profile().world.objectEvents + 36 + 11, 4);
                harbour.memory().put8(harbour.player() + 11, 3);
            },
            false },
        { "no attendant",
            [](Dockside& harbour) { harbour.memory().put8(harbour.profile().world.objectEvents + 36, 0); },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto docks = session(emerald, FerryDockInteraction::nativeAttendant);
        Dockside harbour(emerald, facingSlateportAttendant);
        harbour.place(slateportAttendant);
        c.change(harbour);
        const auto observation = docks.observe(harbour.capture(1), harbour.scope());
        ASSERT_EQ(observation.has_value(), c.observed);
        if (observation) {
            EXPECT_EQ(observation->dock.id, "slateport");
            EXPECT_FALSE(observation->ticket);
        }
    }

    // The ticket is met without asking after the attendant.
    auto tickets = session(emerald, FerryDockInteraction::overlayTicket);
    Dockside hidden(emerald, { .mapGroup = 9, .mapNum = 9, .x = 7, .y = 10, .facing = south });
    hidden.memory().put8(hidden.block1() + hidden.profile().saveBlocks.flags + 0x389 / 8, 1 << (0x389 % 8));
    EXPECT_TRUE(tickets.observe(hidden.capture(1), hidden.scope()));
}

TEST(GameFerryDockDetection, OpensLiquidCrystalsHarbourOnlyUnderItsFerryFlags)
{
    const auto& crystal = GameProfile::liquidCrystal();
    for (const auto& [flags, observed] : std::vector<std::pair<std::uint8_t, bool>> {
             { 0x20, true }, { 0xA0, true }, { 0x60, false }, { 0x00, false }, { 0x40, false } }) {
        SCOPED_TRACE(flags);
        auto docks = session(crystal, FerryDockInteraction::nativeAttendant);
        Dockside harbour(crystal, { .mapGroup = 3, .mapNum = 64, .x = 27, .y = 9, .facing = north });
        harbour.place(
            { .index = 2, .tile = { 27, 8 }, .localID = 4, .graphics = 62, .mapGroup = 3, .mapNumber = 64 });
        harbour.memory().put8(0x0203D28B, flags);
        EXPECT_EQ(docks.observe(harbour.capture(1), harbour.scope()).has_value(), observed);
    }
}

// What an A press on the held frame asks of a session that saw the player at Vermilion's ticket in the
// frames numbered 1 and 2.
struct Press {
    const char* what;
    std::function<void(Dockside&, FerryDockScope&, std::uint64_t&, std::string&, std::uint64_t&)> change;
    bool requested;
};

TEST(GameFerryDockDetection, TakesAnAPressOnlyOnTheStablePictureItConfirms)
{
    const auto& fireRed = GameProfile::fireRed();
    const Press presses[] = {
        { "the stable picture held", [](auto&...) {}, true },
        { "a later game frame",
            [](Dockside& harbour, auto&...) {
                harbour.memory().put32(harbour.profile().main.vblankCounter2(), gameFrame + 2);
            },
            false },
        { "the player turned away",
            [](Dockside& harbour, auto&...) { harbour.memory().put8(harbour.player() + 24, south); }, false },
        { "another frame sequence",
            [](Dockside&, FerryDockScope&, std::uint64_t&, std::string&, std::uint64_t& sequence) {
                sequence = 3;
            },
            false },
        { "another cartridge generation",
            [](Dockside&, FerryDockScope&, std::uint64_t& generation, auto&...) { generation += 1; }, false },
        { "another cartridge",
            [](Dockside&, FerryDockScope&, std::uint64_t&, std::string& rom, std::uint64_t&) {
                rom = GameProfile::emerald().sha1;
            },
            false },
        { "another scope", [](Dockside&, FerryDockScope& scope, auto&...) { scope.credentialRevision += 1; },
            false },
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.what);
        auto docks = session(fireRed, FerryDockInteraction::overlayTicket);
        Dockside harbour(fireRed, facingVermilionTicket);
        ASSERT_EQ(
            stableCounts(docks, harbour, { { 1, gameFrame }, { 2, gameFrame + 1 } }), (std::vector { 1, 2 }));
        auto scope = harbour.scope();
        std::uint64_t cartridge = generation;
        std::string rom = fireRed.sha1;
        std::uint64_t sequence = 2;
        press.change(harbour, scope, cartridge, rom, sequence);
        const auto request
            = docks.requestDestinations(harbour.memory().snapshot(), scope, cartridge, rom, sequence);
        ASSERT_EQ(request.has_value(), press.requested);
        if (request) {
            EXPECT_EQ(request->scope, harbour.scope());
            EXPECT_EQ(request->sequence, 2U);
            EXPECT_EQ(request->dock.id, "vermilion");
            EXPECT_EQ(request->ticket, docks.ticketPlacements().front());
        }
        // Every press consumes the sighting, whatever it answered.
        EXPECT_FALSE(docks.requestDestinations(
            harbour.memory().snapshot(), harbour.scope(), generation, fireRed.sha1, 2));
        // The session stays bound and counted: two fresh frames make the next press good.
        Dockside calm(fireRed, facingVermilionTicket);
        EXPECT_EQ(
            stableCounts(docks, calm, { { 2, gameFrame + 1 }, { 3, gameFrame + 2 }, { 4, gameFrame + 3 } }),
            (std::vector { 0, 1, 2 }));
        EXPECT_TRUE(
            docks.requestDestinations(calm.memory().snapshot(), calm.scope(), generation, fireRed.sha1, 4));
    }
}

TEST(GameFerryDockDetection, TakesNoAPressBeforeTwoStableFrames)
{
    const auto& fireRed = GameProfile::fireRed();
    auto docks = session(fireRed, FerryDockInteraction::overlayTicket);
    Dockside harbour(fireRed, facingVermilionTicket);
    EXPECT_FALSE(
        docks.requestDestinations(harbour.memory().snapshot(), harbour.scope(), generation, fireRed.sha1, 0));
    ASSERT_TRUE(docks.observe(harbour.capture(1), harbour.scope()));
    EXPECT_FALSE(
        docks.requestDestinations(harbour.memory().snapshot(), harbour.scope(), generation, fireRed.sha1, 1));
    ASSERT_EQ(
        stableCounts(docks, harbour, { { 2, gameFrame + 1 }, { 3, gameFrame + 2 } }), (std::vector { 1, 2 }));
    docks.reset();
    EXPECT_FALSE(
        docks.requestDestinations(harbour.memory().snapshot(), harbour.scope(), generation, fireRed.sha1, 3));
}

} // namespace
