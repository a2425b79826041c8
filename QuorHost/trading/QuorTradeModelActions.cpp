/*
 * Runs the player's trade actions and the background poll as coroutines over the model's shared
 * state. Most actions go through perform, which checks a gate, marks the model as acting, waits
 * for a running poll, awaits the controller's operation and then shows the outcome. The two that
 * fetch a quote do these steps themselves and do not wait for a poll. Each path that calls begin
 * must end in settle, or the model stays busy and perform turns away later actions. Comparing a
 * ticket with m_revision after a wait keeps late results off a replaced snapshot.
 */
#include "QuorHost/trading/QuorTradeModel.hpp"

#include "QuorHost/support/ShownFailure.hpp"

#include "Platform/CancellationError.hpp"

#include <QCoro/QCoroFuture>

namespace quorhost {

// Leaves m_quote alone, because sendRequest reads it only after this call.
std::uint64_t QuorTradeModel::begin(const char* activity)
{
    assign(m_isActing, true);
    assign(m_activity, std::optional<std::string>(activity));
    assign(m_errorMessage, std::optional<std::string>());
    assign(m_noticeMessage, std::optional<std::string>());
    return m_revision;
}

// More than a test: a stale ticket answers false silently, but a cancellation while the ticket
// still holds also drops the quote and shows interruptedText.
bool QuorTradeModel::current(std::uint64_t ticket, const std::stop_token& cancellation)
{
    if (ticket != m_revision)
        return false;
    if (!cancellation.stop_requested())
        return true;
    assign(m_quote, std::optional<QuorTradeQuote>());
    assign(m_errorMessage, std::optional<std::string>(interruptedText));
    return false;
}

void QuorTradeModel::report(
    std::exception_ptr failure, std::uint64_t ticket, const std::stop_token& cancellation)
{
    // Failures of an action whose snapshot was replaced are not shown.
    if (ticket != m_revision)
        return;
    // Cancellation is recognised either by the token or by the exception type, so a work that
    // fails with another error after a stop request still counts as interrupted.
    bool cancelled = cancellation.stop_requested();
    std::string message = incompleteText;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::CancellationError&) {
        cancelled = true;
    } catch (const QuorTradeUserError& error) {
        // A user error with an empty text falls back to incompleteText, so the screen never gets a
        // blank error.
        if (!error.message.empty())
            message = error.message;
    } catch (...) {
    }
    // Only an interruption drops the quote here; after another failure the quote stays under
    // review.
    if (cancelled) {
        assign(m_quote, std::optional<QuorTradeQuote>());
        message = interruptedText;
    }
    // The two general texts hide the cause, so the exception is logged with them; a specific user
    // error already says what went wrong.
    if (message == incompleteText || message == interruptedText)
        logShownFailure(tradeLog(), message, failure);
    assign(m_errorMessage, std::optional(message));
}

void QuorTradeModel::settle()
{
    assign(m_isActing, false);
    assign(m_activity, std::optional<std::string>());
    notifyIdle();
}

void QuorTradeModel::settlePoll()
{
    // The flag falls before the promise finishes, and m_poll is emptied first, so an action
    // started from here on finds no poll to wait for.
    assign(m_isPolling, false);
    // An action pressed meanwhile resumes from the event loop and settles by itself.
    if (const auto poll = std::exchange(m_poll, nullptr))
        poll->finish();
    notifyIdle();
}

void QuorTradeModel::notifyIdle()
{
    // While an action waits for the poll, m_isActing is still set, so settlePoll stays quiet here
    // and the action's own settle makes the call.
    if (!isBusy() && onActionSettled)
        onActionSettled();
}

QCoro::Task<bool> QuorTradeModel::afterPoll(std::function<bool()> allowed)
{
    // The copied pointer keeps the promise alive after settlePoll empties m_poll.
    const auto poll = m_poll;
    if (!poll)
        co_return true;
    co_await poll->future();
    // The poll may have replaced the snapshot or its request, so the gate that held at the press
    // is asked again.
    if (!allowed())
        co_return false;
    // The press is taken now: what the poll reported gives way to it.
    assign(m_errorMessage, std::optional<std::string>());
    assign(m_noticeMessage, std::optional<std::string>());
    co_return true;
}

QCoro::Task<> QuorTradeModel::perform(const char* activity, const char* success,
    std::function<bool()> allowed, std::function<QCoro::Task<>()> work, std::stop_token cancellation)
{
    // m_isActing is tested apart from the gate because the gate runs again in afterPoll, when this
    // very action has already set the flag.
    if (m_isActing || !allowed())
        co_return;
    // The returned ticket is not used, since a poll may replace the snapshot during the wait.
    // Pressed at revision 4 with the poll moving to 5, the work must carry ticket 5, or its result
    // would be dropped as stale.
    begin(activity);
    if (!co_await afterPoll(allowed)) {
        settle();
        co_return;
    }
    // The values the work is given are read now, after any poll that ran before it.
    const auto ticket = m_revision;
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        report(failure, ticket, cancellation);
    } else if (current(ticket, cancellation)) {
        // Not reached when the snapshot was replaced during the work: the new one keeps its
        // selection and gets no success notice.
        clearSelection();
        assign(m_noticeMessage, success ? std::optional<std::string>(success) : std::nullopt);
    }
    settle();
}

QCoro::Task<> QuorTradeModel::reviewSelection(std::stop_token cancellation)
{
    // The choices are copied before the wait, so the returned quote is checked against what was
    // asked for.
    const auto kept = selection();
    if (!canReview() || !kept)
        co_return;
    const auto ticket = begin("Checking this trade…");
    std::optional<QuorTradeQuote> quote;
    try {
        quote = co_await m_actions.quote(*kept);
    } catch (...) {
        report(std::current_exception(), ticket, cancellation);
    }
    if (quote && current(ticket, cancellation)) {
        if (matchesChoices(*quote, *kept)) {
            assign(m_quote, std::move(quote));
        } else {
            clearSelection();
            report(std::make_exception_ptr(
                       QuorTradeUserError("Party details changed. Refresh the players and choose again.")),
                ticket, cancellation);
        }
    }
    settle();
}

QCoro::Task<> QuorTradeModel::requestSelectedTrade(std::stop_token cancellation)
{
    const auto kept = selection();
    if (!canReview() || !kept)
        co_return;
    // Taken before begin, whose change signals run listeners synchronously; a snapshot replaced by
    // one of them makes the check below fail.
    const auto ticket = m_revision;
    begin("Checking this trade…");
    // The choice still stands and the ticket is valid.
    const auto unchanged = [&] { return current(ticket, cancellation) && selection() == kept; };
    if (!unchanged()) {
        settle();
        co_return;
    }
    std::optional<QuorTradeQuote> quote;
    try {
        quote = co_await m_actions.quote(*kept);
    } catch (...) {
        report(std::current_exception(), ticket, cancellation);
        settle();
        co_return;
    }
    // A choice changed during the wait ends the action without sending and without an error text.
    if (!unchanged()) {
        settle();
        co_return;
    }
    if (!matchesChoices(*quote, *kept)) {
        clearSelection();
        report(std::make_exception_ptr(
                   QuorTradeUserError("The Pokémon changed. Check the trade and choose again.")),
            ticket, cancellation);
        settle();
        co_return;
    }
    assign(m_quote, quote);
    // The quote stays in m_quote for the player to confirm, and sendRequest sends it later.
    if (quote->needsConfirmation) {
        settle();
        co_return;
    }
    assign(m_activity, std::optional<std::string>("Sending request…"));
    // Publishing the quote and the activity ran listeners again, so everything is checked once
    // more right before the request leaves.
    if (!current(ticket, cancellation) || !quoteIsCurrent() || selection() != kept) {
        settle();
        co_return;
    }
    try {
        co_await m_actions.send(*quote);
    } catch (...) {
        report(std::current_exception(), ticket, cancellation);
        settle();
        co_return;
    }
    if (current(ticket, cancellation)) {
        clearSelection();
        assign(m_noticeMessage, std::optional<std::string>("Request sent."));
    }
    settle();
}

QCoro::Task<> QuorTradeModel::sendRequest(std::stop_token cancellation)
{
    co_await perform(
        "Sending request…", "Request sent.", [this] { return showsPartyChoices() && quoteIsCurrent(); },
        [this] { return m_actions.send(*m_quote); }, cancellation);
}

std::optional<QuorTradeRequestAction> QuorTradeModel::requestAction() const
{
    if (!m_snapshot.request)
        return std::nullopt;
    return QuorTradeRequestAction { m_snapshot.id, m_snapshot.request->id };
}

QCoro::Task<> QuorTradeModel::answer(const char* activity, const char* success,
    bool (QuorTradeModel::*allowed)() const, Answer closure, std::stop_token cancellation)
{
    // Pins the request the player saw. If a poll leaves a new snapshot with the same request id,
    // the answer still goes out, under the new snapshot's id; with another request id it is not
    // sent. Reading the request's id relies on the gate holding only while a request is shown.
    const auto card = m_snapshot.request ? std::optional(m_snapshot.request->id) : std::nullopt;
    const auto stillAllowed
        = [this, allowed, card] { return (this->*allowed)() && m_snapshot.request->id == card; };
    co_await perform(
        activity, success, stillAllowed, [this, closure] { return sendAnswer(closure); }, cancellation);
}

QCoro::Task<> QuorTradeModel::sendAnswer(Answer closure)
{
    // Copied before the wait, as the snapshot may be replaced during it. A throwing closure skips
    // the mark below, so the card can be answered again.
    const auto action = *requestAction();
    co_await (m_actions.*closure)(action);
    // Until the card is replaced, pressing it again would answer a request already answered.
    if (m_snapshot.id == action.snapshotID)
        assign(m_answeredSnapshot, std::optional(action.snapshotID));
}

QCoro::Task<> QuorTradeModel::acceptRequest(std::stop_token cancellation)
{
    // With no success text, completion clears the notice instead of setting one.
    co_await answer("Accepting request…", nullptr, &QuorTradeModel::acceptAllowed, &QuorTradeActions::accept,
        cancellation);
}

QCoro::Task<> QuorTradeModel::declineRequest(std::stop_token cancellation)
{
    co_await answer("Declining request…", "Request declined.", &QuorTradeModel::declineAllowed,
        &QuorTradeActions::decline, cancellation);
}

QCoro::Task<> QuorTradeModel::cancelRequest(std::stop_token cancellation)
{
    co_await answer("Cancelling request…", "Request cancelled.", &QuorTradeModel::cancelAllowed,
        &QuorTradeActions::cancel, cancellation);
}

QCoro::Task<> QuorTradeModel::prepare(std::stop_token cancellation)
{
    co_await perform(
        "Saving your game…", nullptr,
        [this] { return !returnToGameOnly() && m_snapshot.status.canPrepare && !m_snapshot.request; },
        [this] { return m_actions.prepare(m_snapshot.id); }, cancellation);
}

QCoro::Task<> QuorTradeModel::refresh(std::stop_token cancellation)
{
    co_await perform(
        "Refreshing players…", nullptr,
        [this] { return !returnToGameOnly() && m_snapshot.status.canRefresh; },
        [this] { return m_actions.refresh(m_snapshot.id); }, cancellation);
}

QCoro::Task<> QuorTradeModel::retry(std::stop_token cancellation)
{
    co_await perform(
        "Checking your trade…", nullptr, [this] { return !returnToGameOnly() && m_snapshot.status.canRetry; },
        [this] { return m_actions.retry(m_snapshot.id); }, cancellation);
}

QCoro::Task<bool> QuorTradeModel::poll(std::function<QCoro::Task<>()> work, std::stop_token cancellation)
{
    if (!canPoll() || cancellation.stop_requested())
        co_return false;
    const auto ticket = m_revision;
    // Texts of an earlier action stay on screen while the poll runs.
    m_poll = std::make_shared<QPromise<void>>();
    // A QPromise has to be started before finish can complete its future.
    m_poll->start();
    // Announced after m_poll is set, so an action that a listener starts on this signal finds the
    // promise to wait for.
    assign(m_isPolling, true);
    assign(m_activity, std::optional<std::string>());
    if (current(ticket, cancellation)) {
        try {
            co_await work();
        } catch (...) {
            // Caught here so that settlePoll is still reached; otherwise an action waiting on the
            // promise would never resume.
            report(std::current_exception(), ticket, cancellation);
        }
    }
    settlePoll();
    co_return true;
}

} // namespace quorhost
