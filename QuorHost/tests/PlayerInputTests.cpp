/*
 * Feeds touch, keyboard and controller input to a PlayerModel and checks which merged key set it
 * submits, how many submissions that costs, and what a tick leaves alone while the menu is up.
 * Touch and keyboard changes go to the model by call, while the controller is the fixture's
 * gamepadKeys, which the model picks up when it ticks. Submission counts are compared with a
 * baseline read once the model has settled, so keys sent while the cartridge opens don't disturb
 * them.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using prylcore::GBAKeys;

class PlayerInputTest : public PlayerFixture {
protected:
    // Lets the submissions of a change finish, ticking as the display would.
    bool settlesOn(PlayerModel& player, GBAKeys expected)
    {
        // The tick comes first because controller changes are only noticed there. Matching keys
        // alone are not enough: a submission still in flight could change the count that the
        // caller reads next.
        return testsupport::waitUntil([&] {
            player.tick();
            return !player.keySubmissionInFlight() && player.submittedKeys() == expected;
        });
    }

    // A chat state whose capabilities let the panel open.
    static prylservices::PresenceChatSnapshot openChat()
    {
        return { prylservices::PresenceContext { 1, std::string(40, 'c'), "me", 1 },
            prylservices::PresenceChatCapabilities { true, true, 280, 2 }, {}, std::nullopt, false };
    }
};

TEST_F(PlayerInputTest, TouchKeyboardAndControllerKeysMergeAndEachChangeIsSubmittedOnce)
{
    struct Step {
        const char* name;
        std::function<void(PlayerModel&)> change;
        GBAKeys merged;
        // What this step adds, not a running total; 0 means the merged set stays as it was or the
        // input is held back.
        std::uint64_t submissions;
    };
    // The steps build on each other, so their order matters. Touch A costs one submission; the
    // controller's A leaves the union at A and costs none, and neither does letting touch go,
    // since the controller still holds A. At the end, Start and up from touch are gone once the
    // panel closes, while the controller's down is still held, so down alone comes back.
    const std::vector<Step> steps {
        { "touch A", [](PlayerModel& player) { player.setTouchKeys(GBAKeys::a); }, GBAKeys::a, 1 },
        { "the controller holds A too", [this](PlayerModel&) { gamepadKeys = GBAKeys::a.rawValue; },
            GBAKeys::a, 0 },
        { "touch lets A go while the controller holds it",
            [](PlayerModel& player) { player.setTouchKeys({}); }, GBAKeys::a, 0 },
        { "the keyboard adds B", [](PlayerModel& player) { player.keyboardKey(Qt::Key_Z, true); },
            GBAKeys::a | GBAKeys::b, 1 },
        { "the keyboard presses the A already held",
            [](PlayerModel& player) { player.keyboardKey(Qt::Key_X, true); }, GBAKeys::a | GBAKeys::b, 0 },
        { "the controller lets go while the keyboard holds both", [this](PlayerModel&) { gamepadKeys = 0; },
            GBAKeys::a | GBAKeys::b, 0 },
        { "the keyboard lets A go", [](PlayerModel& player) { player.keyboardKey(Qt::Key_X, false); },
            GBAKeys::b, 1 },
        { "the keyboard lets B go", [](PlayerModel& player) { player.keyboardKey(Qt::Key_Z, false); },
            GBAKeys(), 1 },
        { "touch Start", [](PlayerModel& player) { player.setTouchKeys(GBAKeys::start); }, GBAKeys::start,
            1 },
        { "the keyboard adds B beside the touched Start",
            [](PlayerModel& player) { player.keyboardKey(Qt::Key_Z, true); }, GBAKeys::start | GBAKeys::b,
            1 },
        { "the keyboard lets B go; touch still holds Start",
            [](PlayerModel& player) { player.keyboardKey(Qt::Key_Z, false); }, GBAKeys::start, 1 },
        { "the chat panel opens", [](PlayerModel& player) { player.setChatExpanded(true); }, GBAKeys(), 1 },
        { "touch while the panel is open is dropped",
            [](PlayerModel& player) { player.setTouchKeys(GBAKeys::up); }, GBAKeys(), 0 },
        { "the controller while the panel is open sends nothing",
            [this](PlayerModel&) { gamepadKeys = GBAKeys::down.rawValue; }, GBAKeys(), 0 },
        { "the panel closes: only what is still held comes back",
            [](PlayerModel& player) { player.setChatExpanded(false); }, GBAKeys::down, 1 },
    };
    auto player = makePlayer();
    openTestCartridge(*player);
    // The panel needs these capabilities to open, and they must be in place before the baseline
    // count is taken.
    player->chat().receive(openChat());
    ASSERT_TRUE(settlesOn(*player, GBAKeys()));
    std::uint64_t expected = player->keySubmissionCount();
    for (const Step& step : steps) {
        step.change(*player);
        expected += step.submissions;
        ASSERT_TRUE(settlesOn(*player, step.merged)) << step.name;
        // A step that adds nothing can settle on its first tick, so extra ticks give a repeated
        // submission the chance to show in the count.
        for (int tick = 0; tick < 3; ++tick)
            player->tick();
        EXPECT_EQ(player->keySubmissionCount(), expected) << step.name;
    }
}

TEST_F(PlayerInputTest, ANewlyPressedAIsOfferedToTheFerryTicketAndAConsumedOneStaysOut)
{
    auto scripted = std::make_unique<ScriptedFerry>(log);
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // reference stays usable while its new owner lives.
    ScriptedFerry& harbour = *scripted;
    ferry = std::move(scripted);
    auto player = makePlayer();
    openTestCartridge(*player);
    ASSERT_TRUE(settlesOn(*player, GBAKeys()));
    const std::uint64_t start = player->keySubmissionCount();

    // submittedKeys still becomes A for a consumed press, so only the submission count shows that
    // nothing went to the game.
    harbour.consumesFerryTicketA = true;
    player->setTouchKeys(GBAKeys::a);
    ASSERT_TRUE(settlesOn(*player, GBAKeys::a));
    EXPECT_EQ(harbour.ferryTicketOffers, 1);
    EXPECT_EQ(player->keySubmissionCount(), start) << "a consumed press does not reach the game";

    player->setTouchKeys(GBAKeys::a | GBAKeys::b);
    ASSERT_TRUE(settlesOn(*player, GBAKeys::a | GBAKeys::b));
    EXPECT_EQ(harbour.ferryTicketOffers, 1) << "an A already held is not offered again";
    EXPECT_EQ(player->keySubmissionCount(), start + 1);

    harbour.consumesFerryTicketA = false;
    // Letting A go first makes the next A a new press, which is what raises the offers from 1 to
    // 2.
    player->setTouchKeys(GBAKeys::b);
    ASSERT_TRUE(settlesOn(*player, GBAKeys::b));
    player->setTouchKeys(GBAKeys::a | GBAKeys::b);
    ASSERT_TRUE(settlesOn(*player, GBAKeys::a | GBAKeys::b));
    EXPECT_EQ(harbour.ferryTicketOffers, 2);
    // One submission came from adding B; dropping to B and pressing A again must bring at least
    // two more, 1 + 2 = 3.
    EXPECT_GE(player->keySubmissionCount(), start + 3) << "an A nobody consumes reaches the game";
}

TEST_F(PlayerInputTest, WhileTheGateIsClosedTheTickSubmitsNothingAndShowsNoNewFrame)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // A frame has to exist before its sequence is read below.
    ASSERT_TRUE(tickUntilFrame(*player));
    testsupport::runTask(player->setMenuPresented(true));
    // Taken after the menu is up, so whatever presenting it submits is not counted against the
    // ticks.
    const std::uint64_t submissions = player->keySubmissionCount();
    const int observed = recorded->framesObservedByReadAloud;
    const auto sequence = player->frame()->sequence();
    // Stays set through the closed ticks; the same held A must be picked up once the menu goes.
    gamepadKeys = GBAKeys::a.rawValue;
    for (int tick = 0; tick < 5; ++tick)
        player->tick();
    EXPECT_EQ(player->keySubmissionCount(), submissions);
    EXPECT_EQ(recorded->framesObservedByReadAloud, observed);
    EXPECT_EQ(player->frame()->sequence(), sequence);

    testsupport::runTask(player->setMenuPresented(false));
    EXPECT_TRUE(settlesOn(*player, GBAKeys::a)) << "the first tick with the gate open reads the controller";
    EXPECT_TRUE(testsupport::waitUntil([&] {
        player->tick();
        return recorded->framesObservedByReadAloud > observed && recorded->framesObservedByPresence > 0;
    }));
}

TEST_F(PlayerInputTest, ASoundFailureIsReportedByTheTickOnlyWhileTheGameTakesInput)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // The error is in place before the menu opens, so the first tick could already report it. The
    // same error then has to appear after a single tick with the menu gone, which shows that the
    // earlier tick did not use it up.
    recorded->audioError = "the device went away";
    testsupport::runTask(player->setMenuPresented(true));
    player->tick();
    EXPECT_NE(player->message(), "Sound is unavailable. the device went away");

    testsupport::runTask(player->setMenuPresented(false));
    player->tick();
    EXPECT_EQ(player->message(), "Sound is unavailable. the device went away");
}

} // namespace
} // namespace quorhost::testing
