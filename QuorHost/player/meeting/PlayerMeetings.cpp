/*
 * Runs the menu that opens when the player meets another player in the world. A detected meeting
 * goes to present(), which stores the target, then to readyOpened(), which pauses the game and
 * asks for the account's characters before the menu takes choices; incoming requests enter through
 * open() and markReady() instead. m_interaction, m_page and m_ready are the state these steps
 * share, and drop() closes the menu. This object may go while a coroutine waits, so a QPointer is
 * checked afterwards, and the menu's ID tells whether the same menu is still open.
 */
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "QuorHost/display/GameFrameSource.hpp"
#include "QuorHost/support/ShownFailure.hpp"
#include "QuorHost/trading/TradeWords.hpp"
#include "QuorHost/world/PrylInteractionController.hpp"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace quorhost {

using prylservices::QuorServices;

namespace {

// Polling every 20 ms for at most 3 seconds makes about 150 checks at the most.
constexpr std::chrono::seconds accountListWait { 3 };
constexpr std::chrono::milliseconds accountListPoll { 20 };

} // namespace

// The initialiser of m_words reads the member m_surroundings, the parameter having been moved
// from, so the class must declare m_surroundings before m_words.
PlayerMeetings::PlayerMeetings(const PlayerCore& core, const GameFrameSource& frames,
    DetectorFactory makeDetector, Surroundings surroundings)
    : m_core(core)
    , m_frames(frames)
    , m_makeDetector(std::move(makeDetector))
    , m_surroundings(std::move(surroundings))
    // A request left to answer, which takes the same place, comes first.
    , m_words(
          m_surroundings.tradeWordShown, m_surroundings.wordReadingTime,
          [this] { return m_interaction || leftTradeRequest(); }, [this] { m_surroundings.changed(); },
          [this] { return m_screenFrames.taken(); })
{
}

PlayerMeetings::~PlayerMeetings() = default;

QString PlayerMeetings::name() const
{
    return m_interaction ? QString::fromStdString(m_interaction->name) : QString();
}

QStringList PlayerMeetings::info() const
{
    if (!m_interaction)
        return {};
    auto info = m_interaction->interactionDisclosure();
    if (meetsOwnAccount())
        info.append(QString::fromStdString(m_interaction->name)
            + QStringLiteral(" is a character of your own account: characters of one account do not trade or "
                             "exchange with each other."));
    if (m_notice)
        info.append(*m_notice);
    return info;
}

// Prefers the list fetched for a meeting to the one that came with the join, so a character made
// since then is recognised. A fetched list that is empty still replaces the joined one.
bool PlayerMeetings::meetsOwnAccount() const
{
    if (!m_interaction || !m_core.joined)
        return false;
    const auto& characters = m_accountCharacters ? *m_accountCharacters : m_core.joined->accountCharacters;
    return std::ranges::find(characters, m_interaction->peerID) != characters.end();
}

void PlayerMeetings::setAccountCharacterSource(std::function<QCoro::Task<std::vector<std::string>>()> source)
{
    m_accountCharacterSource = std::move(source);
}

// Marks the request with the menu's ID, which learnAccountCharacters() watches. A list that
// arrives is kept even when the menu that asked has closed; a failure leaves the earlier list in
// place.
QCoro::Task<> PlayerMeetings::askAccountCharacters(QUuid id)
{
    // Without a source the mark is not set for this menu, so its wait ends at once.
    if (!m_accountCharacterSource)
        co_return;
    QPointer<PlayerMeetings> self(this);
    m_askingAccount = id;
    std::optional<std::vector<std::string>> listed;
    try {
        listed = co_await m_accountCharacterSource();
    } catch (...) {
        // The menu goes on with the list it had; the service still refuses such a trade itself.
        if (self)
            qCInfo(tradeLog()).noquote() << "The account's characters could not be listed for a meeting:"
                                         << QString::fromStdString(failureCause(std::current_exception()));
    }
    if (!self)
        co_return;
    // A newer menu may have put its own ID here while this request ran, and that menu's wait must
    // not end early.
    if (m_askingAccount == id)
        m_askingAccount.reset();
    if (!listed)
        co_return;
    m_accountCharacters = std::move(listed);
    m_surroundings.changed();
    if (m_interaction && m_interaction->id == id && meetsOwnAccount())
        qCInfo(tradeLog()).noquote() << "No trade or exchange offered:"
                                     << QString::fromStdString(m_interaction->name)
                                     << "is a character of this account.";
}

QCoro::Task<> PlayerMeetings::learnAccountCharacters(QUuid id)
{
    QPointer<PlayerMeetings> self(this);
    // A menu never waits long for the list: without it in time it takes choices, and the list when it comes.
    const QDeadlineTimer answering(accountListWait);
    while (self && m_askingAccount == id && !answering.hasExpired())
        co_await QCoro::sleepFor(accountListPoll);
}

bool PlayerMeetings::allowsTrade() const
{
    return !m_surroundings.joinedNuzlocke() && !meetsOwnAccount();
}

// Empty while the menu still offers its choices; the other pages give the ID by which later
// callbacks recognise this menu.
std::optional<QUuid> PlayerMeetings::presentationID() const
{
    if (!m_core.sceneActive || m_page == PrylInteractionPage::actions || !m_interaction)
        return std::nullopt;
    return m_interaction->id;
}

// Built on first use, by the injected factory when there is one. The callbacks hold a QPointer, so
// a detector that calls after this object is gone gets an empty answer.
PrylInteractionController& PlayerMeetings::detector()
{
    if (m_detector)
        return *m_detector;
    QPointer<PlayerMeetings> self(this);
    PrylInteractionTracker::Current current = [self]() -> std::optional<PrylInteractionContext> {
        return self ? self->currentContext() : std::nullopt;
    };
    PrylInteractionTracker::DisplayNow display = [self]() -> std::optional<PrylInteractionDisplay> {
        return self ? self->currentDisplay() : std::nullopt;
    };
    PrylInteractionTracker::OnInteraction onInteraction
        = [self](const prylworld::RemotePlayer& player, const PrylInteractionContext& context) {
              if (self)
                  self->present(player, context);
          };
    m_detector = m_makeDetector
        ? m_makeDetector(std::move(current), std::move(display), std::move(onInteraction))
        : std::make_unique<PrylInteractionController>(
            std::move(current), std::move(display), std::move(onInteraction));
    return *m_detector;
}

void PlayerMeetings::stopDetection()
{
    if (m_detector)
        m_detector->stop();
}

// Gives a context only when the cartridge, the proven world identity and the presence context name
// the same ROM. The values read first are compared again after the roster is fetched, and a
// difference gives none.
std::optional<PrylInteractionContext> PlayerMeetings::currentContext()
{
    if (!m_surroundings.acceptsInput() || m_surroundings.chatExpanded() || !m_core.ownedCartridge)
        return std::nullopt;
    const QUuid token = m_core.ownedCartridge->token;
    const std::string romID = m_core.ownedCartridge->romID;
    const auto proven = m_core.companions.worldPresence->provenIdentity();
    if (!proven || proven->romID != romID)
        return std::nullopt;
    const auto& presence = m_core.services->presence();
    const auto context = presence->context();
    if (!context || context->romID != romID)
        return std::nullopt;
    const auto scope = m_core.companions.worldOverlay->interactionScope(context->emulationGeneration);
    if (!scope)
        return std::nullopt;
    auto roster = presence->worldRoster(*context);
    if (!roster)
        return std::nullopt;
    // Reading the roster may take in a newer presence state: a roster is never paired with what changed.
    if (!m_surroundings.acceptsInput() || m_core.companions.worldPresence->provenIdentity() != proven
        || !m_core.ownedCartridge || m_core.ownedCartridge->token != token || presence->context() != context
        || m_core.companions.worldOverlay->interactionScope(context->emulationGeneration) != scope)
        return std::nullopt;
    return PrylInteractionContext { token, std::move(*roster), proven->lineage, *scope };
}

std::optional<PrylInteractionDisplay> PlayerMeetings::currentDisplay() const
{
    if (!m_surroundings.acceptsInput())
        return std::nullopt;
    const auto& packet = m_frames.presentationPacket();
    // Without an overlay the players met on that frame were not drawn.
    if (!packet || !packet->overlayRGBA())
        return std::nullopt;
    const auto& frame = packet->frame();
    if (!m_core.companions.worldOverlay->interactionScope(frame.generation()))
        return std::nullopt;
    const auto& presence = *m_core.companions.worldPresence;
    // The world candidate must belong to the very frame on display: with frame 42 shown, a
    // candidate of sequence 41 is refused.
    if (presence.candidateSequence() != frame.sequence() || !presence.currentWorldCandidate())
        return std::nullopt;
    return PrylInteractionDisplay { frame.generation(), frame.sequence(), *presence.currentWorldCandidate() };
}

void PlayerMeetings::present(const prylworld::RemotePlayer& player, const PrylInteractionContext& context)
{
    // Context and display are read afresh, so the meeting is judged against the present state as
    // well as the one it was detected in.
    auto target = prylInteractionTarget(player, context, currentContext(), currentDisplay());
    if (!target)
        return;
    // Taken before target is moved into m_interaction.
    const QUuid id = target->id;
    m_interaction = std::move(target);
    m_page = PrylInteractionPage::actions;
    m_ready = false;
    m_notice.reset();
    m_surroundings.releaseKeyboard();
    m_surroundings.changed();
    detector().stop();
    // Not awaited: it runs to its first suspension and then goes on by itself. It gets the ID so
    // that it can tell this menu from one opened later.
    readyOpened(id);
}

QCoro::Task<> PlayerMeetings::readyOpened(QUuid id)
{
    QPointer<PlayerMeetings> self(this);
    const auto stillOpen = [&] { return self && m_interaction && m_interaction->id == id; };
    // Whether the met player is a character of the account, made since the join or not, decides what the
    // menu offers: it is asked before the menu takes choices.
    askAccountCharacters(id);
    // Pauses the game under the menu.
    co_await m_surroundings.reconcilePlayback();
    if (!stillOpen())
        co_return;
    // The list was asked for before the pause, so it may be here already, and then this does not
    // wait.
    co_await learnAccountCharacters(id);
    if (!stillOpen() || !m_core.sceneActive || !m_surroundings.screen().paused)
        co_return;
    // This may drop the menu, hence the check that follows.
    validate();
    if (!stillOpen())
        co_return;
    m_ready = true;
    m_surroundings.changed();
    announce(prylInteractionIntroduction(*m_interaction, m_surroundings.joinedNuzlocke()));
}

// Opens the menu directly on a page but not yet ready: the caller pauses the game and then calls
// markReady(). A trade or exchange page also forgets an earlier lost connection with the same
// player, so that an old loss does not explain how the new meeting ends.
void PlayerMeetings::open(const PrylInteractionTarget& target, PrylInteractionPage page)
{
    m_interaction = target;
    m_page = page;
    if (page == PrylInteractionPage::trade) {
        m_tradedInLoad = target.cartridgeToken;
        m_tradesLostWith.erase(target.peerID);
    }
    if (page == PrylInteractionPage::social) {
        // tellFinishedExchanges() compares this token with the owned cartridge's: when they
        // differ, a finished exchange is told as one that ended while the player was away.
        m_exchangedInLoad = target.cartridgeToken;
        m_exchangesLostWith.erase(target.peerID);
    }
    m_ready = false;
    m_notice.reset();
    m_surroundings.changed();
    m_words.follow();
    detector().stop();
}

void PlayerMeetings::markReady()
{
    m_ready = true;
    m_surroundings.changed();
}

// Drops the menu when the cartridge, ROM, credential or player it was opened for is no longer the
// current one. Callers must look at m_interaction again afterwards.
void PlayerMeetings::validate()
{
    if (!m_interaction)
        return;
    const auto& target = *m_interaction;
    const auto& account = *m_core.services->account();
    const auto profile = account.profile();
    bool valid = m_core.sceneActive && m_core.services->savePolicy() == QuorServices::SavePolicy::online
        && m_core.ownedCartridge && m_core.ownedCartridge->token == target.cartridgeToken
        && m_core.ownedCartridge->romID == target.romID
        && account.credentialRevision() == target.presence.session.credentialRevision && profile
        && profile->playerID == target.presence.session.playerID;
    // While the menu still offers its choices, the met player must still be in the world; a trade or
    // exchange under way goes on without.
    if (valid && m_page == PrylInteractionPage::actions) {
        // One snapshot serves the three checks, so context, status and peers belong to the same
        // moment.
        const auto snapshot = m_core.services->presence()->snapshot();
        valid = snapshot.context == target.presence
            && snapshot.status == prylservices::PresenceStatus::connected
            && std::ranges::any_of(snapshot.peers, [&](const prylservices::PresencePeer& peer) {
                   return peer.id == target.peerID && peer.romID == target.romID && peer.position.inOverworld;
               });
    }
    if (valid)
        return;
    // target refers into m_interaction, which this resets, so it must not be used from here on.
    drop();
    m_surroundings.reconcileLater();
}

// Closes the menu at once, without waiting. Unlike close(), it neither closes the exchange nor
// withdraws a trade preparation, so it also suits a menu whose session is already gone.
void PlayerMeetings::drop()
{
    // Must come before the reset, since it reads m_interaction and m_page to find the finished
    // exchange the menu was showing.
    noteExchangeShownComplete();
    // A menu the outage closed would otherwise vanish without a word.
    const auto lostWith = m_interaction
            && m_core.services->presence()->snapshot().status == prylservices::PresenceStatus::reconnecting
        ? std::optional(m_interaction->name)
        : std::nullopt;
    if (lostWith && m_page == PrylInteractionPage::trade)
        m_tradesLostWith.insert(m_interaction->peerID);
    // Remembered by player, so that an exchange that turns out not to have been made is put down
    // to the lost connection rather than to the player leaving.
    if (lostWith && m_page == PrylInteractionPage::social)
        m_exchangesLostWith.insert(m_interaction->peerID);
    m_interaction.reset();
    m_ready = false;
    m_notice.reset();
    // An asker still waiting receives its cancellation here. The question is cancelled directly,
    // not through cancelEvolutionMove(), because changed() is called below for the whole closing.
    m_evolutionMove.cancel();
    m_evolutionResultMessage.reset();
    // Said before what the closed menu showed unread, which is told over the game after it.
    if (lostWith)
        tellTradeWord(QString::fromStdString(trading::connectionLostMeetingWord(*lostWith)));
    m_surroundings.changed();
    m_words.follow();
    stopDetection();
}

// Gone comes before covered: content the menu no longer shows is gone even with the chat open.
// Content it does show is covered while the chat is expanded and in sight again once the chat
// closes, if nothing else hides it.
WordsToTell::Showing PlayerMeetings::menuShowing(bool shows) const
{
    using Showing = WordsToTell::Showing;
    if (!shows)
        return Showing::gone;
    const bool covered
        = !m_core.sceneActive || m_surroundings.screen().menuPresented || m_surroundings.chatExpanded();
    return covered ? Showing::covered : Showing::inSight;
}

void PlayerMeetings::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
    m_surroundings.changed();
}

} // namespace quorhost
