#include "QuorHost/trading/QuorTradeModel.hpp"

#include "Platform/CancellationError.hpp"

namespace quorhost {

std::uint64_t QuorTradeModel::begin(const char* activity)
{
    assign(m_isBusy, true);
    assign(m_activity, std::optional<std::string>(activity));
    assign(m_errorMessage, std::optional<std::string>());
    assign(m_noticeMessage, std::optional<std::string>());
    return m_revision;
}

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
    bool cancelled = cancellation.stop_requested();
    std::string message = incompleteText;
    try {
        std::rethrow_exception(failure);
    } catch (const platform::CancellationError&) {
        cancelled = true;
    } catch (const QuorTradeUserError& error) {
        if (!error.message.empty())
            message = error.message;
    } catch (...) {
    }
    if (cancelled) {
        assign(m_quote, std::optional<QuorTradeQuote>());
        message = interruptedText;
    }
    assign(m_errorMessage, std::optional(message));
}

void QuorTradeModel::settle()
{
    assign(m_isBusy, false);
    assign(m_activity, std::optional<std::string>());
    if (onActionSettled)
        onActionSettled();
}

QCoro::Task<> QuorTradeModel::perform(const char* activity, const char* success,
    std::function<QCoro::Task<>()> work, std::stop_token cancellation)
{
    if (m_isBusy)
        co_return;
    const auto ticket = begin(activity);
    std::exception_ptr failure;
    try {
        co_await work();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        report(failure, ticket, cancellation);
    } else if (current(ticket, cancellation)) {
        clearSelection();
        assign(m_noticeMessage, success ? std::optional<std::string>(success) : std::nullopt);
    }
    settle();
}

QCoro::Task<> QuorTradeModel::reviewSelection(std::stop_token cancellation)
{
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
    if (quote->needsConfirmation) {
        settle();
        co_return;
    }
    assign(m_activity, std::optional<std::string>("Sending request…"));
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
    if (!showsPartyChoices() || m_isBusy || !quoteIsCurrent())
        co_return;
    co_await perform(
        "Sending request…", "Request sent.", [this, quote = *m_quote] { return m_actions.send(quote); },
        cancellation);
}

std::optional<QuorTradeRequestAction> QuorTradeModel::requestAction() const
{
    if (!m_snapshot.request)
        return std::nullopt;
    return QuorTradeRequestAction { m_snapshot.id, m_snapshot.request->id };
}

QCoro::Task<> QuorTradeModel::acceptRequest(std::stop_token cancellation)
{
    const auto action = requestAction();
    if (!canAccept() || !action)
        co_return;
    co_await perform(
        "Accepting request…", nullptr, [this, action = *action] { return m_actions.accept(action); },
        cancellation);
}

QCoro::Task<> QuorTradeModel::declineRequest(std::stop_token cancellation)
{
    const auto action = requestAction();
    if (!canDecline() || !action)
        co_return;
    co_await perform(
        "Declining request…", "Request declined.",
        [this, action = *action] { return m_actions.decline(action); }, cancellation);
}

QCoro::Task<> QuorTradeModel::cancelRequest(std::stop_token cancellation)
{
    const auto action = requestAction();
    if (!canCancel() || !action)
        co_return;
    co_await perform(
        "Cancelling request…", "Request cancelled.",
        [this, action = *action] { return m_actions.cancel(action); }, cancellation);
}

QCoro::Task<> QuorTradeModel::prepare(std::stop_token cancellation)
{
    if (m_isBusy || returnToGameOnly() || !m_snapshot.status.canPrepare || m_snapshot.request)
        co_return;
    co_await perform(
        "Saving your game…", nullptr, [this, id = m_snapshot.id] { return m_actions.prepare(id); },
        cancellation);
}

QCoro::Task<> QuorTradeModel::refresh(std::stop_token cancellation)
{
    if (m_isBusy || returnToGameOnly() || !m_snapshot.status.canRefresh)
        co_return;
    co_await perform(
        "Refreshing players…", nullptr, [this, id = m_snapshot.id] { return m_actions.refresh(id); },
        cancellation);
}

QCoro::Task<> QuorTradeModel::retry(std::stop_token cancellation)
{
    if (m_isBusy || returnToGameOnly() || !m_snapshot.status.canRetry)
        co_return;
    co_await perform(
        "Checking your trade…", nullptr, [this, id = m_snapshot.id] { return m_actions.retry(id); },
        cancellation);
}

QCoro::Task<bool> QuorTradeModel::poll(std::function<QCoro::Task<>()> work, std::stop_token cancellation)
{
    if (!canPoll() || cancellation.stop_requested())
        co_return false;
    const auto ticket = m_revision;
    // Texts of an earlier action stay on screen while the poll runs.
    assign(m_isBusy, true);
    assign(m_activity, std::optional<std::string>());
    if (current(ticket, cancellation)) {
        try {
            co_await work();
        } catch (...) {
            report(std::current_exception(), ticket, cancellation);
        }
    }
    settle();
    co_return true;
}

} // namespace quorhost
