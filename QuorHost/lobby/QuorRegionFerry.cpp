/*
 * Moves a character to another region in two awaited steps, a quote and a journey.
 * startRegionFerry parks the running game, asks the service for a quote and puts the review in the
 * shared model; boardRegionFerry takes a review and a destination, travels, reloads the profiles
 * and joins the character. The phase in the shared model ties the steps together: a progress goes
 * up before the work, and a review, a notice or an empty phase has to replace it. Ferry errors
 * become notices inside the perform bodies, so a progress still there afterwards means that the
 * body ended some other way.
 */
#include "QuorHost/ferry/FerryRefusals.hpp"
#include "QuorHost/ferry/QuorRegionFerryIntro.hpp"
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"
#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include "PrylServices/ferry/RegionFerryError.hpp"
#include "PrylServices/ferry/ServiceRegionFerryClient.hpp"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace quorhost {

namespace {

using prylservices::ferry::RegionFerryArrival;
using prylservices::ferry::RegionFerryDestination;
using prylservices::ferry::RegionFerryError;
using prylservices::ferry::ServiceRegionFerryClient;

QuorRegionFerryModel& ferry()
{
    return QuorRegionFerryModel::shared();
}

std::string sailingText(const RegionFerryDestination& destination)
{
    std::string text = "Sailing to " + destination.display + "…";
    if (destination.firstVisit)
        text += "\nFirst visit: your new adventure is being prepared.";
    return text;
}

// Each destination of the quote `review` shows, how the character may go there.
QString reviewedDestinations(const QuorRegionFerryReview& review)
{
    // canTravel is tested before firstVisit, so a refused first visit reads as refused. For a
    // region named kanto without a stated reason the result is "kanto (refused: no reason given)".
    QStringList shown;
    for (const auto& destination : review.shownDestinations())
        shown << QString::fromStdString(destination.region) + QStringLiteral(" (")
                + (!destination.canTravel ? QStringLiteral("refused: ")
                            + QString::fromStdString(destination.refusal.value_or("no reason given"))
                        : destination.firstVisit ? QStringLiteral("a first visit")
                                                 : QStringLiteral("a return"))
                + QStringLiteral(")");
    return shown.join(QStringLiteral(", "));
}

// Shows the ferry's refusal `error` of `what` (logged with its cause) in place of the step under way.
void showRefusal(const QString& what, const RegionFerryError& error)
{
    // The log gets the cause, the status unless it is 0 and the text unless it is empty, while the
    // player sees error.message() alone. A status of 503 adds " Status 503." to the cause.
    QString cause = QString::fromStdString(error.what());
    if (error.status() != 0)
        cause += QStringLiteral(" Status %1.").arg(error.status());
    if (!error.text().empty())
        cause += QStringLiteral(" ") + QString::fromStdString(error.text());
    qCWarning(lobbyFerryLog).noquote() << what + QStringLiteral(":") << cause;
    ferry().setPhase(QuorRegionFerryModel::Notice { error.message() });
}

// After an awaited perform, true means that nothing inside it has put up a review or a notice.
bool showingProgress()
{
    const auto& phase = ferry().phase();
    return phase && std::holds_alternative<QuorRegionFerryModel::Progress>(*phase);
}

} // namespace

bool QuorProfileLobbyModel::regionFerryOnline() const
{
    return m_sceneActive && m_online;
}

// Throws the network refusal when the server, the login or the connection is missing, so callers
// ask for the client inside the try that turns RegionFerryError into a notice. The tests also have
// to come before m_server and m_login are dereferenced.
std::unique_ptr<ServiceRegionFerryClient> QuorProfileLobbyModel::regionFerryClient() const
{
    if (!m_server || !m_login || !regionFerryOnline())
        throw RegionFerryError(RegionFerryError::Case::network);
    return std::make_unique<ServiceRegionFerryClient>(
        *m_server, *m_login, m_environment.http(), m_environment.now());
}

// The id is taken by value because it is still needed after loadProfiles has suspended. The
// profile is looked up afresh in the loaded list, and the selection is cleared when the id is no
// longer there.
QCoro::Task<> QuorProfileLobbyModel::regionFerryReload(std::string selecting)
{
    co_await loadProfiles();
    const auto found = std::ranges::find(m_profiles, selecting, &Profile::id);
    setSelected(found == m_profiles.end() ? std::nullopt : std::optional(*found));
}

QCoro::Task<> QuorProfileLobbyModel::regionFerryPark()
{
    if (m_player)
        co_await m_player->parkForProfileSwitch();
    setShowingPlayer(false);
}

QCoro::Task<> QuorProfileLobbyModel::startRegionFerry(std::string destination)
{
    // A sheet already up shows the step under way; without a game there is no harbour to leave from.
    if (ferry().phase() || !m_player)
        co_return;
    if (!m_player->joinedProfile()) {
        ferry().setPhase(QuorRegionFerryModel::Notice { ferryrefusals::noJoinedCharacter });
        co_return;
    }
    // A copy, so that the quote, the review and the log speak of the same character whatever the
    // player does during the waits below.
    const auto profile = m_player->joinedProfile()->profile;
    // The ticket menu closes before the sheet rises over the game.
    std::weak_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(450));
    // The lobby model may be gone after the sleep, so no member may be touched before this test.
    if (alive.expired())
        co_return;
    ferry().setPhase(QuorRegionFerryModel::Progress { "Saving at the harbor…" });
    // The body captures locals by reference, which holds because this coroutine's frame lives on
    // until perform has finished.
    co_await perform([this, &profile, &destination]() -> QCoro::Task<> {
        try {
            // Awaited before the quote, so the service is asked about the character once the game
            // has finished parking.
            co_await regionFerryPark();
            const auto client = regionFerryClient();
            auto quote = co_await client->quote(profile.id);
            QuorRegionFerryReview review { profile, std::move(quote), destination };
            qCInfo(lobbyFerryLog).noquote()
                << QStringLiteral("The region ferry reviews %1 at %2 for %3.")
                       .arg(QString::fromStdString(profile.username),
                           QString::fromStdString(review.quote.region), reviewedDestinations(review));
            // The review is moved away here, so the log line that reads it has to come first.
            ferry().setPhase(std::move(review));
        } catch (const RegionFerryError& error) {
            showRefusal(QStringLiteral("The region ferry could not quote %1's journey")
                            .arg(QString::fromStdString(profile.username)),
                error);
        }
    });
    // Without this the sheet would stay on its progress when the body ended with neither a review
    // nor a ferry refusal.
    if (showingProgress())
        ferry().setPhase(QuorRegionFerryModel::Notice {
            m_message.empty() ? "The ferry is not available right now." : m_message });
}

// Both parameters are copies: the first setPhase below replaces a review held by the shared model,
// and the values are read across several waits.
QCoro::Task<> QuorProfileLobbyModel::boardRegionFerry(
    QuorRegionFerryReview review, RegionFerryDestination destination)
{
    // Returns with the phase untouched, so a review on show stays up.
    const auto region = destination.gameRegion();
    if (!region || !destination.canTravel || !review.quote.atPort)
        co_return;
    ferry().setPhase(QuorRegionFerryModel::Progress { sailingText(destination) });
    const auto journey = ferryJourney(review.profile.username, destination.region);
    qCInfo(lobbyFerryLog).noquote() << QStringLiteral("The region ferry begins %1, %2.")
                                           .arg(journey,
                                               destination.firstVisit ? QStringLiteral("a first visit")
                                                                      : QStringLiteral("a return"));
    std::optional<RegionFerryArrival> arrival;
    co_await perform([this, &review, &destination, &arrival, &journey, region]() -> QCoro::Task<> {
        try {
            const auto client = regionFerryClient();
            // Stays empty for a return. For a first visit the bytes are made from the destination
            // region's game image before the travel is requested.
            std::optional<std::vector<std::uint8_t>> fresh;
            if (destination.firstVisit) {
                auto rom = (co_await requireGameFiles(*region)).image;
                QuorRegionFerryIntro intro;
                fresh = co_await intro.fresh(std::move(rom), region->romSHA1(), review.profile.username);
            }
            // Made once, ahead of the travel, so that the status question below can name the same
            // operation.
            const auto operation = ServiceRegionFerryClient::operationID();
            bool lost = false;
            try {
                arrival = co_await client->travel(review.profile.id, destination.region, operation,
                    review.quote.source, destination.head, fresh);
            } catch (const RegionFerryError& error) {
                // Another kind of refusal is an answer and goes to the outer catch; a network
                // error leaves open whether the travel took place.
                if (error.errorCase() != RegionFerryError::Case::network)
                    throw;
                // A flag, because C++ allows no co_await inside a catch handler and the status has
                // to be awaited.
                lost = true;
            }
            // The travel may have reached the service: its status tells, under the same operation.
            if (lost) {
                try {
                    // A failure here is swallowed and leaves arrival empty, just as an answer
                    // without an arrival does; both end as the network refusal.
                    arrival = co_await client->status(review.profile.id, operation);
                } catch (...) {
                }
                if (!arrival)
                    throw RegionFerryError(RegionFerryError::Case::network);
            }
            qCInfo(lobbyFerryLog).noquote()
                << QStringLiteral("The region ferry arrived: %1 ended.").arg(journey);
            co_await regionFerryReload(review.profile.id);
        } catch (const RegionFerryError& error) {
            showRefusal(QStringLiteral("The region ferry failed %1").arg(journey), error);
        }
    });
    // The arrival decides, not the phase: once the travel is known to have ended the sheet closes,
    // even if the reload after it put up a notice.
    if (arrival) {
        ferry().setPhase(std::nullopt);
        co_await joinSelected();
    } else if (showingProgress()) {
        ferry().setPhase(
            QuorRegionFerryModel::Notice { m_message.empty() ? "The ferry could not sail." : m_message });
    }
}

QCoro::Task<> QuorProfileLobbyModel::backToTheGame()
{
    // With a loaded game on show it is enough to close the sheet and settle playback; otherwise
    // the selected character has to be joined again.
    if (const auto game = m_player; game && game->loaded() && m_showingPlayer) {
        ferry().setPhase(std::nullopt);
        // A refusal may come after the ticket let go of the game: it plays again where nothing holds it.
        co_await game->reconcilePlayback();
        co_return;
    }
    if (m_selected)
        co_await leaveRegionFerry(*m_selected);
    else
        ferry().setPhase(std::nullopt);
}

QCoro::Task<> QuorProfileLobbyModel::leaveRegionFerry(Profile profile)
{
    ferry().setPhase(std::nullopt);
    if (!m_selected || m_selected->id != profile.id)
        setSelected(std::move(profile));
    co_await joinSelected();
}

} // namespace quorhost
