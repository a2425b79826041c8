/*
 * Feeds hand-made frames to ReadingMemoryDecisions and checks which lines it passes to the speak
 * callback, in what order and whether they interrupt. Frames enter by two ways: receive, which
 * also takes a cadence, and automaticTick, which releases speech held back while something else
 * was being said. The fixture keeps one decisions object for a whole test, so each step builds on
 * the areas, menus and held items left by the steps before. Tests flip the speaking flag between
 * calls to play the part of a busy or silent voice.
 */
#include "PrylReading/ReadingMemoryDecisions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace prylreading;
using testing::ElementsAre;
using Said = std::pair<std::string, bool>; // the line and whether it interrupts

// Frames of this cadence open, move and close menus. Those of the periodic one below still speak
// pages but leave the menu state as it was.
constexpr auto hook = MemoryReadingCadence::frameHook;
constexpr auto periodic = MemoryReadingCadence::periodicFallback;

// Both items belong to the menu "bag", so going from one to the other is a move inside an open
// menu and not a new opening.
const MenuSelection bagItem { "bag", "item-1", "Potion" };
const MenuSelection bagOtherItem { "bag", "item-2", "Antidote" };

class ReadingMemoryDecisionsTest : public testing::Test {
protected:
    MemoryReadingFrame frame(std::optional<MenuSelection> menu = std::nullopt,
        std::optional<DialoguePage> page = std::nullopt, std::optional<MapArea> area = std::nullopt)
    {
        // The number goes up before it is used, so the first frame of a test is 1 and no two
        // frames of a test share one.
        MemoryReadingFrame made(1, ++sequence, ReadingRunState::running, CartridgeIndexState::ready, false);
        made.menu = std::move(menu);
        made.page = std::move(page);
        made.area = std::move(area);
        return made;
    }
    static DialoguePage page(std::string text, bool isBattle = false, std::optional<int> level = std::nullopt)
    {
        return DialoguePage(std::move(text), std::nullopt, std::nullopt, isBattle, level);
    }
    void receive(const MemoryReadingFrame& frame, MemoryReadingCadence cadence)
    {
        decisions.receive(frame, cadence, isSpeaking, speak);
    }
    void tick(const MemoryReadingFrame& frame) { decisions.automaticTick(frame, isSpeaking, speak); }
    void tickInArea(int section, std::string name, bool isBattle = false)
    {
        auto inArea = frame(std::nullopt, std::nullopt, MapArea { section, std::move(name) });
        inArea.isBattle = isBattle;
        tick(inArea);
    }

    ReadingMemoryDecisions decisions;
    std::uint64_t sequence = 0;
    bool speaking = false;
    int speakingQuestions = 0;
    std::vector<Said> said;
    // Counts the questions as well as answering them, so a test can tell whether a decision
    // depended on speech being busy.
    ReadingMemoryDecisions::IsSpeaking isSpeaking = [this] {
        ++speakingQuestions;
        return speaking;
    };
    ReadingMemoryDecisions::Speak speak = [this](const std::vector<std::string>& lines, bool interrupt) {
        // A failed fatal assertion returns from this lambda, so front() is not reached on an empty
        // list. That works because the lambda returns void.
        ASSERT_EQ(lines.size(), 1u);
        said.emplace_back(lines.front(), interrupt);
    };
};

TEST_F(ReadingMemoryDecisionsTest, ABattlePageThatIntroducesABattlerEndsWithItsLevel)
{
    struct Case {
        bool isBattle;
        std::optional<int> level;
        std::string line;
    };
    // The level is added only when the page has one and is a battle page, so the third case stays
    // without it. One decisions object serves all the cases, and the same page text is spoken
    // again each time.
    for (const auto& [isBattle, level, line] : {
             Case { true, 5, "Wild Pidgey appeared! Level 5." },
             Case { true, std::nullopt, "Wild Pidgey appeared!" },
             Case { false, 5, "Wild Pidgey appeared!" },
         }) {
        said.clear();
        receive(frame(std::nullopt, page("Wild Pidgey appeared!", isBattle, level)), periodic);
        EXPECT_THAT(said, ElementsAre(Said { line, true }));
    }
    EXPECT_EQ(decisions.lastMemoryMessage()->text, "Wild Pidgey appeared!");
}

TEST_F(ReadingMemoryDecisionsTest, AMenuMovesInterruptAndARepeatedSelectionIsSpokenOnce)
{
    receive(frame(bagItem), hook);
    receive(frame(bagItem), hook);
    // A single frame brings both a page and a moved selection: the page is spoken first, then the
    // item, and both interrupt.
    receive(frame(bagOtherItem, page("Hello!")), hook);
    EXPECT_THAT(
        said, ElementsAre(Said { "Potion", true }, Said { "Hello!", true }, Said { "Antidote", true }));
    // Only an opening menu asks whether speech is busy.
    EXPECT_EQ(speakingQuestions, 1);
}

TEST_F(ReadingMemoryDecisionsTest, AMenuOpeningWhileSpeakingWaitsForASilentTick)
{
    speaking = true;
    // The page interrupts although speech is busy, while the item of the opening menu is held as
    // pending.
    receive(frame(bagItem, page("Hello!")), hook);
    EXPECT_THAT(said, ElementsAre(Said { "Hello!", true }));
    EXPECT_EQ(
        decisions.pendingMenuSpeech(), (ReadingMemoryDecisions::PendingMenuSpeech { "item-1", "Potion" }));
    tick(frame(bagItem));
    EXPECT_EQ(said.size(), 1u);

    speaking = false;
    // The first silent tick speaks the held item without interrupting and uses it up, so the
    // second tick adds nothing.
    tick(frame(bagItem));
    tick(frame(bagItem));
    EXPECT_THAT(said, ElementsAre(Said { "Hello!", true }, Said { "Potion", false }));
}

TEST_F(ReadingMemoryDecisionsTest, AMenuThatClosesDropsItsHeldItem)
{
    speaking = true;
    receive(frame(bagItem), hook);
    // A hook frame without a menu means the menu has closed, which clears the remembered selection
    // and the held item together.
    receive(frame(), hook);
    EXPECT_EQ(decisions.lastMenuState(), std::nullopt);
    speaking = false;
    tick(frame());
    EXPECT_TRUE(said.empty());
}

TEST_F(ReadingMemoryDecisionsTest, PeriodicFramesSpeakPagesButLeaveTheMenuAlone)
{
    speaking = true;
    receive(frame(bagItem), hook);
    // This frame has no menu either, but with the periodic cadence that does not count as closing:
    // the selection and the held item both stay.
    receive(frame(std::nullopt, page("Hi.")), periodic);
    EXPECT_EQ(decisions.lastMenuState(), bagItem);
    ASSERT_TRUE(decisions.pendingMenuSpeech());
    EXPECT_THAT(said, ElementsAre(Said { "Hi.", true }));
}

TEST_F(ReadingMemoryDecisionsTest, AreaNamesWaitForSilenceAndTheLaterNameWins)
{
    // The first area seen is held until speech is silent.
    speaking = true;
    tickInArea(3, "Pallet Town");
    EXPECT_TRUE(said.empty());
    speaking = false;
    tickInArea(3, "Pallet Town");
    EXPECT_THAT(said, ElementsAre(Said { "Pallet Town", false }));

    speaking = true;
    // Route 1 is held while speech is busy and then replaced by Viridian City, so the next silent
    // tick says only the later name. Route 2 arrives in silence and is spoken on its own tick.
    tickInArea(4, "Route 1");
    tickInArea(5, "Viridian City");
    speaking = false;
    tickInArea(5, "Viridian City");
    tickInArea(6, "Route 2");
    EXPECT_THAT(said,
        ElementsAre(
            Said { "Pallet Town", false }, Said { "Viridian City", false }, Said { "Route 2", false }));
}

TEST_F(ReadingMemoryDecisionsTest, BattlesAreIgnoredAndCompareWithTheAreaBeforeThem)
{
    tickInArea(3, "Pallet Town");
    // The battle frame does not become the area to compare with. Coming back to section 3 is
    // therefore no change, while the first frame after the battle in section 4 is one.
    tickInArea(4, "Route 1", true);
    tickInArea(3, "Pallet Town");
    EXPECT_THAT(said, ElementsAre(Said { "Pallet Town", false }));
    tickInArea(4, "Route 1", true);
    tickInArea(4, "Route 1");
    EXPECT_THAT(said, ElementsAre(Said { "Pallet Town", false }, Said { "Route 1", false }));
}

TEST_F(ReadingMemoryDecisionsTest, HeldAreaGoesBeforeHeldMenuOneATick)
{
    // Speaking the first area here leaves Route 1 as the only area still to be announced.
    tickInArea(3, "Pallet Town");
    speaking = true;
    receive(frame(bagItem), hook);
    tickInArea(4, "Route 1");
    speaking = false;
    // Each silent tick releases one held item, the area first and the menu item on the next. These
    // ticks carry no menu, yet the held Potion survives them.
    tickInArea(4, "Route 1");
    EXPECT_THAT(said, ElementsAre(Said { "Pallet Town", false }, Said { "Route 1", false }));
    tickInArea(4, "Route 1");
    EXPECT_THAT(said,
        ElementsAre(Said { "Pallet Town", false }, Said { "Route 1", false }, Said { "Potion", false }));
}

TEST_F(ReadingMemoryDecisionsTest, TheAreaAfterQuestLogPlaybackIsAnnounced)
{
    tickInArea(3, "Pallet Town");
    auto replay = frame(std::nullopt, std::nullopt, MapArea { 9, "Cerulean City" });
    // Playback hides its own area, even in silence, and makes the area remembered before it no
    // longer count.
    replay.isQuestLogPlayback = true;
    tick(replay);
    EXPECT_THAT(said, ElementsAre(Said { "Pallet Town", false }));
    // Back in the area the replay started from: it is announced all the same.
    tickInArea(3, "Pallet Town");
    EXPECT_THAT(said, ElementsAre(Said { "Pallet Town", false }, Said { "Pallet Town", false }));
}

} // namespace
