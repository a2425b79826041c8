/*
 * Carries an ended run's leftover work to its end from the lobby, with helpers made for this one
 * recovery. The authorization becomes a provisioning, applied to an account whose storage is a
 * memory slot, and that account serves the run owner, the presence lease and the save client. The
 * owner's pending checkpoint decides the path: without one it settles the retained close, with one
 * it drives the recovery and calls back into `sendRecoverySave` for its save requests.
 */
#include "QuorHost/nuzlocke/NuzlockeLobbyRecovery.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/WatchedGame.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"
#include "QuorHost/nuzlocke/RecoveryPresenceLease.hpp"

namespace quorhost {

namespace {

// The recovery's credential, in memory only: the authority's recovery token is never written anywhere and
// goes with the recovery.
class RecoveryCredentialStorage final : public prylservices::ServiceCredentialStorage {
public:
    QCoro::Task<std::optional<std::vector<std::uint8_t>>> load() override { co_return m_bytes; }
    QCoro::Task<> store(std::vector<std::uint8_t> data) override
    {
        m_bytes = std::move(data);
        co_return;
    }
    QCoro::Task<> remove() override
    {
        m_bytes.reset();
        co_return;
    }
    bool sessionOnly() const override { return true; }

private:
    // Empty at first and again after `remove`; `load` hands out a copy, so the slot keeps its
    // bytes.
    std::optional<std::vector<std::uint8_t>> m_bytes;
};

// The character's own credential on `server` that the authorization grants, for the recovery alone.
prylservices::ServiceProvisioning recoveryProvisioning(
    const prylservices::ServiceNuzlockeRecoveryAuthorization& authorization,
    const prylservices::ServiceProfile& server)
{
    return prylservices::ServiceProfileJoin { authorization.profile(), authorization.authorityAccount(),
        authorization.expiresAt(), authorization.token() }
        .provisioning(server);
}

// Unloads the private session and lets it go. Nothing waits for it: the recovery is over either way, and a
// failed unload leaves nothing behind once the session is destroyed.
QCoro::Task<> releaseSession(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    // The pointer is taken by value and so lives in the coroutine's frame, which keeps the session
    // alive until the unload ends although the caller drops the task.
    try {
        co_await session->unload();
    } catch (const std::exception&) {
    }
}

// One save request of the recovery, while the lobby still stands where it began and the lease is live.
QCoro::Task<pryltrade::ServiceSaveReply> sendRecoverySave(std::function<bool()> current,
    std::shared_ptr<RecoveryPresenceLease> lease, std::shared_ptr<prylservices::ServiceSaveClient> saves,
    pryltrade::ServiceSaveAction action)
{
    // Both checks run afresh for each action, since the lobby can move on or the lease can lapse
    // between two requests.
    if (!current())
        throw prylnetwork::ServiceProfileError(prylnetwork::ServiceProfileError::Case::credentialRejected);
    lease->check();
    co_return co_await prylsavecoordinator::sendSaveAction(std::move(saves), std::move(action));
}

} // namespace

QCoro::Task<> finishNuzlockeRunRecovery(QuorNuzlockeRecoveryContext context,
    std::filesystem::path nuzlockeFolder, NuzlockeRecoveryCartridge cartridge)
{
    const auto& authorization = context.authorization;
    const prylservices::ServiceGameProfile profile = authorization.profile();
    auto account = prylservices::ServiceAccount::create(std::make_shared<RecoveryCredentialStorage>());
    // The storage starts empty, so the only credential this account gets is the one applied next.
    co_await account->restore();
    co_await account->apply(recoveryProvisioning(authorization, context.server));
    // The final `true` makes the owner recovery-only; without it `create` refuses a profile whose
    // run has ended.
    const auto owner
        = QuorNuzlockeRunOwner::create(profile, account, nuzlockeFolder, context.isCurrent, true);
    const auto checkpoint = co_await owner->pendingRecoveryCheckpoint();
    if (!checkpoint) {
        co_await owner->finishRetainedClose();
        co_return;
    }

    // Asked for only now, because settling a retained close needs no game.
    prylcore::CartridgeImage image = co_await cartridge();
    auto session = std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    // Declared outside the `try` so that the cleanup can reach them; each stays null if the setup
    // fails before making it.
    std::shared_ptr<RecoveryPresenceLease> lease;
    std::shared_ptr<prylservices::ServiceSaveClient> saves;
    std::exception_ptr failure;
    try {
        // The seed comes from the checkpoint and not from `seedBeforeLoad`, which would refuse an
        // ended run.
        co_await session->load(std::move(image), std::nullopt, std::nullopt, checkpoint->seed);
        lease = RecoveryPresenceLease::create(account, profile.rom, profile.id, context.isCurrent);
        saves = std::make_shared<prylservices::ServiceSaveClient>(account,
            std::make_shared<prylnetwork::URLSessionHTTPClient>(),
            std::make_shared<prylnetwork::SystemSpeechScheduler>());
        saves->setActive(true);
        // The lease has to be connected before the recovery starts, because `sendRecoverySave`
        // checks it before each request.
        co_await lease->connect();
        co_await prylruntime::watchedGame(session,
            owner->recoverPending(
                session, authorization.authorityAccount(),
                [current = context.isCurrent, lease, saves](pryltrade::ServiceSaveAction action) {
                    return sendRecoverySave(current, lease, saves, std::move(action));
                },
                std::nullopt));
    } catch (...) {
        // Kept rather than passed on at once, so that success and failure share the cleanup below.
        failure = std::current_exception();
    }
    if (lease)
        lease->invalidate();
    if (saves)
        saves->shutdown();
    releaseSession(std::move(session));
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace quorhost
