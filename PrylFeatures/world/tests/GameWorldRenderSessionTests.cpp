#include "PrylFeatures/world/GameWorldRenderSession.hpp"

#include "PrylFeatures/world/tests/WorldFramePair.hpp"
#include "PrylWorld/tests/RendererScene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using prylfeatures::FollowerTalkSpot;
using prylfeatures::FollowerTalkSpotBox;
using prylfeatures::GameProfile;
using prylfeatures::GameWorldRenderSession;
using prylfeatures::WorldPicturePolicy;
using worldtest::FramePair;
using worldtest::showPlayerSprite;
using worldtest::WorldScene;
using FieldHold = GameWorldRenderSession::FieldHold;

prylworld::WorldArt sharedSheetArt()
{
    return { prylworld::testing::solidSheet(3) };
}

// A book with one walking look, shared by every character.
prylworld::WorldArt bookArt()
{
    prylworld::PrylSpriteBook book;
    book.looks.emplace(
        0, prylworld::PrylSpriteBook::Look { prylworld::testing::solidSheet(3), std::nullopt, 0 });
    book.walking.emplace(0, 0);
    return { std::move(book) };
}

std::shared_ptr<GameWorldRenderSession> renderSession(const GameProfile& profile)
{
    auto art = profile.playerArt.drawsEachCharacter ? bookArt() : sharedSheetArt();
    return GameWorldRenderSession::make(profile, profile.sha1, std::move(art), 7, std::nullopt, std::nullopt);
}

GameWorldRenderSession::RenderRequest namedRequest(
    double at, std::optional<std::string> lineage = std::nullopt)
{
    GameWorldRenderSession::RenderRequest request;
    request.at = at;
    request.localCharacterName = "RED";
    request.savedGameLineage = std::move(lineage);
    request.players = { prylworld::testing::player("p1", prylworld::testing::presenceAt(19, 27)) };
    return request;
}

std::size_t remoteAnchors(const prylfeatures::WorldPictureOverlay& picture)
{
    return static_cast<std::size_t>(std::count_if(picture.overlay.chatAnchors.begin(),
        picture.overlay.chatAnchors.end(), [](const auto& anchor) { return anchor.playerID.has_value(); }));
}

TEST(FollowerTalkSpotBox, HoldsTheLatestSpotOnly)
{
    FollowerTalkSpotBox box;
    EXPECT_EQ(box.latest(), std::nullopt);
    const FollowerTalkSpot spot { 4, { 3, 1, 10, 12, 10, 13 } };
    box.store(spot);
    EXPECT_EQ(box.latest(), spot);
    box.store(std::nullopt);
    EXPECT_EQ(box.latest(), std::nullopt);
    EXPECT_NE(spot, (FollowerTalkSpot { 5, spot.spot }));
}

TEST(WorldPicturePolicy, ReadsOnlyItsOwnRawValues)
{
    for (const auto policy :
        { WorldPicturePolicy::fireRedOrdinaryV1, WorldPicturePolicy::profiledOverworldV2 })
        EXPECT_EQ(prylfeatures::worldPicturePolicy(prylfeatures::rawValue(policy)), policy);
    EXPECT_EQ(prylfeatures::rawValue(WorldPicturePolicy::profiledOverworldV2), "profiledOverworldV2");
    EXPECT_EQ(prylfeatures::worldPicturePolicy("profiledOverworldV3"), std::nullopt);
}

TEST(GameWorldRenderSession, IsMadeOnlyForAVerifiedDrawnProfileWithFittingArt)
{
    const auto& fireRed = GameProfile::fireRed();
    ASSERT_FALSE(fireRed.playerArt.drawsEachCharacter);
    const auto session = renderSession(fireRed);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->romSHA1(), fireRed.sha1);
    EXPECT_EQ(session->policy(), WorldPicturePolicy::profiledOverworldV2);
    EXPECT_EQ(session->followerTalkSpot()->latest(), std::nullopt);

    EXPECT_FALSE(GameWorldRenderSession::make(
        fireRed, GameProfile::emerald().sha1, sharedSheetArt(), 7, std::nullopt, std::nullopt));
    auto unverified = fireRed;
    unverified.sha1 = std::string(40, '0');
    EXPECT_FALSE(GameWorldRenderSession::make(
        unverified, unverified.sha1, sharedSheetArt(), 7, std::nullopt, std::nullopt));
    EXPECT_FALSE(GameWorldRenderSession::make(fireRed, fireRed.sha1,
        prylworld::WorldArt { prylworld::PrylSpriteBook {} }, 7, std::nullopt, std::nullopt));
    for (const auto* profile : GameProfile::verified()) {
        if (!profile->playerArt.drawsEachCharacter)
            continue;
        SCOPED_TRACE(profile->name);
        EXPECT_FALSE(GameWorldRenderSession::make(
            *profile, profile->sha1, sharedSheetArt(), 7, std::nullopt, std::nullopt));
    }
}

TEST(GameWorldRenderSession, AnImageWithoutAProfileGivesNoSession)
{
    EXPECT_FALSE(GameWorldRenderSession::build(std::vector<std::uint8_t>(0x200, 0xAB), 1));
}

TEST(GameWorldRenderSession, JudgesHowSettledTheFieldIs)
{
    struct Case {
        const char* name;
        std::uint8_t fade;
        std::uint8_t objectFlags;
        std::uint8_t lock;
        std::uint8_t script;
        FieldHold hold;
    };
    const Case cases[] = {
        { "idle", 0x00, 0x00, 0, 2, FieldHold::free },
        { "fading with no script", 0x80, 0x00, 0, 2, FieldHold::warping },
        { "avatar invisible", 0x00, 0x20, 0, 2, FieldHold::warping },
        { "script status 1", 0x00, 0x00, 0, 1, FieldHold::busy },
        { "controls locked", 0x00, 0x00, 1, 2, FieldHold::busy },
        { "fade bits below 7", 0x7F, 0x00, 0, 2, FieldHold::free },
    };
    for (const auto* profile : GameProfile::verified()) {
        const auto session = renderSession(*profile);
        ASSERT_TRUE(session) << profile->name;
        for (const auto& c : cases) {
            SCOPED_TRACE(profile->name + std::string(": ") + c.name);
            WorldScene scene(*profile);
            scene.memory().put8(profile->world.paletteFadeActive, c.fade);
            scene.memory().put8(scene.playerObjectEvent() + 1, c.objectFlags);
            scene.memory().put8(profile->idle.lockFieldControls, c.lock);
            scene.memory().put8(profile->idle.scriptContextStatus, c.script);
            EXPECT_EQ(session->fieldHold(scene.memory().snapshot()), c.hold);
        }
        WorldScene scene(*profile);
        scene.memory().put8(profile->world.playerObjectEventId(), 16);
        EXPECT_EQ(session->fieldHold(scene.memory().snapshot()), FieldHold::warping) << profile->name;
    }
}

TEST(GameWorldRenderSession, ReadsTheLineageOfTheTrainerInMemory)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        const auto session = renderSession(*profile);
        WorldScene scene(*profile, { .trainerId = { 0x0A, 0xFF, 0x00, 0x7C } });
        EXPECT_EQ(session->lineage(scene.memory().snapshot()), "0aff007c");
        if (const auto pointer = profile->saveBlocks.block2.pointer()) {
            scene.memory().put32(*pointer, 0x08000000);
            EXPECT_EQ(session->lineage(scene.memory().snapshot()), std::nullopt);
        }
    }
}

TEST(NativeSprites, PlacesASpriteFromItsRecord)
{
    const auto& profile = GameProfile::fireRed();
    const prylfeatures::NativeSprites sprites(profile);
    WorldScene scene(profile);
    showPlayerSprite(scene);
    const auto bounds = sprites.spriteBounds(scene.memory().snapshot(), 5, false);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->x(), 84);
    EXPECT_EQ(bounds->y(), 44);
    EXPECT_EQ(bounds->width(), 32);
    EXPECT_EQ(bounds->height(), 32);
    EXPECT_EQ(bounds->footY(), 76);
    EXPECT_TRUE(bounds->isLocalPlayer());
    EXPECT_FALSE(sprites.spriteBounds(scene.memory().snapshot(), 64, true));

    const auto record = profile.world.sprites + 5 * 68u;
    scene.memory().put8(record + 62, 0x03);
    scene.memory().put16(profile.world.spriteCoordOffsetX, static_cast<std::uint16_t>(-4));
    scene.memory().put16(profile.world.spriteCoordOffsetY, 6);
    const auto shifted = sprites.spriteBounds(scene.memory().snapshot(), 5, false);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->x(), 80);
    EXPECT_EQ(shifted->y(), 50);

    scene.memory().put8(record + 62, 0x05);
    EXPECT_FALSE(sprites.spriteBounds(scene.memory().snapshot(), 5, false));
    EXPECT_TRUE(sprites.spriteBounds(scene.memory().snapshot(), 5, true));
    scene.memory().put8(record + 62, 0x01);
    scene.memory().put16(record, 0x1000);
    EXPECT_FALSE(sprites.spriteBounds(scene.memory().snapshot(), 5, true));
}

TEST(NativeSprites, KnowsThePlayersAvatarOnlyWhileItsObjectAndSpriteAgree)
{
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        const prylfeatures::NativeSprites sprites(*profile);
        WorldScene scene(*profile, { .spriteId = 5, .spritePriority = 1 });
        showPlayerSprite(scene);
        scene.memory().put8(profile->world.spritePriorityByte(5), 0x74);
        const auto identity = sprites.playerIdentity(scene.memory().snapshot());
        ASSERT_TRUE(identity);
        EXPECT_EQ(identity->object, 0);
        EXPECT_EQ(identity->sprite, 5);
        EXPECT_EQ(identity->palette, 7);

        if (profile->world.dispcntShadow) {
            scene.memory().put16(*profile->world.dispcntShadow, 1);
            EXPECT_FALSE(sprites.playerIdentity(scene.memory().snapshot()));
            scene.memory().put16(*profile->world.dispcntShadow, 0);
        }
        scene.memory().put8(
            scene.playerObjectEvent() + static_cast<std::uint32_t>(profile->world.objectEvent.spriteId), 6);
        EXPECT_FALSE(sprites.playerIdentity(scene.memory().snapshot()));
    }
}

TEST(NativeSprites, ListsOffScreenObjectsOnlyForTheExtendedCanvas)
{
    const auto& profile = GameProfile::fireRed();
    const prylfeatures::NativeSprites sprites(profile);
    WorldScene scene(profile);
    showPlayerSprite(scene);
    const auto record = profile.world.sprites + 5 * 68u;
    scene.memory().put8(record + 62, 0x05);
    scene.memory().put8(scene.playerObjectEvent() + 1, 0x40);
    EXPECT_TRUE(sprites.nativeObjects(scene.memory().snapshot(), false, std::nullopt).empty());
    EXPECT_EQ(sprites.nativeObjects(scene.memory().snapshot(), true, std::nullopt).size(), 1u);
    scene.memory().put8(scene.playerObjectEvent() + 1, 0x60);
    EXPECT_TRUE(sprites.nativeObjects(scene.memory().snapshot(), true, std::nullopt).empty());
}

TEST(NativeFollowerPresence, FindsTheGamesOwnFollowerObject)
{
    using State = prylfeatures::NativeFollowerPresence::State;
    const auto& profile = GameProfile::fireRed();
    struct Case {
        std::uint8_t localId;
        std::uint8_t graphics;
        std::optional<State> state;
    };
    for (const auto& c : { Case { 0x32, 0xF3, State::shown }, Case { 0x32, 0xEF, State::absent },
             Case { 0x31, 0xF3, State::absent } }) {
        SCOPED_TRACE(c.graphics);
        WorldScene scene(profile);
        const auto follower = profile.world.objectEvents + 3 * 36u;
        scene.memory().put8(follower, 0x01);
        scene.memory().put8(
            follower + static_cast<std::uint32_t>(profile.world.objectEvent.localId), c.localId);
        scene.memory().put8(
            follower + static_cast<std::uint32_t>(profile.world.objectEvent.graphicsId.offset), c.graphics);
        scene.memory().put8(follower + static_cast<std::uint32_t>(profile.world.objectEvent.spriteId), 9);
        scene.memory().put8(profile.world.spriteFlagsByte(9), 0x01);
        EXPECT_EQ(prylfeatures::NativeFollowerPresence::state(profile, scene.memory().snapshot()), c.state);
    }
}

TEST(NativeFollowerPresence, ReadsRadicalRedsFollowerBlock)
{
    using State = prylfeatures::NativeFollowerPresence::State;
    const auto& profile = GameProfile::radicalRed();
    WorldScene scene(profile);
    scene.memory().putBytes(0x0203B818, std::array<std::uint8_t, 5> { 0, 3, 0, 0, 9 });
    EXPECT_EQ(
        prylfeatures::NativeFollowerPresence::state(profile, scene.memory().snapshot()), State::disabled);
    scene.memory().putBytes(0x0203B818, std::array<std::uint8_t, 5> { 1, 0, 0, 0, 9 });
    EXPECT_EQ(prylfeatures::NativeFollowerPresence::state(profile, scene.memory().snapshot()), State::absent);
    const auto follower = profile.world.objectEvents + 3 * 36u;
    scene.memory().put8(follower, 0x01);
    scene.memory().put8(follower + static_cast<std::uint32_t>(profile.world.objectEvent.localId), 9);
    scene.memory().put8(follower + 1, 0x20);
    scene.memory().putBytes(0x0203B818, std::array<std::uint8_t, 5> { 1, 3, 0, 0, 9 });
    EXPECT_EQ(prylfeatures::NativeFollowerPresence::state(profile, scene.memory().snapshot()), State::hidden);
}

TEST(RadicalRedNativeFollowerArtwork, AsksForTheOverlayOnlyForSpeciesWithoutTheGamesArt)
{
    EXPECT_EQ(prylfeatures::RadicalRedNativeFollowerArtwork::supportsInternalSpecies(1), true);
    EXPECT_EQ(prylfeatures::RadicalRedNativeFollowerArtwork::supportsInternalSpecies(1374), true);
    EXPECT_EQ(prylfeatures::RadicalRedNativeFollowerArtwork::supportsInternalSpecies(1373), false);
    const auto& profile = GameProfile::radicalRed();
    struct Case {
        const char* name;
        std::uint8_t count;
        std::uint8_t flags;
        std::uint16_t species;
        bool overlay;
    };
    const Case cases[] = {
        { "species without art", 1, 0x02, 10, true },
        { "species with art", 1, 0x02, 1, false },
        { "no party", 0, 0x02, 10, false },
        { "seven in the party", 7, 0x02, 10, false },
        { "an egg", 1, 0x06, 10, false },
        { "a bad record", 1, 0x03, 10, false },
        { "no species", 1, 0x00, 10, false },
        { "beyond the species", 1, 0x02, 1376, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorldScene scene(profile);
        scene.setPartyCount(c.count);
        std::vector<std::uint8_t> lead(100, 0);
        lead[19] = c.flags;
        lead[32] = static_cast<std::uint8_t>(c.species);
        lead[33] = static_cast<std::uint8_t>(c.species >> 8);
        scene.setPartyRecord(0, lead);
        EXPECT_EQ(prylfeatures::RadicalRedNativeFollowerArtwork::requiresOverlay(scene.memory().snapshot()),
            c.overlay);
    }
}

TEST(GameWorldRenderSession, DrawsAProvenFrameFromItsPreviousCapture)
{
    const auto& profile = GameProfile::fireRed();
    FramePair pair(profile);
    const auto session = renderSession(profile);
    const auto picture = session->render(pair.frame(2), namedRequest(1.0, "3a1200ff"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->identity, (prylfeatures::WorldCaptureIdentity { 1, 2, 2 }));
    EXPECT_EQ(picture->preparedMemoryIdentity, (prylfeatures::WorldCaptureIdentity { 1, 1, 1 }));
    EXPECT_EQ(picture->snapshot.frameCounter, 100u);
    EXPECT_FALSE(picture->presentationOnly);
    EXPECT_EQ(remoteAnchors(*picture), 1u);
    EXPECT_TRUE(prylworld::testing::anyPixel(picture->overlay));
}

// The player's own sprite, from (84, 44) to (116, 76), stands in front of another player behind it, who is
// drawn only around it.
TEST(GameWorldRenderSession, DrawsAnotherPlayerBehindThePlayersSpriteAroundIt)
{
    const auto& profile = GameProfile::fireRed();
    FramePair pair(profile);
    const auto session = renderSession(profile);
    auto request = namedRequest(1.0, "3a1200ff");
    // Grid (17, 23) shows from (112, 24) to (128, 56), its foot above the player's.
    request.players = { prylworld::testing::player("p1", prylworld::testing::presenceAt(17, 23)) };
    const auto picture = session->render(pair.frame(2), request);
    ASSERT_TRUE(picture);
    EXPECT_EQ(prylworld::testing::pixelAt(picture->overlay, 113, 50) >> 24, 0u) << "over the player's sprite";
    EXPECT_NE(prylworld::testing::pixelAt(picture->overlay, 120, 50) >> 24, 0u);
}

TEST(GameWorldRenderSession, DrawsNothingForAFrameTheMemoryDoesNotProve)
{
    const auto& profile = GameProfile::fireRed();
    struct Case {
        const char* name;
        std::function<void(FramePair&)> change;
    };
    const Case cases[] = {
        { "game frames two apart", [](FramePair& pair) { pair.setGameFrames(100, 102); } },
        { "another avatar sprite",
            [](FramePair& pair) {
                showPlayerSprite(pair.now, 6);
                pair.now.stand({ .mapGroup = 3, .mapNum = 4, .x = 10, .y = 20, .spriteId = 6 });
            } },
        { "another map without an atlas",
            [](FramePair& pair) { pair.now.stand({ .mapGroup = 3, .mapNum = 5, .x = 10, .y = 20 }); } },
        { "the game left the overworld", [](FramePair& pair) { pair.now.setOverworld(false); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramePair pair(profile);
        c.change(pair);
        const auto session = renderSession(profile);
        EXPECT_FALSE(session->render(pair.frame(2), namedRequest(1.0, "3a1200ff")));
    }
}

TEST(GameWorldRenderSession, DrawsEachFrameOnceAndNothingAfterInvalidation)
{
    const auto& profile = GameProfile::fireRed();
    FramePair pair(profile);
    const auto session = renderSession(profile);
    EXPECT_FALSE(session->render(pair.frame(2, false), namedRequest(1.0)));
    EXPECT_TRUE(session->render(pair.frame(3), namedRequest(1.1)));
    EXPECT_FALSE(session->render(pair.frame(3), namedRequest(1.2)));
    // A gap restarts the samplers but a frame that proves itself is still drawn.
    EXPECT_TRUE(session->render(pair.frame(5), namedRequest(1.3)));
    session->invalidate();
    EXPECT_FALSE(session->render(pair.frame(6), namedRequest(1.4)));
}

TEST(GameWorldRenderSession, DrawsTheRosterOnlyForTheSavedGameInBothCaptures)
{
    const auto& profile = GameProfile::fireRed();
    struct Case {
        const char* name;
        std::optional<std::string> lineage;
        std::array<std::uint8_t, 4> previousTrainer;
        std::array<std::uint8_t, 4> currentTrainer;
        std::size_t remotes;
    };
    const Case cases[] = {
        { "the saved game", "3a1200ff", { 0x3A, 0x12, 0x00, 0xFF }, { 0x3A, 0x12, 0x00, 0xFF }, 1 },
        { "another trainer now", "3a1200ff", { 0x3A, 0x12, 0x00, 0xFF }, { 0x3A, 0x12, 0x00, 0xFE }, 0 },
        { "another trainer before", "3a1200ff", { 0x3A, 0x12, 0x00, 0xFE }, { 0x3A, 0x12, 0x00, 0xFF }, 0 },
        { "no saved game", std::nullopt, { 0x3A, 0x12, 0x00, 0xFF }, { 0x3A, 0x12, 0x00, 0xFF }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramePair pair(profile);
        pair.before.memory().putBytes(
            pair.before.saveBlock2() + profile.saveBlocks.trainerId, std::span(c.previousTrainer));
        pair.now.memory().putBytes(
            pair.now.saveBlock2() + profile.saveBlocks.trainerId, std::span(c.currentTrainer));
        const auto session = renderSession(profile);
        const auto picture = session->render(pair.frame(2), namedRequest(1.0, c.lineage));
        ASSERT_TRUE(picture);
        EXPECT_EQ(remoteAnchors(*picture), c.remotes);
    }
    FramePair pair(profile);
    auto unnamed = namedRequest(1.0);
    unnamed.localCharacterName.reset();
    EXPECT_FALSE(renderSession(profile)->render(pair.frame(2), unnamed));
}

TEST(GameWorldRenderSession, RestartsWhenTheGameFrameRunsBackwards)
{
    const auto& profile = GameProfile::fireRed();
    FramePair pair(profile);
    const auto session = renderSession(profile);
    pair.setGameFrames(500, 500);
    EXPECT_TRUE(session->render(pair.frame(2), namedRequest(1.0)));
    pair.setGameFrames(9, 10);
    EXPECT_FALSE(session->render(pair.frame(3), namedRequest(1.1)));
    EXPECT_TRUE(session->render(pair.frame(4), namedRequest(1.2)));
    pair.setGameFrames(0xFFFFFFFE, 0xFFFFFFFF);
    EXPECT_TRUE(session->render(pair.frame(5), namedRequest(1.3)));
    pair.setGameFrames(0xFFFFFFFF, 0);
    EXPECT_TRUE(session->render(pair.frame(6), namedRequest(1.4)));
}

// FireRed's Vermilion harbour: the player at (20, 30), the ticket figure's tile (24, 32) in view.
constexpr worldtest::Standing atVermilion { .mapGroup = 3, .mapNum = 5, .x = 20, .y = 30 };
const prylfeatures::FerryDockScope vermilionScope { .gameProfileID = "character-1",
    .romSHA1 = GameProfile::fireRed().sha1,
    .lineage = "3a1200ff",
    .generation = 1 };

std::shared_ptr<GameWorldRenderSession> ticketSession(
    bool includeFerryTickets, GameWorldRenderSession::TicketSheets sheets)
{
    const auto& profile = GameProfile::fireRed();
    return GameWorldRenderSession::make(profile, profile.sha1, sharedSheetArt(), 7, std::nullopt,
        std::nullopt, includeFerryTickets, std::move(sheets));
}

GameWorldRenderSession::TicketSheets vermilionSheet()
{
    return { { "vermilion", prylworld::testing::solidSheet(6) } };
}

TEST(GameWorldRenderSession, PreparesFerryTicketsOnlyWhenAsked)
{
    auto sheets = vermilionSheet();
    sheets.emplace("elsewhere", prylworld::testing::solidSheet(2));
    const auto without = ticketSession(false, sheets);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->ticketPlacements().empty());
    EXPECT_TRUE(without->ticketSheets().empty());

    const auto with = ticketSession(true, sheets);
    ASSERT_TRUE(with);
    ASSERT_EQ(with->ticketPlacements().size(), 1u);
    EXPECT_EQ(with->ticketPlacements().front().dock.id, "vermilion");
    EXPECT_EQ(with->ticketSheets(), sheets);
}

TEST(GameWorldRenderSession, DrawsFerryTicketsForTheSavedGameOfTheirScope)
{
    const auto& profile = GameProfile::fireRed();
    struct Case {
        const char* name;
        std::function<void(GameWorldRenderSession::RenderRequest&, FramePair&)> change;
        GameWorldRenderSession::TicketSheets sheets = vermilionSheet();
        bool drawn = false;
    };
    using Request = GameWorldRenderSession::RenderRequest;
    const Case cases[] = {
        { "the frame's scope", [](Request&, FramePair&) {}, vermilionSheet(), true },
        { "no scope", [](Request& request, FramePair&) { request.ferryTicketScope.reset(); } },
        { "another generation",
            [](Request& request, FramePair&) { request.ferryTicketScope->generation = 2; } },
        { "another cartridge",
            [](Request& request, FramePair&) {
                request.ferryTicketScope->romSHA1 = GameProfile::emerald().sha1;
            } },
        { "no character",
            [](Request& request, FramePair&) { request.ferryTicketScope->gameProfileID.clear(); } },
        { "another saved game",
            [](Request& request, FramePair&) { request.ferryTicketScope->lineage = "3a1200fe"; } },
        { "an unproven game", [](Request& request, FramePair&) { request.savedGameLineage.reset(); } },
        { "no sheet for the harbour", [](Request&, FramePair&) {}, {} },
        { "someone on the ticket now",
            [](Request&, FramePair& pair) {
                const auto record = pair.now.profile().world.objectEvents + 5 * 36u;
                pair.now.memory().put8(record, 0x01);
                pair.now.memory().put16(record + 16, 24 + 7);
                pair.now.memory().put16(record + 18, 32 + 7);
            } },
        { "another map",
            [](Request&, FramePair& pair) {
                for (auto* scene : { &pair.before, &pair.now })
                    scene->stand({ .mapGroup = 3, .mapNum = 4, .x = 20, .y = 30 });
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FramePair pair(profile, atVermilion);
        auto request = namedRequest(1.0, "3a1200ff");
        request.players.clear();
        request.ferryTicketScope = vermilionScope;
        c.change(request, pair);
        const auto picture = ticketSession(true, c.sheets)->render(pair.frame(2), request);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->ferryTickets.size(), c.drawn ? 1u : 0u);
        if (c.drawn && !picture->ferryTickets.empty())
            EXPECT_EQ(picture->ferryTickets.front().dock.id, "vermilion");
    }
}

TEST(GameWorldRenderSession, DrawsTheTicketFigureAndItsNameOnTheTicketsTile)
{
    const auto& profile = GameProfile::fireRed();
    FramePair pair(profile, atVermilion);
    auto request = namedRequest(1.0, "3a1200ff");
    request.players.clear();
    const auto plain = ticketSession(true, vermilionSheet())->render(pair.frame(2), request);
    request.ferryTicketScope = vermilionScope;
    const auto withTicket = ticketSession(true, vermilionSheet())->render(pair.frame(2), request);
    ASSERT_TRUE(plain && withTicket);

    // The ticket's tile (24, 32) is grid tile (31, 39) in picture pixels.
    const auto tileLeft = 31 * 16 + withTicket->snapshot.originX();
    const auto tileTop = 39 * 16 + withTicket->snapshot.originY();
    std::int64_t left = 240, right = -1, bottom = -1;
    for (std::int64_t y = 0; y < 160; ++y)
        for (std::int64_t x = 0; x < 240; ++x)
            if (prylworld::testing::pixelAt(plain->overlay, x, y)
                != prylworld::testing::pixelAt(withTicket->overlay, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing was drawn for the ticket";
    // An odd-width name tag leans one pixel to a side.
    EXPECT_NEAR(static_cast<double>(left + right + 1), static_cast<double>(2 * (tileLeft + 8)), 1.0)
        << "the figure and its name stand centred on the tile";
    EXPECT_EQ(bottom, tileTop + 15) << "the figure stands on the tile";
    EXPECT_NE(prylworld::testing::pixelAt(withTicket->overlay, tileLeft + 8, tileTop + 8) >> 24, 0u);
}

TEST(GameWorldRenderSession, ReadsReduxsCameraOrigin)
{
    struct Case {
        std::uint8_t b0;
        std::uint8_t b1;
        std::uint8_t b2;
        std::uint8_t b3;
        std::int16_t totalX;
        std::int16_t totalY;
        prylworld::PicturePoint origin;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, 0, 0, { -160, -8 - 320 } },
        { 0x10, 0, 3, 0, 0, 0, { -152, -8 - 320 } },
        { 0, 0x02, 0, 1, 5, -3, { -165, -8 - (320 - 3 - 6) } },
        { 0xF8, 0, 0, 0, 0, 0, { -152, -8 - 320 } },
    };
    const auto& redux = GameProfile::redux();
    const auto session = renderSession(redux);
    for (const auto& c : cases) {
        WorldScene scene(redux, { .x = 10, .y = 20 });
        scene.memory().putBytes(0x03000E90, std::array<std::uint8_t, 4> { c.b0, c.b1, c.b2, c.b3 });
        scene.memory().put16(0x03000E98, static_cast<std::uint16_t>(c.totalX));
        scene.memory().put16(0x03000E9A, static_cast<std::uint16_t>(c.totalY));
        EXPECT_EQ(session->reduxNativeOrigin(scene.memory().snapshot()), c.origin) << int { c.b0 };
        scene.memory().put32(0x03005008, 0x08000000);
        EXPECT_EQ(session->reduxNativeOrigin(scene.memory().snapshot()), std::nullopt);
    }
    WorldScene fireRed(GameProfile::fireRed(), { .x = 10, .y = 20 });
    EXPECT_EQ(
        renderSession(GameProfile::fireRed())->reduxNativeOrigin(fireRed.memory().snapshot()), std::nullopt);
}

// A steady extended view of 16 pixels on each side, faded in, with its occlusion map.
prylcore::ExtendedViewFrame steadyView()
{
    const prylcore::ExtendedViewSides sides(16, 16, 16, 16);
    const auto pixels = static_cast<std::size_t>(sides.canvasWidth() * sides.canvasHeight());
    return prylcore::ExtendedViewFrame(sides, prylcore::ExtendedViewFrame::Status::ok, 0,
        prylcore::ExtendedViewFrame::fadeFrames, std::vector<std::uint8_t>(pixels * 4),
        std::vector<std::uint8_t>(pixels, 0));
}

// A Redux scene drawn once into the extended canvas, then its game leaving frames unfinished.
struct LaggingGame {
    explicit LaggingGame(const GameProfile& profile = GameProfile::redux())
        : pair(profile)
        , session(renderSession(profile))
    {
    }

    GameWorldRenderSession::RenderRequest request(double at) const
    {
        auto request = namedRequest(at, "3a1200ff");
        request.extendedCanvas = true;
        return request;
    }

    std::optional<prylfeatures::WorldPictureOverlay> draw(std::uint64_t sequence, double at)
    {
        return session->render(pair.frame(sequence, true, steadyView()), request(at));
    }

    // The game's loop has not finished the presented frame.
    void lag(bool lagging = true)
    {
        pair.now.memory().put16(pair.now.profile().main.intrCheck(), lagging ? 1 : 0);
    }

    FramePair pair;
    std::shared_ptr<GameWorldRenderSession> session;
};

TEST(GameWorldRenderSession, KeepsReduxsPictureThroughTwoLagFrames)
{
    LaggingGame game;
    const auto drawn = game.draw(2, 1.0);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(remoteAnchors(*drawn), 1u);
    game.lag();
    for (const std::uint64_t sequence : { 3, 4 }) {
        SCOPED_TRACE(sequence);
        const auto redrawn = game.draw(sequence, 1.0 + 0.01 * static_cast<double>(sequence - 2));
        ASSERT_TRUE(redrawn);
        EXPECT_TRUE(redrawn->presentationOnly);
        EXPECT_EQ(redrawn->identity,
            (prylfeatures::WorldCaptureIdentity { 1, sequence, static_cast<std::uint32_t>(sequence) }));
        EXPECT_TRUE(redrawn->overlay.chatAnchors.empty());
        EXPECT_TRUE(redrawn->ferryTickets.empty());
        EXPECT_EQ(redrawn->overlay.rgba, drawn->overlay.rgba) << "the same scene stands still";
        EXPECT_EQ(redrawn->snapshot.originX(), drawn->snapshot.originX());
    }
    // A redraw does not renew the picture: a third lag frame shows nothing.
    EXPECT_FALSE(game.draw(5, 1.03));
    game.lag(false);
    EXPECT_TRUE(game.draw(6, 1.04));
}

TEST(GameWorldRenderSession, RedrawsALagFrameOnlyWhileEverythingStillHolds)
{
    using Request = GameWorldRenderSession::RenderRequest;
    struct Case {
        const char* name;
        std::function<void(LaggingGame&, Request&)> change;
        std::uint64_t sequence = 3;
        bool drawn = false;
    };
    const Case cases[] = {
        { "nothing changed", [](LaggingGame&, Request&) {}, 3, true },
        { "two frames later", [](LaggingGame&, Request&) {}, 4, true },
        { "three frames later", [](LaggingGame&, Request&) {}, 5 },
        { "0.06 seconds later", [](LaggingGame&, Request& request) { request.at = 1.06; } },
        { "time ran back", [](LaggingGame&, Request& request) { request.at = 0.99; } },
        { "without the extended canvas",
            [](LaggingGame&, Request& request) { request.extendedCanvas = false; } },
        { "a player joined",
            [](LaggingGame&, Request& request) {
                request.players.push_back(
                    prylworld::testing::player("p2", prylworld::testing::presenceAt(18, 26), "BEA"));
            } },
        { "another name", [](LaggingGame&, Request& request) { request.localCharacterName = "BLUE"; } },
        { "another presentation", [](LaggingGame&, Request& request) { request.renderScope = 1; } },
        { "the camera moved 8 pixels",
            [](LaggingGame& game, Request&) { game.pair.before.memory().put8(0x03000E90, 8); }, 3, true },
        { "the camera moved 9 pixels",
            [](LaggingGame& game, Request&) { game.pair.before.memory().put8(0x03000E90, 9); } },
        { "a message box opened",
            [](LaggingGame& game, Request&) {
                game.pair.now.memory().put8(game.pair.now.profile().world.fieldMessageBox, 1);
            } },
        { "the field locked",
            [](LaggingGame& game, Request&) {
                game.pair.now.memory().put8(game.pair.now.profile().idle.lockFieldControls, 1);
            } },
        { "another trainer",
            [](LaggingGame& game, Request&) {
                game.pair.now.memory().put8(
                    game.pair.now.saveBlock2() + game.pair.now.profile().saveBlocks.trainerId, 0);
            } },
        { "the game ran ahead", [](LaggingGame& game, Request&) { game.pair.setGameFrames(100, 104); } },
        { "only the previous frame unfinished",
            [](LaggingGame& game, Request&) {
                game.lag(false);
                game.pair.before.memory().put16(game.pair.before.profile().main.intrCheck(), 1);
            },
            3, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaggingGame game;
        ASSERT_TRUE(game.draw(2, 1.0));
        game.lag();
        auto request = game.request(1.02);
        c.change(game, request);
        const auto redrawn = game.session->render(game.pair.frame(c.sequence, true, steadyView()), request);
        EXPECT_EQ(redrawn.has_value(), c.drawn);
        if (redrawn)
            EXPECT_TRUE(redrawn->presentationOnly);
    }
}

TEST(GameWorldRenderSession, KeepsNoLagPictureForOtherGames)
{
    LaggingGame game(GameProfile::fireRed());
    ASSERT_TRUE(game.draw(2, 1.0));
    game.lag();
    EXPECT_FALSE(game.draw(3, 1.01));
}

TEST(GameWorldRenderSession, ForgetsTheLagPictureWhenAFrameEndsOtherwise)
{
    LaggingGame game;
    ASSERT_TRUE(game.draw(2, 1.0));
    // A repeated frame is refused and takes the picture with it.
    EXPECT_FALSE(game.draw(2, 1.01));
    game.lag();
    EXPECT_FALSE(game.draw(3, 1.02));

    LaggingGame closed;
    ASSERT_TRUE(closed.draw(2, 1.0));
    closed.session->invalidate();
    closed.lag();
    EXPECT_FALSE(closed.draw(3, 1.01));
}

} // namespace
