/*
 * Takes the selected character from the lobby into a running game. joinBody first refreshes a
 * Nuzlocke character, settles any saved ferry journey and loads the game file, and only then
 * pauses or parks the open game and sends Join. The reply leads either to a renewal of the game
 * already open for that character or to a new player built on the character's own folder and
 * credentials. Failures travel as exceptions to perform, which shows them and clears the busy
 * state.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/LobbyErrorText.hpp"

#include "PrylFerry/FerryError.hpp"
#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"

namespace quorhost {

namespace {

using prylnetwork::ServiceProfileError;

[[noreturn]] void missingGame()
{
    throw prylruntime::LibraryError(prylruntime::LibraryError::Case::missingGame);
}

} // namespace

QCoro::Task<> QuorProfileLobbyModel::joinSelected()
{
    co_await perform([this]() -> QCoro::Task<> { co_await joinBody(); });
}

// Returns nullopt when no journey is left to settle, and otherwise a terminal response, which the
// caller must retire once the join has succeeded.
QCoro::Task<std::optional<FerryRecoveryResponse>> QuorProfileLobbyModel::settleJourney(
    LobbyFerryJourney& journey)
{
    co_await journey.adoptPendingIfNeeded();
    if (co_await journey.hasUnresolvedJourney() && ferryTravelAvailable()) {
        if (!co_await journey.pendingIsCancel())
            co_await journey.resumeArrival();
    }
    // Asked a second time because adopting or resuming above may have resolved the journey.
    if (!co_await journey.hasUnresolvedJourney())
        co_return std::nullopt;
    if (m_player && m_player->loaded())
        co_await m_player->discardHeldFerrySource();
    auto reply = co_await request(Action::FerryCapabilities {});
    const auto* capabilities = reply.as<prylservices::ServiceFerryCapabilities>();
    if (!capabilities)
        throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
    auto response = co_await journey.recover(*capabilities);
    if (!response.terminal)
        throw ServiceProfileError::server("ferry_recovery_required");
    // A cancelled journey may finish while ferry travel is unavailable, but any other terminal
    // state has to wait: "cancelled" passes here, and anything else throws the pending error.
    if (response.state != "cancelled" && !ferryTravelAvailable())
        throw ServiceProfileError::server("ferry_destination_activation_pending");
    co_return response;
}

QCoro::Task<std::optional<FerryRecoveryResponse>> QuorProfileLobbyModel::finishSavedJourney(
    LobbyFerryJourney& journey, std::string id)
{
    // The failure is kept outside the handler because the journal still has to be awaited, which a
    // catch block does not permit.
    std::exception_ptr failure;
    try {
        co_return co_await settleJourney(journey);
    } catch (...) {
        failure = std::current_exception();
    }
    logFerryFailure(QStringLiteral("The saved journey of the character %1 was not finished")
                        .arg(QString::fromStdString(id)),
        failure);
    // A failure the lobby would tell only in general words says instead that the journey is kept and how
    // to finish it.
    bool kept = false;
    // The journal is read just for failures with general wording; one that has its own explanation
    // is rethrown unchanged. If the journal cannot be read, kept stays false and the original
    // failure is the one told.
    if (describedInGeneral(failure)) {
        try {
            kept = co_await journey.hasUnresolvedJourney();
        } catch (...) {
            logFerryFailure(QStringLiteral("The ferry journal could not be read"), std::current_exception());
        }
    }
    if (kept)
        throw KeptFerryJourney(selectedTravelling());
    std::rethrow_exception(failure);
}

bool QuorProfileLobbyModel::selectedTravelling() const
{
    return m_selected && m_selected->state == Profile::State::travelPending;
}

QCoro::Task<> QuorProfileLobbyModel::joinBody()
{
    if (!m_selected || !m_server)
        throw ServiceProfileError(ServiceProfileError::Case::invalidRequest);
    if (!m_login)
        throw ServiceProfileError::server("ferry_recovery_required");
    auto server = *m_server;
    auto character = *m_selected;

    // The listed copy of a Nuzlocke character may be out of date about its run, so it is fetched
    // again before the run is judged. The id is compared so that a reply about another character
    // is refused.
    if (character.nuzlocke()) {
        auto reply = co_await request(Action::Profile { character.id });
        const auto* fresh = reply.as<Reply::Profile>();
        if (!fresh || fresh->profile.id != character.id)
            throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
        character = fresh->profile;
        setSelected(character);
    }
    // A run that ended or lacks its rules cannot be joined, and its character gets no ferry access either:
    // say why before the ferry steps would fail without saying it.
    if (auto issue = nuzlockeJoinIssue(character)) {
        setMessage(*issue);
        co_return;
    }

    auto journey = characterJourney(server, *m_login, character);
    std::optional<FerryRecoveryResponse> recovered;
    if (journey) {
        recovered = co_await finishSavedJourney(*journey, character.id);
        // Settling a journey can change the character's region and ROM, so the list is loaded
        // again and the join goes on with the fresh entry. A character that is gone or not
        // initialized stops it here.
        if (recovered) {
            co_await loadProfiles();
            auto found = profileWithID(character.id);
            if (!found || found->state != Profile::State::initialized)
                throw prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
            character = *found;
            setSelected(character);
        }
    }

    // A character still marked as travelling, with no journey settled on this device, cannot be
    // joined.
    if (!recovered && character.state == Profile::State::travelPending)
        throw ServiceProfileError::server("ferry_recovery_required");

    // Loaded before the open game is touched: a missing file ends the join while that game is
    // neither paused nor parked.
    auto loaded = co_await requireGameFiles(character.region);
    if (loaded.game.romSHA1 != character.rom)
        missingGame();

    // True just when the open, loaded game already belongs to this character. It is then paused
    // and given the new join; any other player is parked to make room.
    bool renewal = m_player && m_player->joinedProfile()
        && m_player->joinedProfile()->profile.id == character.id && m_player->loaded();
    if (m_player) {
        if (renewal)
            co_await m_player->pauseForProfileRenewal();
        else
            co_await m_player->parkForProfileSwitch();
    }

    std::optional<std::string> modes;
    if (character.nuzlocke())
        modes = prylservices::ServiceNuzlockeModes::clientForROM(character.rom);
    auto reply = co_await request(Action::Join { character.id, modes });
    const auto* joined = reply.as<Reply::Joined>();
    if (!joined || joined->join.profile.id != character.id)
        throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
    auto join = joined->join;
    // The journey is retired only after the service has confirmed the join. If the request fails,
    // the record remains and the next attempt can settle it again.
    if (recovered)
        co_await journey->retireAfterAuthoritativeJoin(join, *recovered);

    // The running game carries on with the new join, so the image loaded above is not used on this
    // path.
    if (renewal && m_player) {
        co_await m_player->applyProfileRenewal(join, server);
        if (m_login)
            m_player->configureFerryAccount(ferryAccess(server, *m_login, join.profile));
        setSelected(join.profile);
        setShowingPlayer(true);
        co_return;
    }

    // Checked again, now against the profile in the join reply, which may name another ROM than
    // the one checked before the request.
    if (loaded.game.romSHA1 != join.profile.rom)
        missingGame();
    // Server, authority account and character id together form the scope. The support folder and
    // the keychain account both derive from this digest, so two characters do not share either.
    auto digest = characterScopeDigest(server, join.authorityAccount, join.profile.id);
    auto supportDirectory = characterSupportDirectory(
        m_environment.applicationSupport, m_legacy->profile(), server, join.profile.id, digest);
    auto keychainAccount = characterKeychainAccount(digest);
    auto storage = m_environment.credentialStorage(m_serviceNamespace, keychainAccount);
    {
        // The join's credentials are applied to the storage before makeGame receives that same
        // storage.
        auto account = prylservices::ServiceAccount::create(storage);
        co_await account->restore();
        co_await account->apply(join.provisioning(server));
    }
    // The login may have been cleared during the waits above, and the binding below reads it.
    if (!m_login)
        throw ServiceProfileError(ServiceProfileError::Case::credentialRejected);
    std::vector<std::string> accountCharacters;
    for (const auto& listed : m_profiles)
        accountCharacters.push_back(listed.id);
    QuorProfileBinding binding { m_login->account, m_login->login, join.profile, join.authorityAccount,
        supportDirectory, keychainAccount, join.expiresAt, std::move(accountCharacters) };
    auto player = m_environment.makeGame(std::move(binding), storage);
    player->configureFerryAccount(ferryAccess(server, *m_login, join.profile));
    player->setRegionFerryClerk(regionFerryGate());
    player->setAccountCharacterSource(accountCharacterSource());
    giveFerryRoutes(*player);
    // The player may call the handler after the lobby is gone. The weak pointer is tested before
    // this is used.
    std::weak_ptr<bool> alive = m_alive;
    player->setWorldSessionRefusedHandler([this, alive] {
        if (!alive.expired())
            checkRefusedCharacter();
    });

    // The player is shown once its ferry access and handlers are set, and the game starts last,
    // after the scene state and the library are up to date.
    setPlayer(player);
    setShowingPlayer(true);
    setSelected(join.profile);
    co_await player->setSceneActive(m_sceneActive);
    co_await player->refreshLibrary();
    co_await player->playLibraryGame(std::move(loaded));
}

} // namespace quorhost
