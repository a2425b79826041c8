#include "QuorHost/companions/WordsToTell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorhost {
namespace {

using namespace std::chrono_literals;

// The words over a game whose line a menu may cover, drawn in a window whose frames the test takes and
// shows itself; what each fact's record was told, in order.
class WordsToTellTest : public ::testing::Test {
protected:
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
    WordsToTell words { 60s, [this] { return covered; }, [this] { ++changes; }, [this] { return taken; } };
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
    const auto menu = [&] { return menuShows; };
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

} // namespace
} // namespace quorhost
