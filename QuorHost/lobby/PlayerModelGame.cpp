/*
 * Adapts a PlayerModel to the interface the lobby drives. Most methods forward to the model the
 * game owns, and the coroutines await it, so a caller resumes once the model has finished and sees
 * its exceptions. Three things go beyond forwarding: a renewal is copied into the game's own
 * binding, a prepared departure is wrapped for the lobby's review, and the model's connection
 * changes are reduced to one call per refusal. The factory at the end builds such a game for each
 * binding the lobby joins.
 */
#include "QuorHost/lobby/PlayerModelGame.hpp"

#include "QuorHost/lobby/LobbyFerry.hpp"

#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include <utility>

namespace quorhost {

namespace {

// The values are matched by position, so their order here must follow the order in which
// JoinedCharacter takes them.
JoinedCharacter joinedCharacter(const QuorProfileBinding& binding)
{
    return JoinedCharacter { binding.profile, binding.authorityAccount, binding.expiresAt,
        binding.supportDirectory, binding.loginAccount, binding.accountCharacters };
}

// Takes the image by value so that the bytes live in the coroutine's own frame and do not depend
// on the caller's copy.
QCoro::Task<std::vector<std::uint8_t>> imageOf(std::vector<std::uint8_t> image)
{
    co_return image;
}

// The player model's durable departure as the lobby reviews, begins and drops it.
class PlayerFerryDeparture final : public LobbyFerryDeparture {
public:
    explicit PlayerFerryDeparture(std::shared_ptr<prylservices::ferry::ServiceFerryDeparture> departure)
        : m_departure(std::move(departure))
    {
    }

    QCoro::Task<> begin(std::vector<std::uint8_t> destinationROM) override
    {
        // The callback is a plain lambda that calls a coroutine, not a coroutine itself, so no
        // coroutine reaches the captured bytes through a closure that may be gone. The capture is
        // const in the lambda, so each call hands out a fresh copy and the callback can be called
        // more than once.
        co_await m_departure->begin([rom = std::move(destinationROM)] { return imageOf(rom); });
    }
    QCoro::Task<> abandonUnsent() override { co_await m_departure->abandonUnsent(); }
    ServiceFerryQuoteReview quoteReview() const override
    {
        const auto review = m_departure->quoteReview();
        return ServiceFerryQuoteReview { std::string(prylferry::rawValue(review.destination)),
            review.firstVisit, review.fare, review.bagTravels };
    }

private:
    std::shared_ptr<prylservices::ferry::ServiceFerryDeparture> m_departure;
};

} // namespace

// The binding is read by two initializers, first for the kept copy and then for the model's
// character, so it is copied and not moved.
PlayerModelGame::PlayerModelGame(PlayerEnvironment environment, QuorProfileBinding binding,
    std::shared_ptr<prylservices::ServiceCredentialStorage> storage)
    : m_binding(binding)
    , m_model(
          std::make_unique<PlayerModel>(std::move(environment), joinedCharacter(binding), std::move(storage)))
{
}

QCoro::Task<> PlayerModelGame::parkForProfileSwitch()
{
    co_await m_model->parkForProfileSwitch();
}

QCoro::Task<> PlayerModelGame::pauseForProfileRenewal()
{
    co_await m_model->pauseForProfileRenewal();
}

QCoro::Task<> PlayerModelGame::applyProfileRenewal(
    prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server)
{
    // The model goes first: if it throws, the binding keeps its old values and still matches what
    // the lobby was told. The join is passed without a move because its fields are read below.
    // Support directory, login account and character list are left as they were.
    co_await m_model->applyProfileRenewal(join, server);
    m_binding->profile = join.profile;
    m_binding->authorityAccount = join.authorityAccount;
    m_binding->expiresAt = join.expiresAt;
}

QCoro::Task<> PlayerModelGame::setSceneActive(bool active)
{
    co_await m_model->setSceneActive(active);
}

QCoro::Task<> PlayerModelGame::refreshLibrary()
{
    co_await m_model->refreshLibrary();
}

QCoro::Task<> PlayerModelGame::playLibraryGame(prylruntime::LoadedGame game)
{
    co_await m_model->playLibraryGame(std::move(game));
}

QCoro::Task<std::shared_ptr<LobbyFerryDeparture>> PlayerModelGame::prepareFerryQA(
    prylferry::FerryRegion destination)
{
    // When the model throws, no wrapper is made and the exception reaches the lobby.
    co_return std::make_shared<PlayerFerryDeparture>(co_await m_model->prepareFerryQA(destination));
}

QCoro::Task<> PlayerModelGame::discardHeldFerrySource()
{
    co_await m_model->discardHeldFerrySource();
}

QCoro::Task<> PlayerModelGame::reconcilePlayback()
{
    co_await m_model->reconcilePlayback();
}

QCoro::Task<> PlayerModelGame::closeFerryTicket()
{
    co_await m_model->closeFerryTicket();
}

bool PlayerModelGame::hasHeldFerrySource() const
{
    return m_model->hasHeldFerrySource();
}

QCoro::Task<> PlayerModelGame::retireAfterServerReset(std::string profileID, bool takenAway)
{
    co_await m_model->retireAfterServerReset(std::move(profileID), takenAway);
}

void PlayerModelGame::setBattleChallengeHandler(std::function<void(std::string player)> handler)
{
    m_model->setBattleChallengeHandler(std::move(handler));
}

void PlayerModelGame::setAccountCharacterSource(AccountCharacterSource source)
{
    m_model->setAccountCharacterSource(std::move(source));
}

// Calls the handler when a refusal begins, not on every connection change during it. The model is
// both sender and context of the connection, so the raw pointer in the lambda is not used after
// the model is gone.
void PlayerModelGame::setWorldSessionRefusedHandler(std::function<void()> handler)
{
    QObject::connect(m_model.get(), &PlayerModel::connectionChanged, m_model.get(),
        [model = m_model.get(), handler = std::move(handler), refused = false]() mutable {
            // The exchange stores the new state and yields the previous one, so the memory is
            // updated even when the line returns. For the states false, true, true, false, true
            // the handler runs at the second and the fifth.
            if (std::exchange(refused, model->worldSessionRefused()) || !refused)
                return;
            handler();
        });
}

QCoro::Task<bool> PlayerModelGame::prepareBattle()
{
    co_return co_await m_model->prepareBattle();
}

QCoro::Task<> PlayerModelGame::finishBattle()
{
    co_await m_model->finishBattle();
}

QCoro::Task<QUrl> PlayerModelGame::battleROMURL(std::string sha)
{
    co_return co_await m_model->battleROMURL(std::move(sha));
}

LobbyGameFactory playerModelGames(std::function<PlayerEnvironment()> environment)
{
    // The environment function is called once for each game, at the moment the game is made, so it
    // must stay callable for as long as the factory is kept.
    return [environment = std::move(environment)](
               QuorProfileBinding binding, std::shared_ptr<prylservices::ServiceCredentialStorage> storage) {
        return std::static_pointer_cast<LobbyGame>(
            std::make_shared<PlayerModelGame>(environment(), std::move(binding), std::move(storage)));
    };
}

} // namespace quorhost
