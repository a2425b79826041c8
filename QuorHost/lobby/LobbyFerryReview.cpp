/*
 * Takes a durable ferry trip from its quote through the player's review to the arrival, and clears
 * up when it fails. Preparing a trip stores two matching halves, the pending departure in
 * m_pendingFerryReview and the shown quote in m_ferryReview, which are set and cleared together;
 * cancelling or confirming must name their shared id. The steps run inside perform, and a join
 * that follows them waits until it has returned with m_message empty. After a failed departure the
 * journal decides whether the journey is kept or dropped. A separate check asks the service about
 * a character left travelling.
 */
#include "QuorHost/ferry/FerryRefusals.hpp"
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/LobbyErrorText.hpp"
#include "QuorHost/support/ShownFailure.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylSaveCoordinator/AwaitedOutcome.hpp"
#include "PrylServices/ferry/ServiceFerryClient.hpp"

#include <QLoggingCategory>
#include <QScopeGuard>

namespace quorhost {

Q_LOGGING_CATEGORY(lobbyFerryLog, "tellurim.ferry")

void logFerryFailure(const QString& what, std::exception_ptr failure)
{
    qCWarning(lobbyFerryLog).noquote()
        << what + QStringLiteral(":") << QString::fromStdString(failureCause(std::move(failure)));
}

QString ferryJourney(const std::string& username, const std::string& destination)
{
    return QStringLiteral("the journey of %1 to %2")
        .arg(QString::fromStdString(username), QString::fromStdString(destination));
}

using prylnetwork::ServiceProfileError;

namespace {

[[noreturn]] void reviewScopeChanged()
{
    throw prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
}

// A first visit makes the destination's game play a new game's introduction; one whose introduction no
// driver can play is refused before anything is sent, by the check the arrival itself would meet.
void requireNewGameCanStart(const ServiceFerryQuoteReview& quote)
{
    // Two lookups are needed: one region leads to the ROM for the introduction check, the other to
    // the title for the refusal. A name that either does not know counts as a changed scope.
    const auto region = prylferry::ferryRegion(quote.destination);
    const auto shown = prylservices::ServiceGameRegion::fromRawValue(quote.destination);
    if (!region || !shown)
        reviewScopeChanged();
    if (quote.firstVisit && !prylfeatures::gameManagedIntroPlays(prylferry::rom(*region)))
        throw ferryrefusals::FerryRefusal(ferryrefusals::newGameUnavailable(shown->title()));
}

} // namespace

// Falls back to the profile id when the character is no longer in the list, so the log line can
// still name the journey.
QString QuorProfileLobbyModel::pendingJourney(
    const PendingFerryReview& pending, const std::string& destination) const
{
    const auto traveller = profileWithID(pending.profile);
    return ferryJourney(traveller ? traveller->username : pending.profile, destination);
}

// Both parts must match exactly, and a missing origin or prefix gives false: the default origin
// with "/quor" passes, the same origin with "/quor/2" does not.
bool QuorProfileLobbyModel::supportsFerry(
    const std::optional<std::string>& origin, const std::optional<std::string>& pathPrefix) const
{
    return origin && *origin == m_environment.defaultServerOrigin && pathPrefix == "/quor";
}

bool QuorProfileLobbyModel::ferryTravelAvailable() const
{
    return m_server && supportsFerry(m_server->origin, m_server->pathPrefix);
}

// Holds the running game as the source and puts the quote up for review. The trip itself begins
// only in confirmFerryReview.
QCoro::Task<> QuorProfileLobbyModel::runFerryQA(Region destination)
{
    co_await perform([this, destination]() -> QCoro::Task<> {
        // Only the retail regions travel by the durable ferry; the replacements have the region ferry.
        const auto region = prylferry::ferryRegion(destination.rawValue());
        // A pending review blocks another, since storing a second one would replace the departure
        // that still has to be begun or abandoned.
        if (m_pendingFerryReview || !ferryTravelAvailable() || !m_player || !region || !m_selected
            || m_selected->region == destination)
            reviewScopeChanged();
        const auto player = m_player;
        const auto profile = m_selected->id;
        // The destination's image is read before the running game is asked to prepare, so a
        // failure to get it ends the trip while no source is held.
        auto destinationROM = (co_await requireGameFiles(destination)).image.bytes();
        player->setFerryQAPhase("source preparation");
        const auto departure = co_await player->prepareFerryQA(*region);
        std::optional<ServiceFerryQuoteReview> quote;
        std::exception_ptr failure;
        try {
            quote = departure->quoteReview();
            if (quote->destination != destination.rawValue())
                reviewScopeChanged();
        } catch (...) {
            // C++ does not allow co_await inside a catch handler, so the failure is stored here
            // and the departure abandoned after the block. confirmFerryReview and its clean-up
            // follow the same pattern.
            failure = std::current_exception();
        }
        if (failure) {
            try {
                co_await departure->abandonUnsent();
            } catch (...) {
                // The quote's failure is what the player is told.
            }
            std::rethrow_exception(failure);
        }
        // The image travels with the pending review, so the confirmation can begin the trip
        // without reading the game file again.
        presentFerryReview(
            PendingFerryReview { QUuid::createUuid(), profile, player, departure, std::move(destinationROM) },
            std::move(*quote));
    });
}

QCoro::Task<> QuorProfileLobbyModel::resumeFerryQA()
{
    co_await perform([]() -> QCoro::Task<> {
        reviewScopeChanged();
        co_return;
    });
    if (m_message.empty())
        co_await joinSelected();
}

void QuorProfileLobbyModel::presentFerryReview(PendingFerryReview pending, ServiceFerryQuoteReview quote)
{
    qCInfo(lobbyFerryLog).noquote() << QStringLiteral("The ferry reviews %1, %2.")
                                           .arg(pendingJourney(pending, quote.destination),
                                               quote.firstVisit ? QStringLiteral("a first visit")
                                                                : QStringLiteral("a return"));
    // The id is copied, and the player used, before pending is moved into its member.
    auto id = pending.id;
    pending.player->setFerryQAPhase("review ferry trip");
    m_pendingFerryReview = std::move(pending);
    m_ferryReview = QuorFerryReview { id, std::move(quote) };
    emit ferryReviewChanged();
}

QCoro::Task<> QuorProfileLobbyModel::cancelFerryReview(QUuid id)
{
    co_await perform([this, id]() -> QCoro::Task<> {
        // An outdated id or a review already settled ends quietly here, whereas a confirmation
        // throws.
        if (!m_pendingFerryReview || m_pendingFerryReview->id != id || !m_ferryReview
            || m_ferryReview->id != id)
            co_return;
        auto pending = *m_pendingFerryReview;
        // Abandoning comes before the resets: if it throws, both halves stay stored and the same
        // id can be cancelled again.
        co_await pending.departure->abandonUnsent();
        qCInfo(lobbyFerryLog).noquote()
            << QStringLiteral("The player stayed: %1 was not taken.")
                   .arg(pendingJourney(pending, m_ferryReview->quote.destination));
        m_pendingFerryReview.reset();
        m_ferryReview.reset();
        pending.player->setFerryQAPhase("idle");
        emit ferryReviewChanged();
    });
}

QCoro::Task<> QuorProfileLobbyModel::confirmFerryReview(QUuid id)
{
    // Lives in this coroutine's frame, which waits for perform, so the step below may hold it by
    // reference.
    bool arrived = false;
    co_await perform([this, id, &arrived]() -> QCoro::Task<> {
        // Much can change while the review is on show, so the trip goes on only if the same game
        // object, the same selected character and a usable server are still there. This runs
        // before anything is cleared, and a failure leaves the review stored.
        if (!m_pendingFerryReview || m_pendingFerryReview->id != id || !m_ferryReview
            || m_ferryReview->id != id || m_player != m_pendingFerryReview->player || !m_selected
            || m_selected->id != m_pendingFerryReview->profile || !ferryTravelAvailable() || !m_sceneActive
            || !m_online)
            reviewScopeChanged();
        requireNewGameCanStart(m_ferryReview->quote);
        const auto journey = pendingJourney(*m_pendingFerryReview, m_ferryReview->quote.destination);
        auto pending = *m_pendingFerryReview;
        // Cleared before the trip begins, so a second confirmation with the same id finds nothing
        // and cannot begin it twice. The local copy keeps the game and the departure alive through
        // the awaits that follow.
        m_pendingFerryReview.reset();
        m_ferryReview.reset();
        emit ferryReviewChanged();
        pending.player->setFerryQAPhase("begin");
        std::exception_ptr failure;
        try {
            qCInfo(lobbyFerryLog).noquote() << QStringLiteral("The ferry begins %1.").arg(journey);
            co_await pending.departure->begin(pending.destinationROM);
            setShowingPlayer(false);
            pending.player->setFerryQAPhase("destination arrival");
            co_await arriveAfterDeparture();
            co_await loadProfiles();
            // Set only after the reload: a failure in the arrival or in loading the characters
            // takes the failure path too, and no join follows.
            arrived = true;
            qCInfo(lobbyFerryLog).noquote() << QStringLiteral("The ferry arrived: %1 ended.").arg(journey);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logFerryFailure(QStringLiteral("The confirmed ferry journey failed"), failure);
            // The settling comes first because it reloads the characters, and selectedTravelling
            // should judge the refreshed selection. If no journey is known to be kept, the
            // original failure goes on unchanged.
            if (co_await settleFailedDeparture(pending))
                throw KeptFerryJourney(selectedTravelling());
            std::rethrow_exception(failure);
        }
    });
    if (arrived && m_message.empty())
        co_await joinSelected();
}

QCoro::Task<bool> QuorProfileLobbyModel::settleFailedDeparture(const PendingFerryReview& pending)
{
    // The journal is the source of truth: a journey it holds may have reached the service and is finished
    // by the next join; one it does not hold never left, so the departure is dropped and its source
    // released.
    std::optional<bool> unresolved;
    try {
        if (m_server && m_login)
            unresolved = co_await unresolvedJourney(ferryJournal(m_environment.applicationSupport,
                m_server->origin, m_server->pathPrefix.value_or(""), m_login->account, pending.profile));
    } catch (...) {
        logFerryFailure(QStringLiteral("The ferry journal could not be read"), std::current_exception());
    }
    bool discarded = false;
    // There are three outcomes: false when the journal was read and holds no open journey, true
    // when it holds one, and empty when it could not be read or no server or login was left. Only
    // false abandons the departure. Empty shares the other branch with true, since the journey may
    // have left, but still returns false below, so the caller reports the original failure.
    if (unresolved == false) {
        try {
            co_await pending.departure->abandonUnsent();
        } catch (...) {
            logFerryFailure(QStringLiteral("The departure that never left could not be dropped"),
                std::current_exception());
        }
    } else if (pending.player->hasHeldFerrySource()) {
        // The held game is saved, and what remains of the journey is the journal's: the game leaves the
        // world, so that the player may take up any character while the journey waits for its next join.
        try {
            co_await pending.player->discardHeldFerrySource();
            discarded = true;
        } catch (...) {
            logFerryFailure(
                QStringLiteral("The game the ferry held could not be let go"), std::current_exception());
        }
    }
    // The player is also hidden when letting go failed and the game is still held as a source.
    if (discarded || pending.player->hasHeldFerrySource())
        setShowingPlayer(false);
    if (unresolved != true)
        co_return false;
    // The service may now hold the character as travelling, which decides what its next join does.
    try {
        co_await loadProfiles();
        // Selects by id again, so that the selection carries the state from the reloaded list. If
        // the reload fails, that is only logged and the journey still counts as kept.
        setSelected(profileWithID(pending.profile));
    } catch (...) {
        logFerryFailure(QStringLiteral("The characters could not be reloaded"), std::current_exception());
    }
    co_return true;
}

QCoro::Task<> QuorProfileLobbyModel::arriveAfterDeparture()
{
    if (!m_selected || !m_server || !m_login)
        reviewScopeChanged();
    auto journey = characterJourney(*m_server, *m_login, *m_selected);
    // An empty optional also differs from "arrived", so a final reply that names no state ends as
    // a conflict as well.
    if (co_await journey->resumeArrival() != "arrived")
        throw prylferry::FerryError(prylferry::FerryError::Case::conflict);
}

// Sends one status query for the transfer and tells whether its reply is terminal. The parameters
// are taken by value so that they live in the coroutine's own frame while it is suspended.
QCoro::Task<bool> QuorProfileLobbyModel::transferTerminal(prylservices::ServiceProfile server,
    prylservices::ServiceLoginSession login, std::string profile, std::string transfer)
{
    auto client = prylservices::ferry::ServiceFerryClient::create(
        std::move(server), m_environment.http(), m_environment.clock());
    // Shut down on every way out, which ends a request still in flight.
    const auto shutdown = qScopeGuard([client] { client->shutdown(); });
    client->setSession(login);
    client->setActive(true);
    auto request
        = prylferry::FerryRequest::make(login.account, std::move(profile), prylferry::FerryAction::status,
            { { "selector", prylferry::FerryValue::Object { { "transfer", std::move(transfer) } } } },
            platform::freshIdentifier());
    // The client answers through a callback, which awaitOutcome turns into something this
    // coroutine can await.
    const auto response
        = co_await prylsavecoordinator::awaitOutcome<prylferry::FerryResponse, ServiceProfileError>(
            [&](auto done) { client->query(std::move(request), done); });
    co_return response.terminal();
}

QCoro::Task<> QuorProfileLobbyModel::checkPendingTravel()
{
    bool resumable = false;
    co_await perform([this, &resumable]() -> QCoro::Task<> {
        if (!m_selected || !m_selected->travel || m_selected->state != Profile::State::travelPending
            || !m_login || !m_server || !m_online || !m_sceneActive)
            throw ServiceProfileError(ServiceProfileError::Case::unavailable);
        // Copies, because the selection and the login can change during the awaits below, and the
        // test after the query compares them with the values from the start.
        auto profile = m_selected->id;
        auto transfer = m_selected->travel->transfer;
        auto login = *m_login;
        auto server = *m_server;

        auto reply = co_await request(Action::FerryCapabilities {});
        const auto* capabilities = reply.as<prylservices::ServiceFerryCapabilities>();
        // A reply of another type is handled like a ferry that is switched off: the player gets
        // the message, and resumable stays false, so no join follows.
        if (!capabilities || capabilities->mode == prylservices::ServiceFerryCapabilities::Mode::off) {
            setMessage(
                "Ferry recovery is not available on this server right now. Your journey and Pokémon remain "
                "saved.");
            co_return;
        }
        // Taken after the capabilities request, so it covers the transfer query alone. With 7
        // taken here and 8 found afterwards, the answer belongs to an earlier state and is given
        // up as a changed session.
        auto revision = m_requestRevision;
        const bool terminal = co_await transferTerminal(server, login, profile, transfer);
        if (revision != m_requestRevision || !m_login || m_login->account != login.account || !m_selected
            || m_selected->id != profile || !m_sceneActive)
            throw ServiceProfileError(ServiceProfileError::Case::sessionChanged);
        co_await loadProfiles();
        setSelected(profileWithID(profile));
        // A finished transfer leaves the join to the player: resumable stays false, and only the
        // refreshed character and the message remain.
        if (terminal) {
            setMessage("Travel status refreshed. Select Join Server when your character is ready.");
            co_return;
        }
        // The join adopts the journey into the journal, or finds it there, and finishes its arrival where
        // this server offers ferry travel; elsewhere the journey can only wait. The check itself thereby
        // joins the game, where it would otherwise only refresh the character: a journey still under way
        // could then be finished by no step the lobby offers, and the character would stay stranded.
        resumable = ferryTravelAvailable() && m_selected && m_selected->id == profile;
        if (!resumable)
            setMessage("Your journey is saved and still pending. This build cannot complete native ferry "
                       "arrival yet.");
    });
    // The join starts only after perform has returned. A check that failed before setting
    // resumable, or that ended with a message, does not reach it.
    if (resumable && m_message.empty())
        co_await joinSelected();
}

} // namespace quorhost
