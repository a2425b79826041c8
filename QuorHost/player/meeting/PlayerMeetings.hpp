#pragma once

#include "QuorHost/companions/WordsToTell.hpp"
#include "QuorHost/display/ScreenFrames.hpp"
#include "QuorHost/player/PlayerCore.hpp"
#include "QuorHost/player/meeting/EvolutionMoveQuestion.hpp"
#include "QuorHost/player/meeting/PrylInteractionChoice.hpp"
#include "QuorHost/player/meeting/PrylInteractionTarget.hpp"
#include "QuorHost/world/PrylInteractionTracker.hpp"

#include "PrylSaveCoordinator/request/TradePreparationClaim.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QTimer;

namespace quorhost {

class GameFrameSource;
class PrylInteractionController;

// Meeting other players: the menu opened when the player walked up to another player and pressed A, or for a
// trade or exchange another player sent; the trade presented in it and the move question of a Pokémon that
// evolved in it; the trade monitor's rounds; and the hand-over of the game to a link battle. A QObject only
// so that its coroutines can tell whether it still exists.
class PlayerMeetings : public QObject {
public:
    // Builds the meeting detector over the meeting context, the displayed frame and the menu it opens.
    using DetectorFactory
        = std::function<std::unique_ptr<PrylInteractionController>(PrylInteractionTracker::Current,
            PrylInteractionTracker::DisplayNow, PrylInteractionTracker::OnInteraction)>;
    // What the player's screen shows now.
    struct Screen {
        bool loaded = false;
        bool busy = false;
        bool saving = false;
        bool paused = true;
        bool menuPresented = false;
        bool showingLibrary = false;
        bool importerPresented = false;
        bool audioInterruptionPending = false;
    };
    // What the meetings need of the rest of the model.
    struct Surroundings {
        std::function<Screen()> screen;
        // The game takes the player's input now.
        std::function<bool()> acceptsInput;
        std::function<bool()> chatExpanded;
        // The own character plays a nuzlocke run.
        std::function<bool()> joinedNuzlocke;
        // A menu opened over the game takes the keyboard.
        std::function<void()> releaseKeyboard;
        // Brings playback in line with what the screen shows: pauses the game under an open menu, plays on
        // under none. The second does it from the event loop.
        std::function<QCoro::Task<>()> reconcilePlayback;
        std::function<void()> reconcileLater;
        // Closes the game menu, so that the battle screen takes its place.
        std::function<void()> closeGameMenu;
        // The save before the game is handed to a battle; true when it succeeded.
        std::function<QCoro::Task<bool>()> saveBeforeBattle;
        // Closes the game menu and plays again.
        std::function<QCoro::Task<>()> resumeFromMenu;
        // The first step of each round of the trade monitor: resumes a game held paused once the hub's
        // synchronisation retry is due.
        std::function<QCoro::Task<>()> retrySaveSynchronization;
        // A ferry departure is saving its source game: trades wait until that save is proven.
        std::function<bool()> ferrySourcePreparing;
        // A private edit holds the game, or its save is still in recovery.
        std::function<bool()> adminHoldsGame;
        // A save commit, or a controlled trade's gameplay or battery write, is under way.
        std::function<bool()> saveWorkPending;
        // The library's file of battle game `sha`; throws LibraryError::missingGame when it is not imported
        // or not `offered`.
        std::function<QCoro::Task<std::filesystem::path>(std::string sha, bool offered)> gameFile;
        // The menu, its page, readiness, notice or the trade's move question or result changed.
        std::function<void()> changed;
        std::function<void()> battlePresentedChanged;
        // How long a word over the game stays in sight before the next one takes its place.
        std::chrono::milliseconds tradeWordShown;
        // How long words stay on the screen uncovered for the player to have read them.
        std::chrono::milliseconds wordReadingTime;
    };

    PlayerMeetings(const PlayerCore& core, const GameFrameSource& frames, DetectorFactory makeDetector,
        Surroundings surroundings);
    ~PlayerMeetings() override;

    // The open meeting menu: the met player, the page shown, whether it takes choices yet, and its notice.
    const std::optional<PrylInteractionTarget>& interaction() const { return m_interaction; }
    bool menuOpen() const { return m_interaction.has_value(); }
    PrylInteractionPage page() const { return m_page; }
    bool ready() const { return m_ready; }
    const std::optional<QString>& notice() const { return m_notice; }
    QString name() const;
    // The information lines: the money label, why a character of the own account is offered no trade, then
    // the notice.
    QStringList info() const;
    // Trading is offered only when the own character plays no nuzlocke run and meets a character of another
    // account.
    bool allowsTrade() const;
    // The menu that shows a trade or an exchange while the scene is active; none otherwise.
    std::optional<QUuid> presentationID() const;

    // The meeting detector, built on first use.
    PrylInteractionController& detector();
    // Stops the detector, if it was ever built.
    void stopDetection();
    // Hands the hub's trade side the steps with which it presents incoming trades and exchanges.
    void installPresentation();

    // Publishes the menu for `target` on `page`, not yet ready, and stops meeting detection under it.
    void open(const PrylInteractionTarget& target, PrylInteractionPage page);
    // The menu takes choices now.
    void markReady();
    // Closes the menu when the met player, the account, the cartridge or the scene no longer hold.
    void validate();
    // Clears the menu without touching playback.
    void drop();
    // Closes the meeting menu and plays on: an exchange is left first (the menu stays while it may not be), a
    // trade preparation not sent is withdrawn, and a move question still open is cancelled.
    QCoro::Task<> close();
    // Handles the menu's option of that id; ignored before the menu is ready or for an id it does not offer.
    void choose(const QString& id);
    // Carries out a choice of the ready meeting menu: a refusal or the card as its notice, or the flow the
    // action starts (the trade screen, the exchange, the battle challenge, closing).
    void chooseAction(PrylInteractionAction action);
    // Speaks while the scene is active and a ready meeting menu is open.
    void announce(const QString& text);
    // Set by the lobby: challenges the player of that presence id to a link battle.
    void setBattleChallengeHandler(std::function<void(std::string peerID)> handler);
    // Set by the lobby: the ids of the account's characters as the service lists them now; throws when it
    // cannot tell. Each meeting menu asks it before it takes choices, so that a character of the account
    // made since the join is offered no trade either.
    void setAccountCharacterSource(std::function<QCoro::Task<std::vector<std::string>>()> source);

    // Open the meeting menu on its exchange or trade page for a request another player sent; a request the
    // game cannot show now is dropped, and one the player left is not shown again by itself.
    QCoro::Task<> presentIncomingSocial(std::string peerID, std::string name);
    QCoro::Task<> presentIncomingTrade(std::string peerID, std::string name);
    // The incoming trade request the player left with EXIT stays open while the game plays on: this line
    // over the game says how to answer it, for as long as the trade screen still holds it and no meeting
    // menu is open; empty otherwise.
    QString leftTradeRequestLine() const;
    // Opens the meeting menu again on the request the player left, at once or, while the game cannot show
    // it, at the first round of the trade monitor that can.
    QCoro::Task<> answerLeftTradeRequest();
    // How the other player ended a trade presented here (declined, withdrew, left), or what became of a
    // trade or an exchange, told over the game once no meeting menu is open; empty otherwise. Words wait
    // their turn, each told once: a word's time runs only while the screen shows it, and a click puts it
    // away, showing the next.
    QString tradeWordLine() const;
    void tellTradeWord(QString word);
    void dismissTradeWord();
    // The screen shows the word's line now, or no longer.
    bool tradeWordInSight() const { return m_words.inSight(); }
    void setTradeWordInSight(bool inSight);
    // The frames of the window the player's screen is drawn in, which the screen sets: a word or a menu is
    // told once a frame drew it, read for as long as it shows.
    ScreenFrames& screenFrames() { return m_screenFrames; }
    // The exchange menu may show its exchange complete now, or what covers the menu (the game menu's sheet,
    // the open chat, the window gone from sight) came or went: the menu tells what it shows once read.
    void noteExchangeShownComplete();
    // The player chose an option of the menu over the game: what it showed drawn is told.
    void menuChosen() { m_words.actedOn(); }
    // The trade presented in the meeting menu finished: shows its evolution's message, or closes the menu.
    QCoro::Task<> finishTradePresentation(bool exchanged);
    // Whether a trade may be prepared now for that admitted save and peer: the hub's gate before it
    // prepares, claims or shows a preparation. Changes nothing.
    bool canPrepareTrade(const prylsavecoordinator::ReconciledSaveSession& session, const std::string& peer,
        bool incoming, bool presented) const;
    // Shows a claimed preparation: another player's opens the meeting menu on its preparing page, this
    // player's confirms the menu already open; either ends with the menu ready. Throws TradePreparationError.
    QCoro::Task<> presentTradePreparation(prylsavecoordinator::TradePreparationClaim claim);

    // The move a Pokémon that evolved in a trade wants to learn, while the player is asked which move it
    // gives up; and the message shown after a traded Pokémon evolved. Both belong to the open meeting.
    const std::optional<QuorEvolutionMovePrompt>& evolutionMovePrompt() const
    {
        return m_evolutionMove.prompt();
    }
    const std::optional<QString>& evolutionResultMessage() const { return m_evolutionResultMessage; }
    void setEvolutionResultMessage(std::optional<QString> message);
    // Asks the player on the meeting's trade page: the slot of the move to forget, or none to keep the
    // moves. Throws prylsavecoordinator::TradeRequestError (retired) while the scene is inactive, no meeting
    // is on its trade page or another question is open; platform::CancellationError when the question is
    // cancelled.
    QCoro::Task<std::optional<int>> requestEvolutionMove(QuorEvolutionMovePrompt prompt);
    // Answers the open question; an answer for another prompt, or a slot that may not be forgotten, is
    // ignored.
    void chooseEvolutionMove(const QUuid& promptID, std::optional<int> slot);
    void cancelEvolutionMove();

    // The trade monitor: a round every second while it runs.
    void startTradeMonitor();
    void stopTradeMonitor();
    bool tradeMonitorRunning() const { return m_tradeMonitor != nullptr; }
    // Whether the screen is calm enough for trade polling; one round of the trade monitor.
    bool tradeMonitorEligible() const;
    QCoro::Task<> pollTradingIfEligible();

    // Link battles: the games of the six regions, which alone may battle.
    static const std::set<std::string, std::less<>>& battleGames();
    // A link battle owns the game, which stands paused under the battle screen.
    bool battlePresented() const { return m_battlePresented; }
    // Hands the game over to a battle: saved with an admitted online session, the meeting menu closed and
    // play paused. True when it is handed over (at once while a battle already owns it); every refusal is
    // only the false result.
    QCoro::Task<bool> prepareBattle();
    // The battle gives the game back: play resumes.
    QCoro::Task<> finishBattle();
    // The file URL of the library's image of battle game `sha`; throws LibraryError::missingGame for a game
    // that may not battle or is not imported, and passes the library's other errors through.
    QCoro::Task<QUrl> battleROMURL(std::string sha);

private:
    // The met player is another character of the own account.
    bool meetsOwnAccount() const;
    // Asks the account's characters for the menu `id`: the menus take the answer whenever it comes.
    QCoro::Task<> askAccountCharacters(QUuid id);
    // Waits a little for the answer asked for the menu `id`.
    QCoro::Task<> learnAccountCharacters(QUuid id);
    // The detector's view of the model, and the menu it opens.
    std::optional<PrylInteractionContext> currentContext();
    std::optional<PrylInteractionDisplay> currentDisplay() const;
    void present(const prylworld::RemotePlayer& player, const PrylInteractionContext& context);
    QCoro::Task<> readyOpened(QUuid id);
    void setNotice(std::optional<QString> notice);
    QCoro::Task<> openFlow(QUuid id, PrylInteractionChoice::Flow flow, std::string peerID);
    // The trade screen asks to retry its preparation's recovery, while the menu opened for another player's
    // preparation still belongs to this game and account: without a request shown the menu closes, telling
    // why; with one it turns to its trade page, ready.
    void preparationRecoveryRequired(QUuid presentationID);
    // The hub's admitted session is still the running cartridge's, the account's and the presence
    // connection's.
    bool tradeAdmissionHolds(const prylsavecoordinator::ReconciledSaveSession& admission) const;
    // Opens the menu for a requester under the admitted session, not yet ready.
    PrylInteractionTarget openIncoming(std::string peerID, std::string name,
        const prylsavecoordinator::ReconciledSaveSession& admission, PrylInteractionPage page);
    QCoro::Task<> runTradeMonitorRound();
    // Closes the trade page held for its game's save check once the hub's synchronisation retry is due.
    QCoro::Task<> releaseHeldTrade();
    // Tells the player, once the roster names the other players, of their own open requests that trade
    // recovery withdrew and of the trades it finished while no trade menu was open; a trade finished with a
    // player this run saw is told without waiting for the roster (the connection lost as it completed).
    void tellRecoveredTrades();
    // Tells the player of each save of this computer that the game start set aside.
    void tellSetAsideSaves();
    // The name the presence roster shows, or showed last, for `playerID`; "the other player" when it never
    // listed them.
    std::string seenName(const std::string& playerID);
    void tellRecoveredDeliveries(
        const std::vector<prylsavecoordinator::RecoveredTradeDelivery>& deliveries, bool whileAway);
    // The word over the game of a trade that trade recovery finished.
    WordToTell recoveredDeliveryWord(
        const prylsavecoordinator::RecoveredTradeDelivery& delivery, bool whileAway);
    // How the meeting menu shows what it `shows` to the player: in sight unless something covers it.
    WordsToTell::Showing menuShowing(bool shows) const;
    // The fact a trade's word tells, whether its menu or the line over the game tells it.
    static std::string tradeFact(const std::string& reservationID);
    // Tells the player, while no meeting menu is open, of the exchanges the hub settled that no exchange
    // menu showed complete; an exchange menu open on one it shows complete tells it.
    void tellFinishedExchanges();
    // The exchange the open exchange menu shows complete now; none while it shows none.
    std::optional<std::string> exchangeShownComplete() const;
    // Opens the menu on the trade page for the incoming request of that requester and readies it.
    QCoro::Task<> openIncomingTrade(std::string peerID, std::string name);
    // The request the player left, while the trade screen still holds it.
    struct LeftTradeRequest {
        std::string requestID;
        std::string peerID;
        std::string name;
    };
    const LeftTradeRequest* leftTradeRequest() const;
    // Keeps the request of the menu being closed, and follows the trade screen until it ends.
    void leaveTradeRequest(const PrylInteractionTarget& target, std::string requestID);
    void followLeftTradeRequest();
    QCoro::Task<> answerLeftTradeRequestWhenReady();
    // Whether the game may be handed over to a battle now; changes nothing.
    bool mayPrepareBattle() const;
    void setBattlePresented(bool presented);

    const PlayerCore& m_core;
    const GameFrameSource& m_frames;
    DetectorFactory m_makeDetector;
    Surroundings m_surroundings;
    std::optional<PrylInteractionTarget> m_interaction;
    PrylInteractionPage m_page = PrylInteractionPage::actions;
    bool m_ready = false;
    std::optional<QString> m_notice;
    std::function<QCoro::Task<std::vector<std::string>>()> m_accountCharacterSource;
    // The account's characters as the service listed them last; the join's list until it answered.
    std::optional<std::vector<std::string>> m_accountCharacters;
    // The menu whose question about the account's characters awaits its answer.
    std::optional<QUuid> m_askingAccount;
    EvolutionMoveQuestion m_evolutionMove;
    std::optional<QString> m_evolutionResultMessage;
    // What each player received in the presented trade, until the trade is reported finished.
    std::optional<QString> m_tradeExchange;
    std::function<void(std::string peerID)> m_battleChallenge;
    bool m_battlePresented = false;
    std::unique_ptr<QTimer> m_tradeMonitor;
    std::unique_ptr<PrylInteractionController> m_detector;
    std::optional<LeftTradeRequest> m_leftTradeRequest;
    QMetaObject::Connection m_leftTradeWatch;
    // The player asked to answer the left request.
    bool m_answeringLeftTradeRequest = false;
    // The line last published, so that the trade screen's polls notify only when it changes.
    QString m_leftTradeLine;
    // The words still to be seen over the game, the one shown first.
    WordsToTell m_words;
    // Gone before the words it tells of frames shown.
    ScreenFrames m_screenFrames { [this](std::uint64_t frame) { m_words.frameShown(frame); } };
    // The load of the game that last showed a trade page: a request of the player's withdrawn in it was left
    // unfinished there, not by an earlier run.
    std::optional<QUuid> m_tradedInLoad;
    // The load of the game that last showed an exchange page: an exchange that finished in another was
    // finished while the player was away.
    std::optional<QUuid> m_exchangedInLoad;
    // The last name the roster showed for each player, for words about one it lists no more.
    std::map<std::string, std::string> m_seenNames;
    // Trades finished while no roster had come, with players this run never saw: told once one names them.
    std::vector<prylsavecoordinator::RecoveredTradeDelivery> m_deliveriesToName;
    // The players whose trade menu of this game the lost connection to the server closed: a request of that
    // trade that recovery ends later ended with the connection, not with the player.
    std::set<std::string> m_tradesLostWith;
    // Likewise the players whose exchange menu of this game the lost connection closed: an acceptance there
    // that never went through was cut off by the connection.
    std::set<std::string> m_exchangesLostWith;
};

} // namespace quorhost
