/*
 * Tests how the player's choices for moves learned through a trade evolution are gathered. Each
 * round runs a check, previews the evolution with the answers so far and asks about a new move if
 * one is left, until none remains. The fixture scripts the answers and records the questions and
 * checks, so the tests can follow the rounds. What either callback throws ends the selection and
 * reaches the caller.
 */
#include "PrylFeatures/trade/tests/EvolutionImageFixture.hpp"
#include "PrylSaveCoordinator/hub/TradeEvolutionChoices.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace prylsavecoordinator {
namespace {

using prylfeatures::tradetest::EvolutionImage;
using pryltrade::TradeEvolutionError;
using pryltrade::TradeEvolutionMoveChoice;

// A second move the evolved Pokémon learns at level 5 in some cases.
constexpr std::uint16_t secondNewMove = 94;
// FireRed's trade evolution of Kadabra.
constexpr std::uint16_t kadabra = 64;
constexpr int alakazam = 65;

// The player's choices for a level 5 Pokémon arriving in a FireRed save: the evolution rules from a
// cartridge image that holds only them, move names for the moves the records know, and a player who
// answers from a script.
class TradeEvolutionChoicesTest : public testing::Test {
protected:
    TradeEvolutionChoicesTest()
    {
        // Move entries are 12 bytes apart, so the PP byte of move 94 lies 12 * 94 = 1128 bytes
        // past the start given by movePP.
        image.put8(image.tables.movePP + 12 * secondNewMove, EvolutionImage::movePP);
    }

    // All four move slots are taken, so a new move cannot simply be added and the player has to be
    // asked.
    pryltrade::PartyMon knowingFour(std::uint16_t species) const
    {
        pryltrade::fixtures::MonFields fields;
        fields.species = species;
        fields.moves = { 1, 2, 3, 4 };
        fields.pp = { 35, 25, 10, 15 };
        return pryltrade::fixtures::encryptedMon(fields);
    }

    pryltrade::ServiceTradeEvolutionSelection choose(const pryltrade::PartyMon& incoming)
    {
        // Stays empty when installed is false, which stands for a caller that offers no way to
        // ask.
        ChooseEvolutionMove asker;
        if (installed)
            asker = [this](TradeEvolutionMovePrompt prompt) -> QCoro::Task<std::optional<int>> {
                // Recorded before the script is consulted, so a question the player cancels is
                // still counted.
                asked.push_back(std::move(prompt));
                // An exhausted script throws, which cancels the whole selection. A scripted
                // nullopt is different: it is an answer that gives no slot.
                if (answers.empty())
                    throw std::runtime_error("The player cancelled.");
                const std::optional<int> answer = answers.front();
                answers.erase(answers.begin());
                co_return answer;
            };
        auto before = [this]() -> QCoro::Task<> {
            // Counted before the hook runs, so a round that the hook ends is included.
            ++previews;
            if (beforePreview)
                beforePreview();
            // Makes the lambda a coroutine even though it awaits nothing.
            co_return;
        };
        return testsupport::runTask(chooseTradeEvolutionMoves(image.session(),
            prylfeatures::GameTradeSession(profile, {}, names), incoming, baseline, asker, before));
    }

    // Catches only the named error type; any other exception goes on to the test and fails it.
    template <typename Error>
    static std::optional<typename Error::Case> failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const Error& error) {
            return error.errorCase();
        }
        return std::nullopt;
    }

    const prylfeatures::GameProfile& profile = prylfeatures::GameProfile::fireRed();
    EvolutionImage image { profile };
    std::map<int, std::string> names { { 1, "POUND" }, { 2, "KARATE CHOP" }, { 3, "DOUBLESLAP" },
        { 4, "COMET PUNCH" }, { EvolutionImage::levelFiveMove, "PSYBEAM" }, { secondNewMove, "PSYCHIC" } };
    prylfeatures::GameTradeEvolutionBaseline baseline { profile.sha1, std::string(64, 'a'),
        std::vector<std::uint8_t>(15752, 0), std::vector<std::uint8_t>(3884, 0) };
    bool installed = true;
    std::vector<std::optional<int>> answers;
    std::vector<TradeEvolutionMovePrompt> asked;
    int previews = 0;
    std::function<void()> beforePreview;
};

TEST_F(TradeEvolutionChoicesTest, APokemonThatDoesNotEvolveNeedsNoChoice)
{
    EXPECT_TRUE(choose(knowingFour(25)).choices.empty());
    EXPECT_TRUE(asked.empty());
    // The check runs once even when there is nothing to ask.
    EXPECT_EQ(previews, 1);
}

TEST_F(TradeEvolutionChoicesTest, OneNewMoveIsAskedOnceAndTheAnswerKept)
{
    struct Case {
        std::optional<int> answer;
    };
    for (const Case& item : { Case { 1 }, Case { std::nullopt } }) {
        asked.clear();
        answers = { item.answer };
        const auto selection = choose(knowingFour(kadabra));
        std::optional<std::int64_t> slot;
        // An answer without a slot is still kept as a choice for that move, with the slot left
        // empty.
        if (item.answer)
            slot = *item.answer;
        EXPECT_EQ(selection.choices,
            (std::vector { TradeEvolutionMoveChoice(EvolutionImage::levelFiveMove, slot) }));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].moveName, "PSYBEAM");
        EXPECT_EQ(asked[0].currentMoves,
            (std::vector<std::string> { "POUND", "KARATE CHOP", "DOUBLESLAP", "COMET PUNCH" }));
    }
}

TEST_F(TradeEvolutionChoicesTest, SeveralNewMovesAreAskedInTurnAndKeptInTheOrderAsked)
{
    // Both entries are at level 5, the level of the arriving Pokémon, so both moves are offered,
    // in learnset order.
    image.learnset(alakazam,
        { EvolutionImage::entry(5, EvolutionImage::levelFiveMove), EvolutionImage::entry(5, secondNewMove) });
    answers = { 0, 2 };
    const auto selection = choose(knowingFour(kadabra));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].moveName, "PSYBEAM");
    EXPECT_EQ(asked[1].moveName, "PSYCHIC");
    EXPECT_EQ(selection.choices,
        (std::vector { TradeEvolutionMoveChoice(EvolutionImage::levelFiveMove, 0),
            TradeEvolutionMoveChoice(secondNewMove, 2) }));
    // Two questions take three rounds: one before each question and a last one that finds no move
    // left.
    EXPECT_EQ(previews, 3) << "every round checks before it previews";
}

TEST_F(TradeEvolutionChoicesTest, AQuestionThatCannotBePutIsInvalidMechanics)
{
    installed = false;
    EXPECT_EQ(failure<TradeEvolutionError>([&] { choose(knowingFour(kadabra)); }),
        TradeEvolutionError::Case::invalidMechanics);
    installed = true;
    // Move 3 is one the Pokémon already knows. The new move still has its name, so a gap in the
    // current moves alone is enough to refuse.
    names.erase(3);
    EXPECT_EQ(failure<TradeEvolutionError>([&] { choose(knowingFour(kadabra)); }),
        TradeEvolutionError::Case::invalidMechanics);
    EXPECT_TRUE(asked.empty()) << "no question without every known move's name";
}

TEST_F(TradeEvolutionChoicesTest, ThePlayersCancellationEndsTheSelection)
{
    // No answers are scripted, so the first question throws and no second one follows.
    EXPECT_THROW(choose(knowingFour(kadabra)), std::runtime_error);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(TradeEvolutionChoicesTest, AStaleCheckAfterAnAnswerEndsTheSelection)
{
    answers = { 1 };
    // The first round passes because nothing has been asked yet. After answer 1 the next round's
    // check throws, so the answer is not returned as a selection.
    beforePreview = [this] {
        if (!asked.empty())
            throw TradeRequestError(TradeRequestError::Case::retired);
    };
    EXPECT_EQ(
        failure<TradeRequestError>([&] { choose(knowingFour(kadabra)); }), TradeRequestError::Case::retired);
}

} // namespace
} // namespace prylsavecoordinator
