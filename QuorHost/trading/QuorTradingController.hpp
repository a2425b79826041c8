#pragma once

#include "QuorHost/trading/QuorTradeModel.hpp"
#include "QuorHost/trading/QuorTradingHub.hpp"
#include "QuorHost/trading/QuorTradingRecords.hpp"
#include "QuorHost/trading/QuorTradingServices.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// Binds the trade screen of one running game to the online save hub's trade part. It decides what the
// screen shows, what may be pressed and which texts the player reads; the hub does everything that changes
// the ledger, the trade journal or the save. Every operation takes the revision as its epoch at its start
// and re-checks it, the save context and the screen's snapshot after each wait, so stale work never reaches
// the screen. The hub creates one controller and keeps it; the controller holds the hub weakly, and the
// model's actions hold the controller weakly. Main thread only.
class QuorTradingController : public std::enable_shared_from_this<QuorTradingController> {
public:
    // Which cartridge, ROM and emulator generation the running game is.
    using Identity = std::function<QCoro::Task<prylsavecoordinator::SaveReconciliationSelection>()>;
    // The cartridge image of a selection; throws when it cannot be read.
    using ROMData
        = std::function<std::vector<std::uint8_t>(const prylsavecoordinator::SaveReconciliationSelection&)>;
    // The trade screen the player model shows now, none when it shows none.
    using PresentationID = std::function<std::optional<QUuid>()>;
    // The monotonic clock the polls are timed on.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Sleeps on that clock; the wait between two looks at a trade preparation.
    using Sleep = std::function<QCoro::Task<>(std::chrono::steady_clock::duration)>;

    static std::shared_ptr<QuorTradingController> create(
        std::weak_ptr<QuorTradingHub> coordinator, std::shared_ptr<QuorTradingServices> services,
        Identity identity, ROMData romData, PresentationID presentationID,
        Clock clock = [] { return std::chrono::steady_clock::now(); }, Sleep sleep = sleepOnClock);

    QuorTradingController(const QuorTradingController&) = delete;
    QuorTradingController& operator=(const QuorTradingController&) = delete;

    // The trade screen's model, built on the first read.
    QuorTradeModel& model();
    // Drops the per-save state and shows the loading screen; the hub calls it when the save the screen was
    // built on stops being valid.
    void invalidate();
    // Reloads the screen through the model.
    QCoro::Task<> refresh();
    // Polls the ledger when a poll is due: at most one at a time, none while the screen is opened or busy,
    // one a second while something trade-related is pending and one every two seconds otherwise, five
    // seconds after the ledger asked to slow down. Returns at once when no poll is due. Never fails.
    QCoro::Task<> poll();
    // Binds the screen to the player `peerID`, reloads it, starts the trade preparation when the screen
    // allows it and selects the player. Called when the player picks Trade on another player.
    QCoro::Task<> open(std::string peerID);
    // Follows the presence roster as it changes, so that a shown request's other player whose game left it
    // and came back between two polls is still seen to have been away.
    void rosterChanged();
    // Withdraws the trade preparation of the trade screen `presentationID`, which closes before a request was
    // sent, once the screen's running action has settled. One withdrawal runs at a time; a second call shares
    // its outcome. Throws the hub's failure to withdraw.
    QCoro::Task<> cancelUnsentPreparation(QUuid presentationID);

    // What the player reads of a request that expired.
    static constexpr const char* expiredText = "The trade request expired.";
    // What the shown screen's poll says of a trade preparation the server changed under it.
    static constexpr const char* preparationChangedText
        = "The trade preparation changed on the server and no longer fits this game. Go back to the game "
          "and choose Trade again to start a new one.";

    // Whether a player running `peerROM` can trade with this game, and the region a cartridge plays in.
    static bool tradeable(const std::string& peerROM, const std::string& own);
    static std::string regionTitle(const std::string& romSHA1);

    // Installed by the player model.
    std::function<QCoro::Task<>(std::string peerID, std::string name)> onIncomingRequest;
    std::function<QCoro::Task<>(bool exchanged)> onTradeFinished;
    // What the player is told over the game as a trade screen closes: called before onTradeFinished.
    std::function<void(std::string word)> onTradeWord;
    // What each player received in the trade that finishes next: called before onTradeFinished.
    std::function<void(std::string word)> onTradeExchange;
    std::function<void(QUuid presentationID)> onPreparationRecoveryRequired;

private:
    QuorTradingController(std::weak_ptr<QuorTradingHub> coordinator,
        std::shared_ptr<QuorTradingServices> services, Identity identity, ROMData romData,
        PresentationID presentationID, Clock clock, Sleep sleep);

    using Context = trading::Context;
    using Intent = std::shared_ptr<trading::SelectedIntent>;

    static QCoro::Task<> sleepOnClock(std::chrono::steady_clock::duration duration);

    // Core.
    std::unique_ptr<QuorTradeModel> makeModel();
    template <typename... Arguments>
    static QCoro::Task<> callQuietly(std::weak_ptr<QuorTradingController> weak,
        QCoro::Task<> (QuorTradingController::*operation)(Arguments...), Arguments... arguments);
    static QCoro::Task<QuorTradeQuote> quoteThrough(
        std::weak_ptr<QuorTradingController> weak, QuorTradeSelection selection);
    static QuorTradeSnapshot loadingSnapshot();
    void settled();
    void finishPresentationIfReady();
    // Fails with the "details changed" text unless the model still shows `snapshotID`.
    void requireSnapshot(QUuid snapshotID) const;
    QCoro::Task<> prepare(QUuid snapshotID);
    QCoro::Task<> prepareSteps(
        std::uint64_t epoch, std::optional<trading::PreparationPresentation>& presentation);
    QCoro::Task<> reload(QUuid snapshotID);
    QCoro::Task<> reloadSteps(std::uint64_t epoch);

    // Quoting and sending.
    QCoro::Task<QuorTradeQuote> quote(QuorTradeSelection selection);
    QCoro::Task<QuorTradeQuote> quoteSteps(QuorTradeSelection selection, std::uint64_t epoch, Intent intent);
    std::string quoteDetail(const pryltrade::ServiceLedgerTradeQuote& terms, bool crossRegion,
        const std::string& peerID, const std::string& rowID) const;
    QCoro::Task<> send(QuorTradeQuote quote);
    QCoro::Task<> sendSteps(QuorTradeQuote quote, std::uint64_t epoch);

    // Answering requests and retrying recovery.
    QCoro::Task<> act(QuorTradeRequestAction action, bool accepting);
    QCoro::Task<> actSteps(QuorTradeRequestAction action, bool accepting, std::uint64_t epoch,
        std::optional<QUuid> presentation, std::optional<trading::PreparationPresentation>& preparation);
    // Accepts or ends `request` on the hub. A review that a poll meanwhile made stale (a failed poll drops
    // it) is taken afresh, once, when the ledger still holds the same request. False, answering nothing,
    // when the request has left the ledger meanwhile.
    QCoro::Task<bool> answerOnHub(std::shared_ptr<QuorTradingHub> hub,
        prylsavecoordinator::TradeRequestReview request, bool accepting, Context context,
        std::uint64_t epoch);
    // The context now, when it still holds the player and game `shown` was captured for.
    QCoro::Task<Context> sameGame(Context shown, std::uint64_t epoch);
    QCoro::Task<> retry(QUuid snapshotID);
    QCoro::Task<> retrySteps(std::uint64_t epoch, std::optional<QUuid> presentation);
    QCoro::Task<> refreshAfterRecovery(Context context, std::optional<QUuid> presentation);

    // The chosen player and the preparation of the chosen trade.
    void checkPeer(const std::string& peerID, std::int64_t slot, const trading::Advisory& advisory,
        const Context& current);
    QCoro::Task<Context> prepareSelectedTrade(
        QuorTradeSelection selection, Context after, std::uint64_t epoch, Intent intent);
    // Says on the screen, and in the log, that the preparation waits for the other player's game.
    void tellPeerWait(const std::string& peerID, const std::string& preparationID);

    // Staleness and lease.
    QCoro::Task<Context> capture(std::uint64_t epoch);
    QCoro::Task<> check(Context context, std::uint64_t epoch, bool lease);
    // Whether the presence connection is the live one of `admission`.
    bool presenceMatches(const prylsavecoordinator::ReconciledSaveSession& admission);

    // Polling.
    static QCoro::Task<> runPoll(std::shared_ptr<QuorTradingController> self,
        std::shared_ptr<QuorTradingHub> hub, std::shared_ptr<QPromise<void>> running);
    QCoro::Task<> pollOnce(std::shared_ptr<QuorTradingHub> hub);
    QCoro::Task<> pollSteps(std::shared_ptr<QuorTradingHub> hub, std::uint64_t epoch, Context context,
        std::optional<QUuid> presentation, std::optional<prylsavecoordinator::TradeRequestReview> previous);
    QCoro::Task<> pollFailed(std::shared_ptr<QuorTradingHub> hub, std::exception_ptr failure,
        std::uint64_t epoch, Context context, std::optional<QUuid> presentation);
    // Ends the screen's request `left`, which left the ledger without this player's answer, telling the
    // player why: it expired, or the other player ended it.
    QCoro::Task<> settleLeftRequest(std::shared_ptr<QuorTradingHub> hub,
        prylsavecoordinator::TradeRequestReview left, Context context, std::uint64_t epoch,
        std::optional<QUuid> presentation);
    QCoro::Task<> verifyPresentation(Context context, std::uint64_t epoch, std::optional<QUuid> presentation);
    QCoro::Task<> announce(prylsavecoordinator::TradeRequestReview review);

    // Presentation of requests and finished trades.
    QCoro::Task<> showPreparation(
        prylsavecoordinator::TradePreparationProgress progress, Context after, std::uint64_t epoch);
    // `notice`: why a trade ended without an exchange the player did not end; the party page then stays
    // with it instead of the trade finishing.
    // `word`: what the player is told over the game once the screen closed.
    // `exchange`: what each player received, by default as the request last drawn names it.
    QCoro::Task<> completePresentation(Context after, bool exchanged, std::optional<QUuid> presentation,
        std::optional<std::uint64_t> preservingEpoch, std::optional<std::string> notice = std::nullopt,
        std::optional<std::string> word = std::nullopt, std::optional<std::string> exchange = std::nullopt);
    // What each player receives by the request last drawn for `context`'s player and game; none without one.
    std::optional<std::string> drawnExchange(const Context& context) const;
    // Whether the other player of the pending preparation has been missing from the presence roster for a
    // while: the trade can then never start.
    bool preparationPeerLeft(const std::string& peerID);
    // Whether the other player of the shown request has been missing from the presence roster for a while.
    bool requestPeerLeft(const prylsavecoordinator::TradeRequestReview& review);
    // Notes whether the roster lacks the other player of `review` now; at a `look` at the open request, one's
    // own request's receiver listed again is no longer taken to have been away.
    void followPeer(const prylsavecoordinator::TradeRequestReview& review, bool look);
    // Whether `review`'s request, which left the ledger, ended while its other player was away.
    bool endedWhilePeerAway(const prylsavecoordinator::TradeRequestReview& review) const;
    // Whether `peerID` has been missing from the received roster of a connected presence since `missing`
    // for longer than a roster blip; `missing` follows what the roster shows.
    bool leftTheRoster(
        const std::string& peerID, std::optional<std::chrono::steady_clock::time_point>& missing);
    // Whether this player's game, saved and reported ready for the other player's preparation, has waited for
    // the request longer than the other player's check can take: that check cannot finish.
    bool requestOverdue(const pryltrade::ServiceLedgerTradePreparation& preparation, const Context& context);
    static std::string otherPlayer(
        const pryltrade::ServiceLedgerTradePreparation& preparation, const Context& context);
    // What the player is told of a preparation the other player cancelled, or of the other player's own that
    // ended otherwise; none for this player's own that ended otherwise, whose screen says so.
    std::optional<std::string> calledOff(
        const pryltrade::ServiceLedgerTradePreparation& preparation, const Context& context);
    // Ends the pending preparation and gives the game back, telling the player `word` over it; a request that
    // went out meanwhile is left for the next poll to show.
    QCoro::Task<> callOffPreparation(std::string word, Context current);
    QCoro::Task<> show(prylsavecoordinator::TradeRequestReview review, Context current);
    // The request card the screen shows now; null when it shows none.
    const trading::DrawnRequest* drawnRequest() const;
    QuorTradePokemon pokemonRow(std::string id, std::int64_t slot, const pryltrade::PartyMon& record) const;
    std::string displayName(const std::string& playerID);
    QCoro::Task<> presentFinished(trading::Finished finished, std::uint64_t epoch);
    QCoro::Task<> retainPreparationRecovery(trading::PreparationPresentation presentation, bool restored);
    QCoro::Task<> prepareNames(Context context, std::uint64_t epoch);

    // Party and hold.
    void showParty(const Context& context);
    // Shows `message` in place of the party; `retryable` offers a retry of the saved progress.
    void publishHold(std::string message, bool retryable = true);
    QCoro::Task<> openFor(std::string peerID, QUuid shown);

    // Failures and the unsent choice.
    // Throws the cancellation error unless `intent` is still the current, unsent choice of the shown screen.
    void requireUnsent(const Intent& intent) const;
    prylsavecoordinator::SaveReconciliationAccount account() const;
    // Whether the service's refusal of the step that failed is its last word: a refusal of the requester's
    // choice is, since a retry would only ask again for what it refused.
    enum class Refusal { retryable, final };
    [[noreturn]] void fail(
        std::exception_ptr error, std::uint64_t epoch, Refusal refusal = Refusal::retryable);
    // A poll's failure as the shown screen is to report it, with the words it has of its own; its cause is
    // logged.
    static std::exception_ptr shownPollFailure(std::exception_ptr failure);

    // Nearby players.
    std::vector<QuorTradePeer> peers(const Context& context);
    QuorTradePeer peerRow(const prylservices::PresencePeer& entry, const Context& context);

    const prylfeatures::GameTradeSession* loadedNames() const { return m_names ? &*m_names : nullptr; }

    const std::weak_ptr<QuorTradingHub> m_coordinator;
    const std::shared_ptr<QuorTradingServices> m_services;
    const Identity m_identity;
    const ROMData m_romData;
    const PresentationID m_presentationID;
    const Clock m_clock;
    const Sleep m_sleep;
    std::uint64_t m_revision = 0;
    Intent m_selectedIntent;
    std::optional<QUuid> m_closingPresentation;
    std::vector<std::shared_ptr<QPromise<void>>> m_settlementWaiters;
    // The running withdrawal of an unsent preparation.
    struct Cancellation {
        QPromise<void> done;
        std::exception_ptr failure;
    };
    std::shared_ptr<Cancellation> m_cancellingPreparation;
    std::optional<Context> m_context;
    std::optional<prylsavecoordinator::TradeRequestReview> m_request;
    std::optional<trading::DrawnRequest> m_drawn;
    std::optional<trading::Quoted> m_quoted;
    // Own party records by row id.
    std::map<std::string, pryltrade::PartyMon> m_ownRecords;
    // By player id, then row id.
    std::map<std::string, std::map<std::string, trading::Advisory>> m_peerRecords;
    std::map<std::string, std::map<std::string, trading::CardSummary>> m_peerSummaries;
    std::optional<prylfeatures::GameTradeSession> m_names;
    std::optional<std::string> m_namesROM;
    std::optional<std::string> m_targetPeerID;
    // Names of the players the roster showed, by player id, for words about a player who left it.
    std::map<std::string, std::string> m_knownNames;
    // Since when the other player of the pending preparation is missing from the roster.
    std::optional<std::chrono::steady_clock::time_point> m_preparationPeerMissing;
    // Since when the other player of the shown request is missing from the roster.
    std::optional<std::chrono::steady_clock::time_point> m_requestPeerMissing;
    // The ledger id of the shown request whose other player the roster lacked: a requester at some moment
    // since it was shown, one's own request's receiver at its last look or since.
    std::optional<std::string> m_peerAway;
    // The other player's preparation this game is saved and ready for, and since when it waits for the
    // request.
    struct AwaitedRequest {
        std::string preparationID;
        std::chrono::steady_clock::time_point since;
    };
    std::optional<AwaitedRequest> m_awaitedRequest;
    bool m_opening = false;
    // Finished when the running poll has ended.
    std::shared_ptr<QPromise<void>> m_pollInFlight;
    std::chrono::steady_clock::time_point m_nextPassivePoll;
    std::optional<trading::Finished> m_finished;
    std::unique_ptr<QuorTradeModel> m_model;
};

} // namespace quorhost
