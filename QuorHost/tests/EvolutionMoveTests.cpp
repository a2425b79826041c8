// The question of which move a trade-evolved Pokémon gives up: who may ask it, which answers it takes and
// how its asker is answered.

#include "QuorHost/player/meeting/EvolutionMoveQuestion.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QCoro/QCoroFuture>

namespace quorhost::testing {
namespace {

// A Pokémon that knows four moves, the second of them one it may not forget.
QuorEvolutionMovePrompt surfPrompt()
{
    // Slots count from zero, so the 1 in the last list bars CUT from being forgotten. A fresh id
    // each time keeps two prompts from being taken for one another.
    return { QUuid::createUuid(), QStringLiteral("SURF"),
        { QStringLiteral("TACKLE"), QStringLiteral("CUT"), QStringLiteral("GROWL"), QStringLiteral("EMBER") },
        { 1 } };
}

// What the asker receives, awaited as the model awaits it.
std::optional<int> received(QFuture<std::optional<int>> answer)
{
    // The future is a parameter, not a capture, so the coroutine's own frame holds it while it is
    // suspended.
    return testsupport::runTask([](QFuture<std::optional<int>> future) -> QCoro::Task<std::optional<int>> {
        co_return co_await future;
    }(std::move(answer)));
}

TEST(EvolutionMoveQuestion, TakesOnlyAnAnswerToItsPromptThatMayBeForgotten)
{
    struct Case {
        const char* what;
        bool samePrompt;
        std::optional<int> slot;
        bool taken;
    };
    const Case cases[] {
        { "keep the current moves", true, std::nullopt, true },
        { "forget the first move", true, 0, true },
        { "forget the last move", true, 3, true },
        { "a move that may not be forgotten", true, 1, false },
        { "a slot past the moves", true, 4, false },
        { "a slot before the moves", true, -1, false },
        { "an answer to another prompt", false, 0, false },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // A new question for each case, since an answer that is taken closes it.
        EvolutionMoveQuestion question;
        const auto prompt = surfPrompt();
        auto answer = question.ask(prompt);
        // Slot 1 is CUT, which may not go, so answer() returns false, the question stays open and
        // the future stays unfinished. Slot 3 is the last of four moves and is taken; slot 4 lies
        // past them.
        EXPECT_EQ(question.answer(item.samePrompt ? prompt.id : QUuid::createUuid(), item.slot), item.taken);
        EXPECT_EQ(question.isOpen(), !item.taken);
        EXPECT_EQ(answer.isFinished(), item.taken);
        // The result is awaited only when the answer was taken; a refused one leaves the future
        // pending, and there is nothing to receive.
        if (item.taken)
            EXPECT_EQ(received(answer), item.slot);
        else
            EXPECT_EQ(question.prompt()->id, prompt.id);
    }
}

TEST(EvolutionMoveQuestion, CancellingOrEndingTheQuestionAnswersItsAskerWithACancellation)
{
    EvolutionMoveQuestion question;
    // cancel() reports whether it ended an open question, so it returns false both before the
    // first ask and after a cancellation.
    EXPECT_FALSE(question.cancel()) << "nothing was open";
    auto cancelled = question.ask(surfPrompt());
    EXPECT_TRUE(question.cancel());
    EXPECT_FALSE(question.isOpen());
    EXPECT_THROW(received(cancelled), platform::CancellationError);
    EXPECT_FALSE(question.cancel());

    // Cleared before the asker hears: a new question may be asked at once.
    const auto prompt = surfPrompt();
    auto answered = question.ask(prompt);
    ASSERT_TRUE(question.answer(prompt.id, 2));
    // Asked before the first answer is read: the earlier future must keep its 2 although the
    // question has moved on.
    auto next = question.ask(surfPrompt());
    EXPECT_EQ(received(answered), 2);

    std::optional<EvolutionMoveQuestion> ended;
    auto abandoned = ended.emplace().ask(surfPrompt());
    // Destroying the question while it is open has to finish its future, or the asker would wait
    // for good.
    ended.reset();
    EXPECT_THROW(received(abandoned), platform::CancellationError);
    // `next` is still open from above, so this cancellation is the one its asker receives.
    question.cancel();
    EXPECT_THROW(received(next), platform::CancellationError);
}

class PlayerEvolutionMoveTest : public PlayerFixture { };

TEST_F(PlayerEvolutionMoveTest, WithoutAMeetingOnItsTradePageTheQuestionIsRefusedAndNothingShows)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    int changes = 0;
    QObject::connect(player.get(), &PlayerModel::prylInteractionChanged, [&] { ++changes; });
    try {
        // The refusal arrives as an exception out of runTask; reaching the line after it means the
        // question was let through.
        testsupport::runTask(player->requestEvolutionMove(surfPrompt()));
        ADD_FAILURE() << "the question was asked without a meeting";
    } catch (const prylsavecoordinator::TradeRequestError& error) {
        EXPECT_EQ(error.errorCase(), prylsavecoordinator::TradeRequestError::Case::retired);
    }
    EXPECT_FALSE(player->evolutionMovePrompt());
    EXPECT_EQ(changes, 0);
    // Answers and cancellations without a question change nothing.
    player->chooseEvolutionMove(QUuid::createUuid(), std::nullopt);
    player->cancelEvolutionMove();
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace quorhost::testing
