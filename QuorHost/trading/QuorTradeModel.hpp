#pragma once

#include "QuorHost/trading/QuorTradeRecords.hpp"

#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quorhost {

// The observable model of the in-game trade screen: the snapshot the controller hands over, the player's
// choices on it, the quote under review and the state of the one action that may run. The overlay reads
// its state and gates and calls its selection operations and actions; each action runs one of the
// controller's operations and turns its outcome into the texts shown. A ticket taken when an action starts
// makes the results of an action whose snapshot was replaced meanwhile harmless. The controller's background
// poll runs as a silent action that leaves the request page's answers offered: an action pressed meanwhile
// waits for the poll to end and then runs on what the poll left, if it still applies. Every assignment of a
// published value emits `changed`. The model outlives its running actions (its controller keeps it).
// Main thread only.
class QuorTradeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString activity READ activityText NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY changed)
    Q_PROPERTY(QString noticeMessage READ noticeText NOTIFY changed)
    Q_PROPERTY(bool isViewingPokemonDetails READ isViewingPokemonDetails NOTIFY changed)

public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    QuorTradeModel(
        QuorTradeSnapshot snapshot, QuorTradeActions actions,
        Clock now = [] { return std::chrono::system_clock::now(); }, QObject* parent = nullptr);

    // Published state.
    const QuorTradeSnapshot& snapshot() const { return m_snapshot; }
    const std::optional<std::string>& selectedOwnPokemonID() const { return m_selectedOwnPokemonID; }
    const std::optional<std::string>& selectedPeerID() const { return m_selectedPeerID; }
    const std::optional<std::string>& selectedPeerPokemonID() const { return m_selectedPeerPokemonID; }
    const std::optional<QuorTradeQuote>& quote() const { return m_quote; }
    // Whether an action or the background poll runs.
    bool isBusy() const { return m_isActing || m_isPolling; }
    // Whether one of the player's actions runs, from the press (waiting for a poll included) until it
    // settles.
    bool isActing() const { return m_isActing; }
    const std::optional<std::string>& activity() const { return m_activity; }
    const std::optional<std::string>& errorMessage() const { return m_errorMessage; }
    const std::optional<std::string>& noticeMessage() const { return m_noticeMessage; }
    bool isViewingPokemonDetails() const { return m_isViewingPokemonDetails; }
    // Whether a request is shown and its expiry has passed.
    bool requestExpired() const { return m_snapshot.request && !requestNotExpired(); }
    // What the player's running action now waits for, in place of its activity; ignored while none runs.
    void tellWait(std::string activity)
    {
        if (m_isActing)
            assign(m_activity, std::optional(std::move(activity)));
    }
    // A notice from outside the player's actions; it lasts until the next choice or snapshot.
    void notify(std::string notice) { assign(m_noticeMessage, std::optional(std::move(notice))); }

    // Called synchronously each time the model becomes idle, as an action or a poll settles with nothing else
    // running; set by the controller.
    std::function<void()> onActionSettled;

    // Gates, computed afresh from the current state; a pointer is null when nothing matches.
    const QuorTradePeer* selectedPeer() const;
    const QuorTradePokemon* selectedOwnPokemon() const;
    const QuorTradePokemon* selectedPeerPokemon() const;
    bool returnToGameOnly() const;
    bool showsPartyChoices() const;
    bool canReview() const;
    bool canSend() const;
    bool showsRecoveryRetry() const;
    bool canAccept() const;
    bool canDecline() const;
    bool canCancel() const;
    // Whether the controller's passive request polling may run an update now.
    bool canPoll() const;

    // Choices; each is ignored unless the choices are shown and no action runs.
    void setViewingPokemonDetails(bool on);
    void selectOwnPokemon(const std::string& id);
    void selectPeer(const std::string& id);
    void selectPeerPokemon(const std::string& id);
    // Opens the details of a row of this player's party (`own`) or of the chosen partner's; answers
    // whether it did. The overlay remembers which row it shows.
    bool beginPokemonDetails(const std::string& id, bool own);
    void dismissQuote();

    // Replaces the screen state; a snapshot that breaks the screen's rules is shown as "Trading
    // unavailable". The controller's only way in.
    void update(QuorTradeSnapshot snapshot);
    // The snapshot as the screen may show it: unchanged when its parties, players and request are well
    // formed, otherwise the "Trading unavailable" state under the same id.
    static QuorTradeSnapshot admitted(QuorTradeSnapshot snapshot);

    // Actions. Each returns at once, changing nothing, unless its gate holds; none fails (a failure
    // becomes `errorMessage`). `cancellation` stands for the calling task's cancellation.
    QCoro::Task<> reviewSelection(std::stop_token cancellation = {});
    QCoro::Task<> requestSelectedTrade(std::stop_token cancellation = {});
    QCoro::Task<> sendRequest(std::stop_token cancellation = {});
    QCoro::Task<> acceptRequest(std::stop_token cancellation = {});
    QCoro::Task<> declineRequest(std::stop_token cancellation = {});
    QCoro::Task<> cancelRequest(std::stop_token cancellation = {});
    QCoro::Task<> prepare(std::stop_token cancellation = {});
    QCoro::Task<> refresh(std::stop_token cancellation = {});
    QCoro::Task<> retry(std::stop_token cancellation = {});
    // Runs the controller's background work as an action without texts; false when it did not run.
    QCoro::Task<bool> poll(std::function<QCoro::Task<>()> work, std::stop_token cancellation = {});

    static constexpr const char* interruptedText
        = "The request was interrupted. Check the trade status before trying again.";
    static constexpr const char* incompleteText
        = "The request could not be completed. Check the trade status and try again.";

signals:
    void changed();

private:
    QString activityText() const { return text(m_activity); }
    QString errorText() const { return text(m_errorMessage); }
    QString noticeText() const { return text(m_noticeMessage); }
    static QString text(const std::optional<std::string>& value);

    template <typename T> void assign(T& field, T value)
    {
        field = std::move(value);
        emit changed();
    }

    std::optional<QuorTradeSelection> selection() const;
    bool quoteIsCurrent() const;
    bool matchesChoices(const QuorTradeQuote& quote, const QuorTradeSelection& kept) const;
    bool requestNotExpired() const;
    std::optional<QuorTradeRequestAction> requestAction() const;
    // The request shown in `direction`, unless an answer to it went out; null otherwise.
    const QuorTradeRequest* unanswered(QuorTradeRequest::Direction direction) const;
    // The answers' gates without the test for a running action.
    bool acceptAllowed() const;
    bool declineAllowed() const;
    bool cancelAllowed() const;
    void clearSelection();
    void clearReview();

    // The action runner.
    std::uint64_t begin(const char* activity);
    bool current(std::uint64_t ticket, const std::stop_token& cancellation);
    void report(std::exception_ptr failure, std::uint64_t ticket, const std::stop_token& cancellation);
    void settle();
    void settlePoll();
    void notifyIdle();
    // Waits for a running poll; answers whether the action still applies (`allowed`) to what it left.
    QCoro::Task<bool> afterPoll(std::function<bool()> allowed);
    // Runs `work` (built once the action may start) while `allowed` holds at the press and after a poll.
    QCoro::Task<> perform(const char* activity, const char* success, std::function<bool()> allowed,
        std::function<QCoro::Task<>()> work, std::stop_token cancellation);
    using Answer = std::function<QCoro::Task<>(QuorTradeRequestAction)> QuorTradeActions::*;
    // Answers the card on screen; a poll meanwhile may draw it anew, but never for another request.
    QCoro::Task<> answer(const char* activity, const char* success, bool (QuorTradeModel::*allowed)() const,
        Answer closure, std::stop_token cancellation);
    QCoro::Task<> sendAnswer(Answer closure);

    QuorTradeSnapshot m_snapshot;
    std::optional<std::string> m_selectedOwnPokemonID;
    std::optional<std::string> m_selectedPeerID;
    std::optional<std::string> m_selectedPeerPokemonID;
    std::optional<QuorTradeQuote> m_quote;
    bool m_isActing = false;
    bool m_isPolling = false;
    // Finished as the running poll settles.
    std::shared_ptr<QPromise<void>> m_poll;
    // The snapshot whose request an answer went out on: its card offers no answer again.
    std::optional<QUuid> m_answeredSnapshot;
    std::optional<std::string> m_activity;
    std::optional<std::string> m_errorMessage;
    std::optional<std::string> m_noticeMessage;
    bool m_isViewingPokemonDetails = false;

    const QuorTradeActions m_actions;
    const Clock m_now;
    // Counts replacements of the shown snapshot; an action's ticket.
    std::uint64_t m_revision = 0;
};

} // namespace quorhost
