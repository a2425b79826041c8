#include "QuorHost/companions/WordsToTell.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorhost {
namespace {

using namespace std::chrono_literals;

// The words over a game whose line a menu may cover, drawn in a window whose frames the test takes and
// shows itself, at the times it says; what each fact's record was told, in order. A frame that drew a word
// is enough for it to be read, unless the fixture is given a reading time.
class WordsToTellTest : public ::testing::Test {
protected:
    explicit WordsToTellTest(std::chrono::milliseconds reading = 0ms)
        : words { 60s, reading, [this] { return covered; }, [this] { ++changes; }, [this] { return taken; },
            [this] { return now; } }
    {
    }

    WordToTell word(const char* text, std::optional<std::string> fact = std::nullopt)
    {
        std::function<void()> forget;
        if (fact)
            forget = [this, forgotten = *fact] { forgotten_.push_back(forgotten); };
        return { QString::fromLatin1(text), std::move(fact), std::move(forget) };
    }
    // The window takes a frame of what the main thread holds now; it reaches the screen later.
    std::uint64_t take() { return ++taken; }
    void show(std::uint64_t frame) { words.frameShown(frame); }
    // A frame taken now reaches the screen.
    void draw() { show(take()); }

    bool covered = false;
    int changes = 0;
    std::uint64_t taken = 0;
    std::vector<std::string> forgotten_;
    WordsToTell::Clock::time_point now;
    WordsToTell words;
};

// Each word waits its turn and is shown once; a fact's record goes only once a frame that drew its word
// uncovered reached the screen, never as it is queued, asked to show, shown under a cover or put back.
TEST_F(WordsToTellTest, AFactIsForgottenOnlyOnceAFrameDrewItsWordUncovered)
{
    words.tell(word("Exchange told.", "exchange 1"));
    words.tell(word("The connection was lost."));
    words.tell(word("Save set aside.", "save 1"));
    EXPECT_EQ(words.shown(), QStringLiteral("Exchange told."));
    draw();
    EXPECT_TRUE(forgotten_.empty()) << "forgotten as it was queued";

    covered = true;
    words.setInSight(true);
    draw();
    EXPECT_TRUE(words.shown().isEmpty());
    EXPECT_TRUE(forgotten_.empty()) << "forgotten under a cover";
    covered = false;
    words.follow();
    EXPECT_TRUE(forgotten_.empty()) << "forgotten before any frame drew it";
    const std::uint64_t before = taken;
    show(before);
    EXPECT_TRUE(forgotten_.empty()) << "forgotten by a frame taken before it showed";
    const std::uint64_t drawing = take();
    EXPECT_TRUE(forgotten_.empty()) << "forgotten by a frame taken but not yet on the screen";
    show(drawing);
    EXPECT_EQ(forgotten_, std::vector<std::string> { "exchange 1" });
    words.setInSight(false);
    words.setInSight(true);
    draw();
    EXPECT_EQ(forgotten_.size(), 1u) << "forgotten twice";

    words.dismiss();
    EXPECT_EQ(words.shown(), QStringLiteral("The connection was lost."));
    words.setInSight(false);
    words.dismiss();
    EXPECT_EQ(words.shown(), QStringLiteral("Save set aside."));
    draw();
    EXPECT_EQ(forgotten_.size(), 1u) << "forgotten though nothing showed it";
    words.setInSight(true);
    draw();
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "exchange 1", "save 1" }));
    words.dismiss();
    EXPECT_TRUE(words.shown().isEmpty());
    EXPECT_GT(changes, 0);
}

// What went out of sight before the window took a frame of it was never drawn, however soon a frame reaches
// the screen; what went after a frame of it was taken was, and is told once that frame is shown, even once
// covered or put away.
TEST_F(WordsToTellTest, AWordIsToldByTheFramesTakenWhileItWasInSight)
{
    words.setInSight(true);
    words.tell(word("Covered at once.", "exchange 1"));
    covered = true;
    words.follow();
    draw();
    EXPECT_TRUE(forgotten_.empty()) << "covered before a frame drew it, yet forgotten";

    covered = false;
    words.follow();
    const std::uint64_t drawing = take();
    covered = true;
    words.follow();
    show(drawing);
    EXPECT_EQ(forgotten_, std::vector<std::string> { "exchange 1" }) << "a frame drew it before the cover";

    covered = false;
    words.follow();
    words.dismiss();
    words.tell(word("Put away.", "exchange 2"));
    const std::uint64_t putAway = take();
    words.dismiss();
    EXPECT_TRUE(words.shown().isEmpty());
    EXPECT_EQ(forgotten_.size(), 1u);
    show(putAway);
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "exchange 1", "exchange 2" }))
        << "a frame drew it before it was put away";
    draw();
    EXPECT_EQ(forgotten_.size(), 2u) << "forgotten twice";
}

// The same text or fact waits once; a fact told in this run is not told again, by its word or a menu; a
// menu's showing of a fact tells it once a frame drew the menu, dropping its waiting word, and not if the
// menu went before any frame drew it.
TEST_F(WordsToTellTest, AFactIsToldOnceWhetherByItsWordOrByAMenu)
{
    bool menuShows = true;
    const auto menu = [&] { return menuShows ? WordsToTell::Showing::inSight : WordsToTell::Showing::gone; };
    words.tell(word("First.", "exchange 1"));
    words.tell(word("First.", "exchange 2"));
    words.tell(word("Again first, in other words.", "exchange 1"));
    words.tell(word("Second.", "exchange 3"));
    words.tell(word("Third.", "exchange 4"));
    EXPECT_TRUE(words.shownElsewhere(
        "exchange 3", [this] { forgotten_.push_back("menu 3"); }, menu));
    EXPECT_TRUE(words.shownElsewhere(
        "exchange 1", [this] { forgotten_.push_back("menu 1"); }, menu));
    EXPECT_TRUE(words.shownElsewhere(
        "exchange 1", [this] { forgotten_.push_back("menu 1 twice"); }, menu));
    EXPECT_TRUE(forgotten_.empty()) << "told by a menu no frame drew yet";
    draw();
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "menu 3", "menu 1" }));
    EXPECT_EQ(words.shown(), QStringLiteral("Third.")) << "a word a menu told still waits";
    EXPECT_FALSE(words.shownElsewhere(
        "exchange 1", [this] { forgotten_.push_back("menu 1 again"); }, menu));

    words.tell(word("Fifth.", "exchange 5"));
    EXPECT_TRUE(words.shownElsewhere(
        "exchange 5", [this] { forgotten_.push_back("menu 5"); }, menu));
    menuShows = false;
    words.follow();
    draw();
    EXPECT_EQ(forgotten_.size(), 2u) << "told by a menu that went before a frame drew it";

    words.setInSight(true);
    draw();
    words.dismiss();
    EXPECT_EQ(words.shown(), QStringLiteral("Fifth.")) << "the word of a menu no frame drew is not told";
    draw();
    words.dismiss();
    EXPECT_TRUE(words.shown().isEmpty()) << "a word waited twice";
    words.tell(word("Third.", "exchange 4"));
    words.tell(word("Second.", "exchange 3"));
    EXPECT_TRUE(words.shown().isEmpty()) << "a fact told in this run was told again";
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "menu 3", "menu 1", "exchange 4", "exchange 5" }));

    // A word of no record may be told again once it was put away.
    words.tell(word("Misty declined."));
    words.dismiss();
    words.tell(word("Misty declined."));
    EXPECT_EQ(words.shown(), QStringLiteral("Misty declined."));
}

// Words the player is given two seconds to read.
class WordsReadingTest : public WordsToTellTest {
protected:
    WordsReadingTest()
        : WordsToTellTest(2s)
    {
    }

    // Frames taken and shown one after the other for `duration`, 100 ms apart.
    void drawFor(std::chrono::milliseconds duration)
    {
        draw();
        for (auto drawn = 0ms; drawn < duration; drawn += 100ms) {
            now += 100ms;
            draw();
        }
    }
};

// A word over the game is read once its frames were on the screen for the reading time, uncovered, over its
// showings; a word drawn for less, then covered, is not, and keeps its record; put away once drawn, it is.
TEST_F(WordsReadingTest, AWordIsReadOnceItsFramesStayedOnTheScreenForTheReadingTime)
{
    words.setInSight(true);
    words.tell(word("Your trade was completed.", "trade 1"));
    drawFor(1200ms);
    EXPECT_TRUE(forgotten_.empty()) << "read in 1.2 s";
    covered = true;
    words.follow();
    now += 5s;
    drawFor(3s);
    EXPECT_TRUE(forgotten_.empty()) << "read under a cover";
    covered = false;
    words.follow();
    drawFor(600ms);
    EXPECT_TRUE(forgotten_.empty()) << "read in 1.8 s";
    drawFor(300ms);
    EXPECT_EQ(forgotten_, std::vector<std::string> { "trade 1" }) << "not read over two showings of 2.1 s";
    EXPECT_EQ(words.shown(), QStringLiteral("Your trade was completed.")) << "the word read stays its time";

    words.dismiss();
    words.tell(word("Your exchange was completed.", "exchange 2"));
    draw();
    words.dismiss();
    draw();
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "trade 1", "exchange 2" }))
        << "put away once drawn, yet not read";

    // A screen that does not change swaps no frames, yet still shows the word.
    words.tell(word("Your save was set aside.", "save 3"));
    draw();
    now += 1900ms;
    words.follow();
    EXPECT_EQ(forgotten_.size(), 2u) << "read in 1.9 s";
    now += 100ms;
    words.follow();
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "trade 1", "exchange 2", "save 3" }))
        << "not read in two seconds of a screen that did not change";
}

// What a menu shows is read once its frames stayed on the screen uncovered for the reading time, over its
// showings, or once the player pressed a key on it after a frame drew it. A menu under a cover is not read;
// one that closed before it was read leaves the fact to its word over the game, told after what the closing
// said.
TEST_F(WordsReadingTest, AMenusOutcomeIsReadInSightOrActedOnElseToldOverTheGame)
{
    using Showing = WordsToTell::Showing;
    constexpr Showing shown = Showing::inSight;
    constexpr Showing covers = Showing::covered;
    struct Case {
        const char* what;
        // How the menu shows for each of four half seconds; then whether the player acts on it, before it
        // closes.
        std::array<Showing, 4> showing;
        bool acted;
        bool read;
    };
    const Case cases[] {
        { "in sight for two seconds", { shown, shown, shown, shown }, false, true },
        { "in sight for a second and a half", { shown, shown, shown, covers }, false, false },
        { "in sight over two showings", { shown, covers, shown, shown }, false, false },
        { "covered throughout, a key pressed", { covers, covers, covers, covers }, true, false },
        { "a key pressed once drawn", { covers, covers, covers, shown }, true, true },
        { "a key pressed under a cover", { shown, shown, shown, covers }, true, false },
    };
    int fact = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string told = "trade " + std::to_string(++fact);
        const std::string unread = "Your trade " + std::to_string(fact) + " was completed.";
        Showing showing = test.showing[0];
        forgotten_.clear();
        ASSERT_TRUE(words.shownElsewhere(
            told, [this, told] { forgotten_.push_back(told); }, [&] { return showing; },
            word(unread.c_str(), told)));
        for (const Showing each : test.showing) {
            showing = each;
            words.follow();
            drawFor(500ms);
        }
        if (test.acted)
            words.actedOn();
        EXPECT_EQ(forgotten_.size(), test.read ? 1u : 0u);
        // The lost connection closes the menu.
        words.tell(word("The connection to the server was lost."));
        showing = Showing::gone;
        words.follow();
        draw();
        words.setInSight(true);
        drawFor(2s);
        EXPECT_EQ(words.shown(), QStringLiteral("The connection to the server was lost."));
        words.dismiss();
        EXPECT_EQ(words.shown(), test.read ? QString() : QString::fromStdString(unread));
        drawFor(2s);
        EXPECT_EQ(forgotten_, std::vector<std::string> { told }) << "told twice, or never";
        words.dismiss();
        words.setInSight(false);
    }
}

} // namespace
} // namespace quorhost
