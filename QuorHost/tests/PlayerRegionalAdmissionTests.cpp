/*
 * Checks when a game needs a regional policy and how it is held until it has one. The first tests
 * question RegionalAdmission and GeographyNotices alone, with callbacks, memory and time written
 * by hand. The later ones run a whole player against the fixture's service, with two HTTP clients
 * that can hold back replies: one for saves, one for manifests. Time is a plain number there, so a
 * retry comes due only when a test moves it. The region's cartridge is exchanged for as long as
 * such a test lasts.
 */
#include "QuorHost/ferry/RegionalAdmission.hpp"
#include "QuorHost/tests/PlayerSaveHubFixture.hpp"
#include "tests/service/tests/HeldRepliesHTTPClient.hpp"

#include "PrylCore/GBAMemoryRegion.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

#include <algorithm>

namespace quorhost::testing {

namespace {

using prylservices::ServiceGameProfile;
using prylservices::ServiceGameRegion;

constexpr const char* pending = "Server synchronization pending · reconnecting…";

RegionalAdmission admissionOf(ServiceGameProfile profile, bool admitted)
{
    RegionalAdmissionHost host;
    host.character = [profile] { return std::optional(RegionalCharacter { profile, "authority-1" }); };
    host.tradeAdmission = [admitted] {
        return admitted ? std::optional(prylsavecoordinator::ReconciledSaveSession {}) : std::nullopt;
    };
    return RegionalAdmission(std::move(host));
}

struct PolicyCase {
    const char* name;
    ServiceGameRegion region;
    bool liquidCrystal;
    std::int64_t regionRevision;
    ServiceGameProfile::State state;
    bool admitted;
    bool required;
};

} // namespace

TEST(RegionalAdmissionTest, ARetailRegionFromRevisionTwoAndTheLiquidCrystalJohtoGameOnceSavedNeedAPolicy)
{
    using State = ServiceGameProfile::State;
    // A retail region needs a policy from revision 2, even while its save is initializing, and the
    // hack region needs none even at 9. Liquid Crystal needs one at revision 1 as soon as it is
    // initialized, travelling or admitted. Still initializing without an admission it needs none,
    // but revision 2 then brings it under the first rule.
    const PolicyCase cases[] = {
        { "kanto at revision 1", ServiceGameRegion::kanto, false, 1, State::initialized, true, false },
        { "kanto at revision 2", ServiceGameRegion::kanto, false, 2, State::initializing, false, true },
        { "hoenn at revision 3", ServiceGameRegion::hoenn, false, 3, State::initialized, false, true },
        { "a hack region at any revision", ServiceGameRegion::kantoRadical, false, 9, State::initialized,
            true, false },
        { "Liquid Crystal initialized", ServiceGameRegion::johto, true, 1, State::initialized, false, true },
        { "Liquid Crystal travelling", ServiceGameRegion::johto, true, 1, State::travelPending, false, true },
        { "Liquid Crystal admitted", ServiceGameRegion::johto, true, 1, State::initializing, true, true },
        { "Liquid Crystal still new", ServiceGameRegion::johto, true, 1, State::initializing, false, false },
        { "Liquid Crystal new at revision 2", ServiceGameRegion::johto, true, 2, State::initializing, false,
            true },
    };
    for (const PolicyCase& policy : cases) {
        ServiceGameProfile profile;
        profile.id = "profile-1";
        profile.region = policy.region;
        profile.rom = policy.liquidCrystal ? prylruntime::GameSaveProfile::liquidCrystal().romSHA1()
                                           : prylruntime::GameSaveProfile::fireRed10().romSHA1();
        profile.regionRevision = policy.regionRevision;
        profile.state = policy.state;
        const RegionalAdmission admission = admissionOf(profile, policy.admitted);
        EXPECT_EQ(admission.requiresRegionalPolicy(), policy.required) << policy.name;
        EXPECT_EQ(admission.requiresLiquidCrystalGeography(), policy.liquidCrystal) << policy.name;
    }
}

TEST(RegionalAdmissionTest, TheHoldingsAreReadOnlyThroughAStoragePointerInsideItsWindow)
{
    constexpr std::uint32_t pointerAddress = 0x03005010;
    constexpr std::uint32_t window = 0x02029314;
    const auto memoryWith = [](std::uint32_t pointer) {
        using prylcore::GBAMemoryRegion;
        std::vector<std::uint8_t> iwram(prylcore::maximumByteCount(GBAMemoryRegion::iwram));
        // Writes the pointer in little-endian order: 0x02029314 becomes the bytes 14, 93, 02, 02
        // at offset 0x5010 of IWRAM. All other memory stays zero.
        for (std::uint32_t byte = 0; byte < 4; ++byte)
            iwram[pointerAddress - prylcore::baseAddress(GBAMemoryRegion::iwram) + byte]
                = static_cast<std::uint8_t>(pointer >> (8 * byte));
        return prylcore::MemorySnapshot(
            std::vector<std::uint8_t>(prylcore::maximumByteCount(GBAMemoryRegion::ewram)), std::move(iwram),
            nullptr, {});
    };
    const std::string fireRed = prylruntime::GameSaveProfile::fireRed10().romSHA1();
    // Pointers at 0x02029314 and at 0x02029390, 124 bytes on, are accepted. Four bytes below the
    // start and 128 bytes above it are outside the window. An offset of 2 is inside yet refused,
    // as it is not a multiple of 4.
    const struct {
        std::uint32_t pointer;
        bool read;
    } cases[] = { { window, true }, { window + 124, true }, { window - 4, false }, { window + 128, false },
        { window + 2, false } };
    for (const auto& pointer : cases)
        EXPECT_EQ(
            RegionalAdmission::regionalInventoryFingerprint(memoryWith(pointer.pointer), fireRed).has_value(),
            pointer.read)
            << std::hex << pointer.pointer;
    // Emerald keeps its pointer elsewhere, so FireRed's layout reads nothing there.
    EXPECT_FALSE(RegionalAdmission::regionalInventoryFingerprint(
        memoryWith(window), prylruntime::GameSaveProfile::emerald().romSHA1()));
}

// The Liquid Crystal geography notices over a game whose status the test writes.
class GeographyNoticesTest : public ::testing::Test {
protected:
    using Status = GeographyNotices::Status;

    GeographyNoticesTest()
    {
        status.generation = 4;
        status.phase = Status::Phase::active;
    }

    // One frame at `at` with an eligible sample of generation 4; waits for the poll it starts.
    void frame(double at, bool eligible = true)
    {
        // A failed ASSERT leaves this helper only, and the test goes on with its next line.
        // Waiting here means that a check after frame() sees a finished poll.
        notices.observe(4, eligible, at);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !notices.polling(); }, deadline));
    }
    std::string shown() const { return notices.notice().value_or(""); }

    Status status;
    int polls = 0;
    std::uint64_t lifecycle = 1;
    // Runs while a poll reads the status.
    std::function<void()> whilePolling = [] {};
    // Declared last, so the status, the counters and the hook exist before the callbacks can use
    // them and outlive the notices.
    GeographyNotices notices { [this]() -> QCoro::Task<Status> {
                                  ++polls;
                                  whilePolling();
                                  co_return status;
                              },
        [this] { return lifecycle; }, {} };
};

TEST_F(GeographyNoticesTest, ABlockedWarpShowsForEightSecondsAndOneArrivingMeanwhileIsOnlyCounted)
{
    // The notice shown at 100 runs until 108. The lookup counted at 103 neither replaces nor
    // prolongs it, 107.9 is still inside, and at 109 the count of 2 is no longer news.
    status.blockedLookups = 1;
    frame(100);
    EXPECT_EQ(shown(), GeographyNotices::blockedText);
    status.blockedLookups = 2;
    frame(103);
    frame(107.9);
    EXPECT_EQ(shown(), GeographyNotices::blockedText);
    frame(108, false);
    EXPECT_EQ(shown(), "") << "the next frame after 8 seconds clears it";
    frame(109);
    EXPECT_EQ(shown(), "") << "the second lookup was counted while the first showed";
}

TEST_F(GeographyNoticesTest, AFullBagReplacesTheNoticeAtOnceAndTheSilentTransitionOnlyCounts)
{
    status.blockedLookups = 1;
    frame(100);
    // The bag's notice takes over at 102 without waiting for 108 and gets its own 8 seconds, so it
    // is gone at 110.
    status.silverWingBagFull = 1;
    frame(102);
    EXPECT_EQ(shown(), GeographyNotices::bagFullText);
    frame(110);
    EXPECT_EQ(shown(), "");
    status.blockedLookups = 2;
    // With this transition the second lookup is counted without text, so ending the transition
    // does not bring it up late.
    status.transition = GeographyNotices::silentTransition;
    frame(111);
    EXPECT_EQ(shown(), "");
    status.transition = 0;
    frame(112);
    EXPECT_EQ(shown(), "") << "the silent lookup was counted";
}

TEST_F(GeographyNoticesTest, PollsAtMostOnceASecondOnlyWhileEligibleAndOnlyTheCurrentGame)
{
    frame(100);
    frame(100.5);
    // 100.5 comes too soon after 100 and this frame at 101 is not eligible, so one poll has run;
    // an eligible frame at 101 then makes the second.
    frame(101, false);
    EXPECT_EQ(polls, 1);
    status.blockedLookups = 1;
    status.generation = 5;
    frame(101);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(shown(), "") << "a status of another load is dropped";
    status.generation = 4;
    whilePolling = [&] { ++lifecycle; };
    frame(102);
    EXPECT_EQ(shown(), "") << "a status read across a change of the game's life cycle is dropped";
    whilePolling = [] {};
    // The count is still 1 as in the two dropped polls. It shows now, because a dropped status
    // does not mark its lookups as counted.
    frame(103);
    EXPECT_EQ(shown(), GeographyNotices::blockedText);
}

TEST_F(GeographyNoticesTest, ANewLoadCountsAfresh)
{
    status.blockedLookups = 3;
    frame(100);
    frame(108, false);
    // The count stays at 3, which generation 4 has already shown. It shows again because the new
    // generation starts from nothing. The sample goes to observe() directly, as frame() reports
    // generation 4.
    status.generation = 9;
    notices.observe(9, true, 109);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !notices.polling(); }, deadline));
    EXPECT_EQ(shown(), GeographyNotices::blockedText);
}

// The test cartridge plays as the Kanto region's game, for as long as it lives; the region gets its own
// cartridge back afterwards.
class TestCartridgeAsKantoGame {
public:
    TestCartridgeAsKantoGame()
    {
        // The member original is initialized before this body runs, so it holds Kanto's own hash
        // from before the exchange.
        ServiceGameRegion::standIn(ServiceGameRegion::kanto, testprofile::romSHA1());
    }
    ~TestCartridgeAsKantoGame() { ServiceGameRegion::standIn(ServiceGameRegion::kanto, original); }

private:
    std::string original = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
};

// A Kanto character at region revision 2, whose game, the test cartridge standing in for Kanto's, must play
// under a regional policy. The service still holds the character at region revision 1, so it refuses every
// manifest and every preparation fails.
class PlayerRegionalAdmissionTest : public PlayerSaveHubTest {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        // Revision 2 is what puts a retail region under a policy. Character, clock and clients are
        // set before a test calls makePlayer.
        character.regionRevision = 2;
        uptime = [this] { return now; };
        serviceHTTP = saves;
        regionalHTTP = [this] { return manifests; };
    }

    // How many regional manifests the service was asked for.
    std::size_t manifestRequests() const
    {
        return static_cast<std::size_t>(std::ranges::count_if(fake.requests(),
            [](const auto& request) { return request.path.ends_with("/v2/regional-manifest"); }));
    }

    const RegionalAdmission& admission() const
    {
        return dynamic_cast<const RegionalAdmission&>(player->ferry());
    }

    // Opens the game as the app opens a region's saved game: once the hub has reconciled the save, the
    // continue plays the game from its title screen, and it has shown a frame when its regional policy is
    // prepared. The test cartridge has no such continue: the service's answer to the save session's begin,
    // the reconciliation's last request, waits while the game runs until it has shown a frame and stands
    // still again. The opening goes on to the policy's preparation.
    QCoro::Task<bool> openAfterItsFirstFrame()
    {
        // Parsing with exceptions off turns an unreadable or empty body into a value that is no
        // object, so such requests pass freely.
        saves->hold([](const prylnetwork::HTTPRequest& request) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            return body.is_object() && body.value("action", "") == "begin";
        });
        // The task starts at once and stops at the held reply, which leaves the session loaded but
        // not running.
        QCoro::Task<bool> opening = player->open(cartridge(), title());
        auto& session = player->session();
        const auto shownAFrame
            = [&] { return testsupport::runTask(session.cartridgeIdentity()).lastFrameSequence.has_value(); };
        EXPECT_TRUE(testsupport::waitUntil([&] { return saves->answered() > 0; }, deadline))
            << "the hub began no save session";
        EXPECT_FALSE(shownAFrame()) << "the game ran before its start was prepared";
        testsupport::runTask(session.resume());
        EXPECT_TRUE(testsupport::waitUntil(shownAFrame, deadline)) << "the game showed no frame";
        // Paused again before the reply is let go, so the opening continues with a game that has a
        // frame and stands still. The task returned may still be unfinished, and the caller has to
        // run it to its end.
        testsupport::runTask(session.pause());
        saves->release();
        return opening;
    }

    TestCartridgeAsKantoGame kantoGame;
    double now = 1000;
    std::shared_ptr<fakeservice::HeldRepliesHTTPClient> saves
        = std::make_shared<fakeservice::HeldRepliesHTTPClient>(http);
    std::shared_ptr<fakeservice::HeldRepliesHTTPClient> manifests
        = std::make_shared<fakeservice::HeldRepliesHTTPClient>(http);
};

TEST_F(PlayerRegionalAdmissionTest, TheGameStaysHeldWithoutItsPolicyAndThePreparationIsRetriedThreeSecondsOn)
{
    storeOnDevice(gameSave(5));
    makePlayer();
    ASSERT_TRUE(admission().requiresRegionalPolicy());
    ASSERT_TRUE(testsupport::runTask(openAfterItsFirstFrame()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player->tick();
            return admission().regionalRetryAfter() > 0 && player->saveStatus().toStdString() == pending;
        },
        deadline))
        << "status: " << player->saveStatus().toStdString();
    ASSERT_TRUE(hub().admission()) << "the hub admitted the save; only the regional policy is missing";
    EXPECT_EQ(manifestRequests(), 1u);
    // The clock has not moved from 1000, so the retry time is exactly 1000 plus the delay, and it
    // cannot come due however long the test takes.
    EXPECT_EQ(admission().regionalRetryAfter(), now + RegionalAdmission::retryDelay);
    EXPECT_FALSE(admission().policyCurrent());
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->acceptsInput());
    EXPECT_FALSE(admission().regionalRetryDue()) << "no retry before its time";

    // At 1010 the retry is due. It fails like the first, and its next time counts from 1010, which
    // is how the wait below recognizes that a second preparation has ended.
    now += 10;
    EXPECT_TRUE(admission().regionalRetryDue());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player->tick();
            return admission().regionalRetryAfter() == now + RegionalAdmission::retryDelay;
        },
        deadline))
        << "the trade monitor's synchronisation retry prepares the policy again";
    EXPECT_EQ(manifestRequests(), 2u);
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->acceptsInput());
    EXPECT_EQ(player->saveStatus().toStdString(), pending);
}

TEST_F(PlayerRegionalAdmissionTest, NoPrivateEditBeginsWhileTheRegionalPolicyIsBeingPrepared)
{
    // The manifest's answer is held back: the preparation waits for it, holding the game.
    manifests->hold([](const prylnetwork::HTTPRequest&) { return true; });
    storeOnDevice(gameSave(5));
    makePlayer();
    // Kept in an optional so the opening can stay unfinished while the test looks at it, and be
    // moved out once the manifest is released.
    std::optional<QCoro::Task<bool>> opening(openAfterItsFirstFrame());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player->tick();
            return manifests->answered() > 0;
        },
        deadline))
        << "no manifest was asked for; status: " << player->saveStatus().toStdString();
    EXPECT_TRUE(admission().hasRegionalTask());
    EXPECT_THROW(player->openAdminNativeScope(), prylruntime::EmulatorError);

    manifests->release();
    EXPECT_TRUE(testsupport::runTask(std::move(*opening)));
    // The retry time shows that the preparation has ended without a policy. From then on the
    // request that threw before succeeds, and the scope it opens is closed again right away.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            player->tick();
            return admission().regionalRetryAfter() > 0;
        },
        deadline));
    EXPECT_FALSE(admission().hasRegionalTask());
    EXPECT_NO_THROW(player->closeAdminNativeScope(player->openAdminNativeScope()));
}

} // namespace quorhost::testing
