#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "PrylFerry/FerryError.hpp"

namespace quorhost {

using prylnetwork::ServiceProfileError;

bool QuorProfileLobbyModel::supportsFerry(
    const std::optional<std::string>& origin, const std::optional<std::string>& pathPrefix) const
{
    return origin && *origin == m_environment.defaultServerOrigin && pathPrefix == "/quor";
}

bool QuorProfileLobbyModel::ferryTravelAvailable() const
{
    return m_server && supportsFerry(m_server->origin, m_server->pathPrefix);
}

void QuorProfileLobbyModel::presentFerryReview(PendingFerryReview pending, ServiceFerryQuoteReview quote)
{
    auto id = pending.id;
    pending.player->setFerryQAPhase("review ferry trip");
    m_pendingFerryReview = std::move(pending);
    m_ferryReview = QuorFerryReview { id, std::move(quote) };
    emit ferryReviewChanged();
}

QCoro::Task<> QuorProfileLobbyModel::cancelFerryReview(QUuid id)
{
    co_await perform([this, id]() -> QCoro::Task<> {
        if (!m_pendingFerryReview || m_pendingFerryReview->id != id || !m_ferryReview
            || m_ferryReview->id != id)
            co_return;
        auto pending = *m_pendingFerryReview;
        co_await pending.departure->abandonUnsent();
        m_pendingFerryReview.reset();
        m_ferryReview.reset();
        pending.player->setFerryQAPhase("idle");
        emit ferryReviewChanged();
    });
}

QCoro::Task<> QuorProfileLobbyModel::confirmFerryReview(QUuid id)
{
    co_await perform([this, id]() -> QCoro::Task<> {
        if (!m_pendingFerryReview || m_pendingFerryReview->id != id || !m_ferryReview
            || m_ferryReview->id != id || m_player != m_pendingFerryReview->player || !m_selected
            || m_selected->id != m_pendingFerryReview->profile || !ferryTravelAvailable() || !m_sceneActive
            || !m_online)
            throw prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
        auto pending = *m_pendingFerryReview;
        m_pendingFerryReview.reset();
        m_ferryReview.reset();
        emit ferryReviewChanged();
        pending.player->setFerryQAPhase("begin");
        co_await pending.departure->begin(std::move(pending.destinationROM));
        co_await arriveAfterDeparture();
        co_await loadProfiles();
        co_await joinBody();
    });
}

QCoro::Task<> QuorProfileLobbyModel::arriveAfterDeparture()
{
    if (!m_selected || !m_server || !m_login)
        throw prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
    auto journey = characterJourney(*m_server, *m_login, *m_selected);
    if (!journey)
        throw ServiceProfileError(ServiceProfileError::Case::unavailable);
    co_await journey->resumeArrival();
}

QCoro::Task<> QuorProfileLobbyModel::checkPendingTravel()
{
    co_await perform([this]() -> QCoro::Task<> {
        if (!m_selected || !m_selected->travel || m_selected->state != Profile::State::travelPending
            || !m_login || !m_server || !m_online || !m_sceneActive || !m_environment.ferry)
            throw ServiceProfileError(ServiceProfileError::Case::unavailable);
        auto profile = m_selected->id;
        auto transfer = m_selected->travel->transfer;
        auto login = *m_login;
        auto server = *m_server;

        auto reply = co_await request(Action::FerryCapabilities {});
        const auto* capabilities = reply.as<prylservices::ServiceFerryCapabilities>();
        if (!capabilities || capabilities->mode == prylservices::ServiceFerryCapabilities::Mode::off) {
            setMessage(
                "Ferry recovery is not available on this server right now. Your journey and Pokémon remain "
                "saved.");
            co_return;
        }
        auto revision = m_requestRevision;
        auto terminal = co_await m_environment.ferry->transferTerminal(server, login, profile, transfer);
        if (revision != m_requestRevision || !m_login || m_login->account != login.account || !m_selected
            || m_selected->id != profile || !m_sceneActive)
            throw ServiceProfileError(ServiceProfileError::Case::sessionChanged);
        co_await loadProfiles();
        setSelected(profileWithID(profile));
        setMessage(terminal
                ? "Travel status refreshed. Select Join Server when your character is ready."
                : "Your journey is saved and still pending. This build cannot complete native ferry "
                  "arrival yet.");
    });
}

} // namespace quorhost
