/*
 * Sends the lobby's requests and turns their failures into state changes and messages. perform is
 * the outer frame for user actions, and request is the usual way to the service: it checks that
 * the session is still the one that asked, then cleans up after a lost character or a rejected
 * login before it throws. m_requestRevision and the account are remembered before a wait and
 * compared after it, so late answers do not alter a newer session. tellIfDeleted and
 * checkRefusedCharacter use send directly, to ask about a character without that clean-up.
 */
#include "QuorHost/lobby/DeletedCharacterSave.hpp"
#include "QuorHost/lobby/LobbyErrorText.hpp"
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace quorhost {

namespace {

using prylnetwork::ServiceProfileError;
using ErrorCase = ServiceProfileError::Case;

// The character a request names, for the four actions that name one.
std::optional<std::string> characterOf(const prylservices::ServiceProfileAction& action)
{
    using Action = prylservices::ServiceProfileAction;
    if (const auto* deletion = action.as<Action::DeleteProfile>())
        return deletion->profile;
    if (const auto* profile = action.as<Action::Profile>())
        return profile->profile;
    if (const auto* join = action.as<Action::Join>())
        return join->profile;
    if (const auto* recovery = action.as<Action::RecoverNuzlocke>())
        return recovery->profile;
    return std::nullopt;
}

// The service no longer holds the character a request named: it was deleted, on another device.
bool namesADeletedCharacter(const ServiceProfileError& failure)
{
    return failure.kind() == ErrorCase::server && failure.code() == "profile_not_found";
}

} // namespace

QCoro::Task<> QuorProfileLobbyModel::perform(Body body)
{
    // Nothing is awaited between this test and setBusy(true), so two actions on the main thread
    // cannot both pass. A second action is dropped silently, not queued.
    if (m_busy)
        co_return;
    setBusy(true);
    setMessage("");
    try {
        // The body is held by value in this coroutine, so a lambda's captures live until it has
        // finished.
        co_await body();
    } catch (...) {
        auto failure = std::current_exception();
        setMessage(describe(failure));
        m_messageAwaitsService = reachesNoService(failure);
    }
    setBusy(false);
}

// Any answer shows that the service can be reached again, so a message saying otherwise is
// cleared; messages of other kinds stay.
void QuorProfileLobbyModel::serviceAnswered()
{
    if (m_messageAwaitsService)
        setMessage("");
}

bool QuorProfileLobbyModel::accountUnchanged(
    std::uint64_t revision, const std::optional<std::string>& account) const
{
    // Two absent accounts compare equal, so staying signed out counts as unchanged. A new login
    // under the same account still fails if the revision rose, for example from 4 to 5.
    std::optional<std::string> current = m_login ? std::optional(m_login->account) : std::nullopt;
    return revision == m_requestRevision && current == account;
}

QCoro::Task<prylservices::ServiceProfileResult> QuorProfileLobbyModel::send(Action action)
{
    co_return co_await sendThrough(m_client, std::move(action));
}

QCoro::Task<prylservices::ServiceProfileResult> QuorProfileLobbyModel::sendThrough(
    std::shared_ptr<prylservices::ServiceProfileClient> client, Action action)
{
    // Joins the client's callback to co_await: the callback stores the result first and then
    // finishes the promise, so the waiting coroutine finds it filled. Both sides share ownership,
    // as the callback may run after this function has suspended.
    struct Pending {
        std::optional<prylservices::ServiceProfileResult> result;
        QPromise<void> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done.start();
    QFuture<void> finished = pending->done.future();
    client->start(std::move(action), [pending](prylservices::ServiceProfileResult result) {
        pending->result = std::move(result);
        pending->done.finish();
    });
    co_await finished;
    // A future that ends with no stored result is reported as cancelled.
    if (!pending->result)
        co_return ServiceProfileError(ErrorCase::cancelled);
    co_return std::move(*pending->result);
}

QCoro::Task<prylservices::ServiceProfileReply> QuorProfileLobbyModel::request(Action action)
{
    if (!m_client || !m_online || !m_sceneActive)
        throw ServiceProfileError(ErrorCase::unavailable);
    auto revision = m_requestRevision;
    std::optional<std::string> account = m_login ? std::optional(m_login->account) : std::nullopt;
    // A copy is sent, since the action is still needed below to tell which character or login a
    // failure concerns.
    auto result = co_await send(action);
    if (auto* reply = std::get_if<Reply>(&result)) {
        // An answer for an earlier session is thrown away before it can clear a message or reach
        // the caller.
        if (revision != m_requestRevision)
            throw ServiceProfileError(ErrorCase::sessionChanged);
        serviceAnswered();
        co_return std::move(*reply);
    }
    auto failure = std::get<ServiceProfileError>(result);
    if (action.requiresLogin()) {
        // For a reset, deleted or moved character, forgetCharacter tidies up first. It may throw a
        // clearer error of its own; if it returns, the original failure is thrown at the end.
        bool reset = failure.kind() == ErrorCase::server && failure.code() == "profile_reset";
        if (reset || namesADeletedCharacter(failure) || failure.kind() == ErrorCase::moved)
            co_await forgetCharacter(action, failure, account, revision);
        if (failure.kind() == ErrorCase::credentialRejected) {
            // Here the rejection concerns the password entered for the e-mail request, not the
            // session, so the player stays signed in.
            if (action.as<Action::RequestEmailVerification>())
                throw ServiceProfileError::server("email_password_rejected");
            co_await signOutAfterRejection();
        }
    }
    throw failure;
}

QCoro::Task<prylservices::ServiceProfileReply> QuorProfileLobbyModel::communityRequest(
    Action action, bool duringGameplay)
{
    if (!m_server || !m_login || !m_online || !m_sceneActive || (m_showingPlayer && !duringGameplay))
        throw ServiceProfileError(ErrorCase::unavailable);
    auto revision = m_requestRevision;
    auto login = *m_login;
    // Uses a client of its own, so m_client and what it has under way are left alone. It is shut
    // down as soon as the result is in.
    auto client = prylservices::ServiceProfileClient::create(
        *m_server, m_environment.http(), m_environment.clock(), m_environment.now);
    client->setSession(login);
    client->setActive(true);
    auto result = co_await sendThrough(client, std::move(action));
    client->shutdown();
    if (auto* reply = std::get_if<Reply>(&result)) {
        // The conditions from the start are tested again, as the player may have signed out or
        // opened a game during the wait. Failures are thrown as they are, without the clean-up
        // that request() does.
        if (m_login != login || m_requestRevision != revision || !m_sceneActive
            || (m_showingPlayer && !duringGameplay))
            throw ServiceProfileError(ErrorCase::sessionChanged);
        serviceAnswered();
        co_return std::move(*reply);
    }
    throw std::get<ServiceProfileError>(result);
}

QCoro::Task<> QuorProfileLobbyModel::forgetCharacter(const Action& action, ServiceProfileError failure,
    std::optional<std::string> account, std::uint64_t revision)
{
    if (!accountUnchanged(revision, account))
        throw ServiceProfileError(ErrorCase::sessionChanged);
    auto character = characterOf(action);
    // An action that names no character leaves nothing to forget, so the failure passes through.
    if (!character)
        throw failure;
    bool moved = failure.kind() == ErrorCase::moved;
    bool deleted = namesADeletedCharacter(failure);
    auto player = m_player;
    std::optional<std::filesystem::path> keptSave;
    const auto listed = profileWithID(*character);
    std::string username = listed ? listed->username : "This character";
    // The open game is closed if it belongs to this character and the character was moved or
    // deleted. After a plain reset that applies just to a Nuzlocke game; another open game stays.
    if (player && player->joinedProfile() && player->joinedProfile()->profile.id == *character
        && (moved || deleted || player->joinedProfile()->profile.nuzlocke())) {
        // Copied before the player is retired and dropped, because the save is kept from this
        // binding afterwards.
        const QuorProfileBinding joined = *player->joinedProfile();
        username = joined.profile.username;
        co_await player->retireAfterServerReset(*character, moved || deleted);
        // Retiring waits, so both the session and the player must still be the same before the
        // lobby lets go of the game.
        if (!accountUnchanged(revision, account) || m_player != player)
            throw ServiceProfileError(ErrorCase::sessionChanged);
        setPlayer(nullptr);
        setShowingPlayer(false);
        // Kept after retirement, when the game no longer runs, and for a deletion alone; a moved
        // or reset character gets no such file.
        if (deleted)
            keptSave = keepSaveOfDeletedCharacter(joined);
    }
    if (!accountUnchanged(revision, account))
        throw ServiceProfileError(ErrorCase::sessionChanged);
    if (deleted)
        logDeletedCharacter(username, *character, failure.code(), keptSave);
    if (m_selected && m_selected->id == *character)
        setSelected(std::nullopt);
    // Taken out of the list at once, so the character is gone even if the reload below fails.
    removeListed(*character);
    if (m_pendingFerryReview && m_pendingFerryReview->profile == *character) {
        m_pendingFerryReview.reset();
        m_ferryReview.reset();
    }
    if (moved) {
        m_movedCharacter = failure.move();
        emit profilesChanged();
    }
    try {
        co_await loadProfiles();
    } catch (...) {
        // The list is already clean; the reset, move or deletion is what the player needs to read.
    }
    // Replaces the service's bare code with an error that names the character and the kept save,
    // if there is one.
    if (deleted)
        throw DeletedCharacter(username, keptSave);
}

std::optional<std::filesystem::path> QuorProfileLobbyModel::keepSaveOfDeletedCharacter(
    const QuorProfileBinding& game)
{
    // Failing to keep the file must not hide the deletion itself: the cause and the folder are
    // logged and the caller goes on with nullopt.
    try {
        return keepDeletedCharacterSave(game);
    } catch (...) {
        qCWarning(lobbyLog).noquote()
            << QStringLiteral("The save of the deleted character %1 could not be kept as a file (%2); its "
                              "battery file stays in the character's folder %3.")
                   .arg(QString::fromStdString(game.profile.username),
                       QString::fromStdString(failureCause(std::current_exception())),
                       QString::fromStdString(game.supportDirectory.string()));
        return std::nullopt;
    }
}

void QuorProfileLobbyModel::logDeletedCharacter(const std::string& username, const std::string& id,
    const std::string& code, const std::optional<std::filesystem::path>& keptSave)
{
    qCWarning(lobbyLog).noquote() << QStringLiteral(
        "The service refused a request naming the character %1 (%2) with the code %3: it "
        "no longer holds the character, which was deleted on another device.%4")
                                         .arg(QString::fromStdString(username), QString::fromStdString(id),
                                             QString::fromStdString(code),
                                             keptSave ? QStringLiteral(
                                                 " Its game here was closed and its save kept as %1.")
                                                            .arg(QString::fromStdString(keptSave->string()))
                                                      : QString());
}

QCoro::Task<> QuorProfileLobbyModel::tellIfDeleted(QuorProfileBinding left)
{
    const std::string& id = left.profile.id;
    // A character that is still listed was not deleted as far as the lobby knows, so no request is
    // spent on it.
    if (!m_login || profileWithID(id))
        co_return;
    const auto revision = m_requestRevision;
    // Sent without request(), which would forget the character and throw; here any other failure
    // is simply ignored.
    const auto result = co_await send(Action::Profile { id });
    const auto* failure = std::get_if<ServiceProfileError>(&result);
    // If the session changed or another game was opened during the wait, the message would land in
    // the wrong place, so nothing is told.
    if (!failure || !namesADeletedCharacter(*failure) || revision != m_requestRevision || m_player)
        co_return;
    const auto keptSave = keepSaveOfDeletedCharacter(left);
    logDeletedCharacter(left.profile.username, id, failure->code(), keptSave);
    setMessage(DeletedCharacter(left.profile.username, keptSave).what());
}

// Runs when the world refuses the game's session and acts only if the service confirms the
// deletion. reconnectProfile then pauses the game, and its join request meets the same refusal,
// which leads through forgetCharacter to the kept save and the message.
QCoro::Task<> QuorProfileLobbyModel::checkRefusedCharacter()
{
    const auto player = m_player;
    if (m_busy || !player || !player->joinedProfile() || !m_client || !m_login || !m_online || !m_sceneActive)
        co_return;
    const auto revision = m_requestRevision;
    // A read alone, which forgets nothing: leaving the game first keeps what it still holds.
    const auto result = co_await send(Action::Profile { player->joinedProfile()->profile.id });
    const auto* failure = std::get_if<ServiceProfileError>(&result);
    // The player is compared with the one held before the wait, so an answer about a game since
    // closed or replaced does nothing.
    if (failure && namesADeletedCharacter(*failure) && m_player == player && revision == m_requestRevision
        && !m_busy)
        co_await reconnectProfile();
}

QCoro::Task<> QuorProfileLobbyModel::signOutAfterRejection()
{
    // The login in memory goes first, so the sign-out holds even if the stored record cannot be
    // removed. No step here closes the open player, which can be reconnected after signing in
    // again.
    setLogin(std::nullopt);
    setProfiles({});
    setSelected(std::nullopt);
    setAccountSecurity(std::nullopt);
    if (m_client)
        m_client->setSession(std::nullopt);
    try {
        co_await m_loginStorage->remove();
    } catch (...) {
        // The session is already gone from memory; the next start-up rejects it again.
    }
}

} // namespace quorhost
