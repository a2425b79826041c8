#include "QuorHost/companions/WordsToTell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorhost {
namespace {

using namespace std::chrono_literals;

// The words over a game whose line a menu may cover; what each fact's record was told, in order.
class WordsToTellTest : public ::testing::Test {
protected:
    WordToTell word(const char* text, std::optional<std::string> fact = std::nullopt)
    {
        std::function<void()> forget;
        if (fact)
            forget = [this, forgotten = *fact] { forgotten_.push_back(forgotten); };
        return { QString::fromLatin1(text), std::move(fact), std::move(forget) };
    }

    bool covered = false;
    int changes = 0;
    std::vector<std::string> forgotten_;
    WordsToTell words { 60s, [this] { return covered; }, [this] { ++changes; } };
};

// Each word waits its turn and is shown once; a fact's record goes only once its word was in sight
// uncovered, never as it is queued, shown under a cover or put back again.
TEST_F(WordsToTellTest, AFactIsForgottenOnlyOnceItsWordWasInSightUncovered)
{
    words.tell(word("Exchange told.", "exchange 1"));
    words.tell(word("The connection was lost."));
    words.tell(word("Save set aside.", "save 1"));
    EXPECT_EQ(words.shown(), QStringLiteral("Exchange told."));
    EXPECT_TRUE(forgotten_.empty()) << "forgotten as it was queued";

    covered = true;
    words.setInSight(true);
    EXPECT_TRUE(words.shown().isEmpty());
    EXPECT_TRUE(forgotten_.empty()) << "forgotten under a cover";
    covered = false;
    words.follow();
    EXPECT_EQ(forgotten_, std::vector<std::string> { "exchange 1" });
    words.setInSight(false);
    words.setInSight(true);
    EXPECT_EQ(forgotten_.size(), 1u) << "forgotten twice";

    words.dismiss();
    EXPECT_EQ(words.shown(), QStringLiteral("The connection was lost."));
    words.setInSight(false);
    words.dismiss();
    EXPECT_EQ(words.shown(), QStringLiteral("Save set aside."));
    EXPECT_EQ(forgotten_.size(), 1u) << "forgotten though nothing showed it";
    words.setInSight(true);
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "exchange 1", "save 1" }));
    words.dismiss();
    EXPECT_TRUE(words.shown().isEmpty());
    EXPECT_GT(changes, 0);
}

// The same text or fact waits once; a fact told in this run is not told again, by its word or a menu; a
// menu that showed a fact drops its waiting word and forgets the record, once.
TEST_F(WordsToTellTest, AFactIsToldOnceWhetherByItsWordOrByAMenu)
{
    words.tell(word("First.", "exchange 1"));
    words.tell(word("First.", "exchange 2"));
    words.tell(word("Again first, in other words.", "exchange 1"));
    words.tell(word("Second.", "exchange 3"));
    words.tell(word("Third.", "exchange 4"));
    EXPECT_TRUE(words.toldElsewhere("exchange 3", [this] { forgotten_.push_back("menu 3"); }));
    EXPECT_TRUE(words.toldElsewhere("exchange 1", [this] { forgotten_.push_back("menu 1"); }));
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "menu 3", "menu 1" }));
    EXPECT_EQ(words.shown(), QStringLiteral("Third.")) << "a word a menu told still waits";
    EXPECT_FALSE(words.toldElsewhere("exchange 1", [this] { forgotten_.push_back("menu 1 again"); }));

    words.setInSight(true);
    words.dismiss();
    EXPECT_TRUE(words.shown().isEmpty()) << "a word waited twice";
    words.tell(word("Third.", "exchange 4"));
    words.tell(word("Second.", "exchange 3"));
    EXPECT_TRUE(words.shown().isEmpty()) << "a fact told in this run was told again";
    EXPECT_EQ(forgotten_, (std::vector<std::string> { "menu 3", "menu 1", "exchange 4" }));

    // A word of no record may be told again once it was put away.
    words.tell(word("Misty declined."));
    words.dismiss();
    words.tell(word("Misty declined."));
    EXPECT_EQ(words.shown(), QStringLiteral("Misty declined."));
}

} // namespace
} // namespace quorhost
