/*
 * Runs ScreenTextConfirmation against a host whose frame, memory decisions, corrector, speech,
 * clock and current job number are set by each test. A recognized screen goes in through confirm,
 * the automatic path, or readManually, the requested one, and what comes out is read from the
 * recorded speech. The fixture is itself the host, so a change to its fields is what the next job
 * sees. Both calls are run to their end before anything is checked. Cases that share a fixture
 * have to clear the last reading, or a screen could count as already read.
 */
#include "PrylReading/ScreenTextConfirmation.hpp"
#include "PrylReading/tests/RecordingSpeech.hpp"

#include "tests/support/RunTask.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using namespace prylreading;
using readingtests::RecordingSpeech;
using readingtests::Speech;
using testing::ElementsAre;
using testing::IsEmpty;

// The cartridge's texts as a table; `duringLookup` runs inside each lookup, as a new frame could.
class TableCorrector final : public CartridgeTextCorrecting {
public:
    QCoro::Task<std::optional<std::string>> bestMatch(std::string text) override
    {
        // Noted before the callback runs, so a lookup that makes its own job stale is still on
        // record.
        asked.push_back(text);
        if (duringLookup)
            duringLookup();
        // Matches the exact text only. A text missing from the table comes back empty, which
        // stands for a line the cartridge does not know.
        const auto found = texts.find(text);
        co_return found == texts.end() ? std::nullopt : std::optional(found->second);
    }
    QCoro::Task<> addLiveNames(std::vector<std::string> names) override
    {
        taught.push_back(std::move(names));
        co_return;
    }

    // Maps a text as it was recognized to the text the cartridge holds.
    std::map<std::string, std::string> texts;
    std::function<void()> duringLookup;
    std::vector<std::string> asked;
    std::vector<std::vector<std::string>> taught;
};

class ScreenTextConfirmationTest : public testing::Test, public ScreenTextHost {
protected:
    const std::optional<MemoryReadingFrame>& storedFrame() const override { return frame; }
    const ReadingMemoryDecisions& memoryDecisions() const override { return decisions; }
    std::shared_ptr<CartridgeTextCorrecting> corrector() const override { return cartridge; }
    ReadingSpeechOutput& speech() const override { return *speechOutput; }
    double now() const override { return clock; }
    // A job is current while its number equals currentID, so a test makes it stale by changing
    // that field. The second argument plays no part here.
    bool isCurrent(std::uint64_t id, bool) const override { return id == currentID; }

    void useIndex(CartridgeIndexState state, bool withCorrector)
    {
        frame->indexState = state;
        // Each call makes a new corrector, so table entries have to be filled in after it and
        // earlier lookups are forgotten.
        cartridge = withCorrector ? std::make_shared<TableCorrector>() : nullptr;
    }
    void confirm(const ScreenReading& reading)
    {
        // Starts the job with the number valid at this moment, so it begins as current.
        testsupport::runTask(confirmation.confirm(reading, currentID));
    }
    // Feeds the decisions a frame-hook frame with this page or menu, as memory reading would.
    void memoryRead(std::optional<DialoguePage> page, std::optional<MenuSelection> menu = std::nullopt)
    {
        MemoryReadingFrame read(1, 1, ReadingRunState::running, CartridgeIndexState::ready, false);
        read.page = std::move(page);
        read.menu = std::move(menu);
        // Speech is reported as busy and the spoken lines are thrown away: what matters is the
        // message and menu the decisions remember. The stored frame of the host is not touched.
        decisions.receive(
            read, MemoryReadingCadence::frameHook, [] { return true; },
            [](const std::vector<std::string>&, bool) {});
    }
    static ScreenReading screen(
        std::vector<std::string> lines, std::optional<std::string> option = std::nullopt, double cursorY = 80)
    {
        // The option is part of all the lines but not of the static ones, and a cursor exists only
        // together with an option.
        auto all = lines;
        if (option)
            all.push_back(*option);
        return ScreenReading(
            all, lines, option, option ? std::optional(Point { 150, cursorY }) : std::nullopt);
    }

    // Without a memory reader, screen text is spoken with no corrector, which is the starting
    // point for tests that do not call useIndex.
    std::optional<MemoryReadingFrame> frame
        = MemoryReadingFrame(1, 1, ReadingRunState::running, CartridgeIndexState::noMemoryReader, false);
    ReadingMemoryDecisions decisions;
    std::shared_ptr<TableCorrector> cartridge;
    std::shared_ptr<RecordingSpeech> speechOutput = std::make_shared<RecordingSpeech>();
    double clock = 100;
    std::uint64_t currentID = 7;
    // Declared last, so the fields it reaches through the host are built before it and destroyed
    // after it.
    ScreenTextConfirmation confirmation { *this };
};

TEST_F(ScreenTextConfirmationTest, SpeaksOnlyWithoutAMemoryReaderOrWithACartridgeToCorrectAgainst)
{
    struct Case {
        CartridgeIndexState state;
        bool withCorrector;
        bool speaks;
    };
    // A ready index without a corrector keeps quiet, and so does one still being prepared even
    // when a corrector is there.
    for (const auto& [state, withCorrector, speaks] : {
             Case { CartridgeIndexState::noMemoryReader, false, true },
             Case { CartridgeIndexState::ready, true, true },
             Case { CartridgeIndexState::ready, false, false },
             Case { CartridgeIndexState::preparing, true, false },
         }) {
        useIndex(state, withCorrector);
        // The line needs an entry in the table, because with a corrector an unmatched line is left
        // out.
        if (cartridge)
            cartridge->texts["Welcome to the shop"] = "Welcome to the shop!";
        // The same screen is used in every case, so without this a case would be taken for a
        // repeat of the one before.
        confirmation.reset();
        speechOutput->said.clear();
        confirm(screen({ "Welcome to the shop" }));
        EXPECT_EQ(speechOutput->said.empty(), !speaks) << int(state) << withCorrector;
        // A reading turned away by the index state is not remembered either, so it does not count
        // as a repeat once speaking is possible.
        EXPECT_EQ(confirmation.lastReading().has_value(), speaks);
    }
}

TEST_F(ScreenTextConfirmationTest, ARepeatedReadingIsSpokenOnceUntilTheScreenEmpties)
{
    const auto shop = screen({ "Welcome to the shop" });
    confirm(shop);
    confirm(shop);
    EXPECT_EQ(speechOutput->said.size(), 1u);
    // An empty screen clears the last reading, so the same text counts as new when it returns.
    confirm(screen({}));
    EXPECT_EQ(confirmation.lastReading(), std::nullopt);
    clock += 20; // past the recent-speech window
    confirm(shop);
    EXPECT_THAT(speechOutput->said,
        ElementsAre(Speech { { "Welcome to the shop" }, true }, Speech { { "Welcome to the shop" }, true }));
}

TEST_F(ScreenTextConfirmationTest, LinesMemoryAlreadyReadAreDropped)
{
    // "Hey!" stands only in the third argument, so dropping it below shows that the longer message
    // is compared too, not just the page.
    memoryRead(DialoguePage("I like shorts! They're comfy and easy to wear!",
        std::vector<std::string> { "I like shorts! They're comfy", "and easy to wear!" },
        "Hey! I like shorts! They're comfy and easy to wear!", false, std::nullopt));
    struct Case {
        const char* line;
        bool dropped;
    };
    // After normalizing, the misread line differs from the real one in 1 letter of 22, a
    // similarity of about 0.95.
    for (const auto& [line, dropped] : {
             Case { "I like shorts! They're comfy", true }, // one of its lines
             Case { "I llke shorts! Theyre comfy", true }, // misread, still similar
             Case { "easy to wear", true }, // inside the message
             Case { "Hey!", true },
             Case { "Route 3", false },
         }) {
        speechOutput->said.clear();
        confirmation.forgetLastReading();
        confirm(screen({ line }));
        EXPECT_EQ(speechOutput->said.empty(), dropped) << line;
    }
}

TEST_F(ScreenTextConfirmationTest, MessageBoxesAndKnownMenusLetOnlyANewOptionThrough)
{
    struct Case {
        bool messageActive;
        bool menuOpen;
        bool speaking;
        std::vector<Speech> said;
    };
    // An active message or an open menu holds back the question and lets the option through. With
    // the menu, the option waits its turn behind running speech. With neither, the option is said
    // before the question, and the two interrupt even busy speech.
    for (const auto& [messageActive, menuOpen, speaking, said] : {
             Case { true, false, false, { Speech { { "Yes" }, true } } },
             Case { false, true, true, { Speech { { "Yes" }, false } } },
             Case { false, false, true, { Speech { { "Yes", "Will you trade" }, true } } },
         }) {
        // Starts from fresh decisions, so that a menu opened in one case is not still open in the
        // next.
        decisions = ReadingMemoryDecisions();
        if (menuOpen)
            memoryRead(std::nullopt, MenuSelection { "start", "bag", "Bag" });
        frame->isMessageActive = messageActive;
        speechOutput->speaking = speaking;
        speechOutput->said.clear();
        confirmation.forgetLastReading();
        confirm(screen({ "Will you trade" }, "YES"));
        EXPECT_EQ(speechOutput->said, said) << messageActive << menuOpen << speaking;
    }
}

TEST_F(ScreenTextConfirmationTest, AnOptionIsNewWhenItsTextOrTheCursorMoves)
{
    confirm(screen({ "Which one?" }, "YES"));
    // The text is the same but the cursor has moved from 80 to 96, so the option is said again,
    // this time without the question already read. The next screen changes the text and leaves the
    // cursor where it is.
    confirm(screen({ "Which one?" }, "YES", 96));
    confirm(screen({ "Which one?" }, "NO", 96));
    EXPECT_THAT(speechOutput->said,
        ElementsAre(
            Speech { { "Yes", "Which one?" }, true }, Speech { { "Yes" }, true }, Speech { { "NO" }, true }));
}

TEST_F(ScreenTextConfirmationTest, BufferedTextOnScreenReplacesTheLinesThatResembleIt)
{
    // The corrector's table stays empty, so a recognized line cannot match, and what is spoken in
    // the first case must come from the buffered text.
    useIndex(CartridgeIndexState::ready, true);
    frame->bufferedText = ReadingTextBlock(
        "Obtained a POTION from the box", std::vector<std::string> { "Obtained a POTION", "from the box" });
    struct Case {
        std::vector<std::string> recognised;
        std::vector<std::string> said;
    };
    // Of the words Obtained, POTION, from, the and box, the first case shows all five with some
    // letters misread, the second only two.
    for (const auto& [recognised, said] : {
             // Enough of its words are on screen: the exact text is said instead of the misreadings.
             Case { { "0btained a P0TION", "from the b0x" }, { "Obtained a Potion from the box" } },
             // Too few: the recognised lines stand, and match nothing in the cartridge.
             Case { { "0btained a P0TION" }, {} },
         }) {
        speechOutput->said.clear();
        confirmation.forgetLastReading();
        confirm(screen(recognised));
        // Puts the lines of all calls into one list, so the check does not depend on how they were
        // grouped.
        std::vector<std::string> spoken;
        for (const auto& each : speechOutput->said)
            spoken.insert(spoken.end(), each.lines.begin(), each.lines.end());
        EXPECT_EQ(spoken, said) << recognised.front();
    }
}

TEST_F(ScreenTextConfirmationTest, OnlyOptionsOfMoreThanFourLettersAreCorrected)
{
    useIndex(CartridgeIndexState::ready, true);
    // Both options have an entry, so the lookup log shows that the four-letter one was never asked
    // about and did not merely fail to match.
    cartridge->texts = { { "Bgas", "Bags" }, { "Potlon", "Potion" } };
    confirm(screen({}, "Bgas"));
    confirm(screen({}, "Potlon"));
    EXPECT_THAT(cartridge->asked, ElementsAre("Potlon"));
    // The short option is still spoken, just as it was recognized.
    EXPECT_THAT(speechOutput->said, ElementsAre(Speech { { "Bgas" }, true }, Speech { { "Potion" }, true }));
}

TEST_F(ScreenTextConfirmationTest, WhatWasJustSpokenIsNotSaidAgain)
{
    // Each entry is a normalized text and the time it was spoken. With the clock at 100, these are
    // 5, 5, 12 and 20 seconds old.
    speechOutput->recent
        = { { "welcometothepokemoncenter", 95 }, { "okay", 95 }, { "justintime", 88 }, { "oldnews", 80 } };
    struct Case {
        const char* line;
        bool said;
    };
    // "welcometothepokemon" is contained in the longer recent text and is dropped. "oka" is
    // contained in "okay" but is too short for that rule, so it is spoken.
    for (const auto& [line, said] : {
             Case { "Welcome to the POKéMON CENTER", true }, // "é" is no "e": not the same text
             Case { "Welcome to the POKEMON", false }, // long, and part of it
             Case { "Okay", false }, Case { "Oka", true }, // short parts count only when equal
             Case { "Just in time", false }, // said exactly 12 seconds ago
             Case { "Old news", true }, // said 20 seconds ago
         }) {
        speechOutput->said.clear();
        confirmation.forgetLastReading();
        confirm(screen({ line }));
        EXPECT_EQ(!speechOutput->said.empty(), said) << line;
    }
}

TEST_F(ScreenTextConfirmationTest, UnmatchedLinesAreLeftOutAutomaticallyButReadOnRequest)
{
    useIndex(CartridgeIndexState::ready, true);
    cartridge->texts = { { "Hi there", "Hi there!" } };
    const auto reading = screen({ "Hi there", "Qwzx blorp" });
    confirm(reading);
    // The lines are first looked up joined together, since they may be one text on the cartridge.
    // When that fails, each is tried alone.
    EXPECT_THAT(cartridge->asked, ElementsAre("Hi there Qwzx blorp", "Hi there", "Qwzx blorp"));
    EXPECT_THAT(speechOutput->said, ElementsAre(Speech { { "Hi there!" }, true }));

    // The request repeats the screen just confirmed, yet it is spoken. The unmatched line keeps
    // its recognized wording and is joined with the corrected one into a single line.
    testsupport::runTask(confirmation.readManually(reading, currentID));
    EXPECT_EQ(speechOutput->said.back(), (Speech { { "Hi there! Qwzx blorp" }, true }));
}

TEST_F(ScreenTextConfirmationTest, LiveNamesAreTaughtOnTheFirstAndEveryTwentiethCorrection)
{
    useIndex(CartridgeIndexState::ready, true);
    frame->liveNames = { "BLUE" };
    // Different text each time keeps a screen from being skipped as a repeat of the last. A run of
    // 22 is long enough for the second teaching and too short for a third.
    for (int index = 0; index < 22; ++index)
        confirm(screen({ "Line " + std::to_string(index) }));
    EXPECT_EQ(cartridge->taught.size(), 2u);
}

TEST_F(ScreenTextConfirmationTest, AJobThatGoesStaleDuringALookupSpeaksNothing)
{
    useIndex(CartridgeIndexState::ready, true);
    cartridge->texts = { { "Hi there", "Hi there!" } };
    // Changing the number inside the lookup makes the job stale while it waits for the answer, as
    // a newer job would.
    cartridge->duringLookup = [this] { ++currentID; };
    const auto previous = screen({ "Earlier" });
    testsupport::runTask(confirmation.readManually(previous, currentID));
    EXPECT_TRUE(speechOutput->said.empty());
    // The stale job must leave no last reading behind, or its screen would count as read although
    // nothing was said.
    EXPECT_EQ(confirmation.lastReading(), std::nullopt);

    // With the callback gone this job finishes, speaks once and stores its screen as the last
    // reading, which gives the stale job below something it could wrongly replace.
    cartridge->duringLookup = nullptr;
    testsupport::runTask(confirmation.readManually(previous, currentID));
    cartridge->duringLookup = [this] { ++currentID; };
    testsupport::runTask(confirmation.confirm(screen({ "Hi there" }), currentID));
    // The single entry is from the manual reading. The stale confirm found its match but neither
    // spoke it nor replaced the last reading.
    EXPECT_EQ(speechOutput->said.size(), 1u);
    EXPECT_EQ(confirmation.lastReading(), previous);
}

} // namespace
