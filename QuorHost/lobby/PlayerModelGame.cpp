#include "QuorHost/lobby/PlayerModelGame.hpp"

namespace quorhost {

namespace {

JoinedCharacter joinedCharacter(const QuorProfileBinding& binding)
{
    return JoinedCharacter { binding.profile, binding.authorityAccount, binding.expiresAt,
        binding.supportDirectory, binding.loginAccount };
}

} // namespace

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

QCoro::Task<> PlayerModelGame::discardHeldFerrySource()
{
    co_await m_model->discardHeldFerrySource();
}

bool PlayerModelGame::hasHeldFerrySource() const
{
    // See discardHeldFerrySource: nothing holds the game yet.
    return false;
}

QCoro::Task<> PlayerModelGame::retireAfterServerReset(std::string profileID, bool moved)
{
    co_await m_model->retireAfterServerReset(std::move(profileID), moved);
}

void PlayerModelGame::setBattleChallengeHandler(std::function<void(std::string player)> handler)
{
    m_model->setBattleChallengeHandler(std::move(handler));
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
    return [environment = std::move(environment)](
               QuorProfileBinding binding, std::shared_ptr<prylservices::ServiceCredentialStorage> storage) {
        return std::static_pointer_cast<LobbyGame>(
            std::make_shared<PlayerModelGame>(environment(), std::move(binding), std::move(storage)));
    };
}

} // namespace quorhost
