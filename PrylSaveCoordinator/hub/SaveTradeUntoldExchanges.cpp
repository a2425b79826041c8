/*
 * Keeps the exchanges and gifts of this device on record until the player has been told how they
 * ended, across restarts of the app. A press on accept is stored first, settling replaces it with
 * a record of what goes each way, and a settled exchange then waits in an in-memory queue to be
 * shown. At a later admission the recall methods read the stored records back and look up where
 * each one stands, in the service's list or by asking for it. Handing out the queues leaves the
 * stored records alone; they go once the telling is confirmed.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/Digest.hpp"
#include "PrylSaveCoordinator/hub/LateWordFiles.hpp"
#include "PrylServices/social/SocialExchangeRecord.hpp"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>

namespace prylsavecoordinator {

namespace {

// How an exchange or gift of this device was settled and told ("tellurim.exchange").
Q_LOGGING_CATEGORY(exchangeLog, "tellurim.exchange")

using UntoldValue = prylservices::social::SocialJSON;
using pryltradestorage::UntoldExchange;

// A record without a stage yields an empty optional, which equals neither string, so it counts as
// not ended.
bool endedWithNothingMoved(const UntoldValue& exchange)
{
    const std::optional<std::string> stage = exchange["stage"].string();
    return stage == "cancelled" || stage == "expired";
}

// The record holds origin and path prefix joined into one string, as keepUntoldExchange and
// keepExchangeAccept write it, so the account's two parts are joined the same way here. Changing
// the form in one place alone would make kept records look like another account's, and the recalls
// would pass over them.
bool sameAccount(const UntoldExchange& exchange, const SaveReconciliationAccount& account)
{
    return exchange.profile == account.playerID && exchange.origin == account.origin + account.pathPrefix;
}

// Lines "A" and "B" become "A, B"; an empty list becomes "nothing", so the log sentence still
// reads whole when one side gave nothing.
QString listedOrNothing(const std::vector<std::string>& lines)
{
    QStringList listed;
    for (const std::string& line : lines)
        listed.append(QString::fromStdString(line));
    return listed.isEmpty() ? QStringLiteral("nothing") : listed.join(QStringLiteral(", "));
}

// Falls back to the peer's player ID when the record holds no name.
QString named(const UntoldExchange& exchange)
{
    return QStringLiteral("%1 with %2")
        .arg(QString::fromStdString(exchange.exchangeID),
            QString::fromStdString(exchange.peerName.value_or(exchange.peerPlayerID)));
}

} // namespace

// Stores what goes each way and returns the record, in the form tellExchange takes. A failure to
// store it is not caught here and reaches the caller, unlike the reads and deletions elsewhere
// that run through tolerantly.
UntoldExchange SaveTradeCoordinator::keepUntoldExchange(
    const SocialJSON& exchange, const SaveReconciliationAccount& account, const std::string& romSHA1)
{
    namespace social = prylservices::social;
    // The service's record names this player's participant by its side; its base is the save the exchange
    // follows. A game whose stored save is another one gives what it played since up for the share.
    const SocialJSON participants = exchange["review"]["participants"];
    // The list must hold exactly two participants before it is indexed: side "left" takes entry 0,
    // any other side entry 1. With another count, or without a digest, base stays empty and
    // leftBase below stays false.
    const std::optional<std::string> base = participants.array().size() == 2
        ? participants.array()[exchange["side"].string() == "left" ? 0 : 1]["sha256"].string()
        : std::nullopt;
    bool leftBase = false;
    try {
        // The flag turns true only when both digests exist and differ. A stored save that cannot
        // be loaded leaves it false, and the exchange is kept all the same.
        const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(romSHA1);
        leftBase = base && stored && platform::sha256Hex(stored->image.bytes()) != *base;
    } catch (const std::exception&) {
    }
    UntoldExchange untold { account.playerID, account.origin + account.pathPrefix,
        *exchange["exchange"].string(), exchange["peer"]["profile"].string().value_or(""),
        exchange["peer"]["name"].string(),
        social::exchangeLines(exchange, true).value_or(std::vector<std::string> {}),
        social::exchangeLines(exchange, false).value_or(std::vector<std::string> {}), leftBase };
    // An earlier run may have kept it already, before its game gave anything up.
    for (const UntoldExchange& kept : m_untoldExchanges.kept())
        if (kept.exchangeID == untold.exchangeID)
            untold.restoredExchangeSave = untold.restoredExchangeSave || kept.restoredExchangeSave;
    // Stored before the accept is forgotten: if the app stops between the two steps, or this one
    // throws, the accept's record is still there to recall the exchange by.
    m_untoldExchanges.keep(untold);
    // From here on the exchange's own record tells what became of it, an accept kept of it included.
    forgetExchangeAccept(untold.exchangeID);
    qCInfo(exchangeLog).noquote() << "Settling the exchange" << named(untold)
                                  << "on this computer; what goes each way is kept to be told.";
    return untold;
}

// Queues a settled exchange for takeFinishedExchanges. One already waiting under the same ID is
// left as it is, because a recall can come upon an exchange queued earlier in the run.
void SaveTradeCoordinator::tellExchange(UntoldExchange exchange)
{
    if (std::ranges::any_of(m_finishedExchanges,
            [&](const UntoldExchange& told) { return told.exchangeID == exchange.exchangeID; }))
        return;
    qCInfo(exchangeLog).noquote() << QStringLiteral(
        "The exchange %1 is settled for this player, who gave %2 and received %3%4; it waits "
        "to be told.")
                                         .arg(named(exchange), listedOrNothing(exchange.given),
                                             listedOrNothing(exchange.received),
                                             exchange.restoredExchangeSave
                                                 ? QStringLiteral(" on the exchange's save put back")
                                                 : QString());
    // Moved only now, since the log line above still reads the record.
    m_finishedExchanges.push_back(std::move(exchange));
}

// Looks an exchange up in the list already fetched, then by a recover request of its own. An empty
// result means that request failed, and both recalls then leave the stored record for a later
// admission. The parameters are references held across the await, so the caller must keep the list
// and the record alive until the task ends; the recalls do so by awaiting it at once on objects in
// their own frames.
QCoro::Task<std::optional<UntoldValue>> SaveTradeCoordinator::currentExchange(
    const SocialJSON::Array& listed, const UntoldExchange& exchange)
{
    const auto found = std::ranges::find(
        listed, UntoldValue(exchange.exchangeID), [](const UntoldValue& entry) { return entry["exchange"]; });
    if (found != listed.end())
        co_return *found;
    // Settled by both or ended since: the service lists it no more.
    auto recover = prylservices::social::ServiceSocialExchangeRequest::make(
        "recover", { { "exchange", UntoldValue(exchange.exchangeID) } }, platform::freshIdentifier());
    try {
        co_return co_await socialRequest(std::move(recover));
    } catch (const std::exception& failure) {
        qCWarning(exchangeLog).noquote()
            << "The exchange" << named(exchange)
            << "still to be told could not be read from the server; it is asked again at the next admission:"
            << failure.what();
    }
    co_return std::nullopt;
}

// Goes through this account's stored exchanges and queues, drops or leaves each one by its present
// stage. The list and the account are taken by value because the coroutine suspends at each
// request and must not depend on the caller's objects meanwhile.
QCoro::Task<> SaveTradeCoordinator::recallUntoldExchanges(
    SocialJSON::Array listed, SaveReconciliationAccount account)
{
    // Keeps the coordinator alive while the coroutine is suspended, since its members are used
    // after each await.
    const auto self = shared_from_this();
    std::vector<UntoldExchange> kept;
    // If the store cannot be read, the list stays empty and the loop has nothing to do; the stored
    // records are not touched.
    tolerantly([&] { kept = m_untoldExchanges.kept(); });
    for (UntoldExchange& exchange : kept) {
        // Records of other accounts stay stored for their own admission, and an exchange already
        // queued needs no further request.
        if (!sameAccount(exchange, account)
            || std::ranges::any_of(m_finishedExchanges,
                [&](const UntoldExchange& told) { return told.exchangeID == exchange.exchangeID; }))
            continue;
        const std::optional<UntoldValue> current = co_await currentExchange(listed, exchange);
        if (!current)
            continue;
        // An exchange neither settled for this player nor ended matches no branch, so its record
        // stays for a later admission. tellExchange looks for the ID once more, which covers an
        // exchange that was queued while the request above was pending.
        if (prylservices::social::settledForThisPlayer(*current)) {
            tellExchange(std::move(exchange));
        } else if (endedWithNothingMoved(*current)) {
            qCInfo(exchangeLog).noquote()
                << "The exchange" << named(exchange) << "ended with nothing moved; there is nothing to tell.";
            tolerantly([&] { m_untoldExchanges.forget(exchange.exchangeID); });
        }
    }
}

// Records a press on accept so that its outcome can be told even if the app stops before the
// server answers. The review open at this moment supplies the peer and the lines; without a review
// of this very exchange, or with an ID that validID refuses, nothing is kept. A failure to store
// is logged and does not hold up the accept.
void SaveTradeCoordinator::keepExchangeAccept(const std::string& exchangeID)
{
    const std::optional<UntoldValue> review = m_social ? m_social->review() : std::nullopt;
    if (!review || (*review)["exchange"].string() != exchangeID || !UntoldExchange::validID(exchangeID))
        return;
    const SaveReconciliationAccount account = currentAccount();
    namespace social = prylservices::social;
    // The closing false is the flag for a save put back. Nothing has been settled yet, and
    // keepUntoldExchange works the flag out for its own record.
    const UntoldExchange pressed { account.playerID, account.origin + account.pathPrefix, exchangeID,
        (*review)["peer"]["profile"].string().value_or(""), (*review)["peer"]["name"].string(),
        social::exchangeLines(*review, true).value_or(std::vector<std::string> {}),
        social::exchangeLines(*review, false).value_or(std::vector<std::string> {}), false };
    bool kept = false;
    // The flag is set after keep within the same lambda, so it stays false when keep throws and
    // the log can tell the two cases apart.
    tolerantly([&] {
        m_exchangeAccepts.keep(pressed);
        kept = true;
    });
    if (kept)
        qCInfo(exchangeLog).noquote()
            << QStringLiteral("Accepting the exchange %1; the press is kept until the server answers.")
                   .arg(named(pressed));
    else
        qCWarning(exchangeLog).noquote() << QStringLiteral(
            "Accepting the exchange %1, but the press could not be kept: an app stopped before the server "
            "answers cannot tell it.")
                                                .arg(named(pressed));
}

// keepExchangeAccept stores nothing under an ID that validID refuses, so there is no record to
// forget for one.
void SaveTradeCoordinator::forgetExchangeAccept(const std::string& exchangeID)
{
    if (UntoldExchange::validID(exchangeID))
        tolerantly([&] { m_exchangeAccepts.forget(exchangeID); });
}

// Decides what became of a kept accept from the service's record. At stage "offered" the outcome
// is still open and the accept stays; at "cancelled" or "expired" it is queued to be told as not
// made; at any other stage the server took it and the record is dropped.
void SaveTradeCoordinator::settleExchangeAccept(const UntoldValue& current)
{
    const std::optional<std::string> id = current["exchange"].string();
    const std::optional<std::string> stage = current["stage"].string();
    // An ID already queued returns here, so repeated calls with the same record do not list it
    // twice.
    if (!id || !stage || *stage == "offered"
        || std::ranges::any_of(
            m_endedExchangeAccepts, [&](const UntoldExchange& told) { return told.exchangeID == *id; }))
        return;
    std::vector<UntoldExchange> kept;
    tolerantly([&] { kept = m_exchangeAccepts.kept(); });
    const auto accept = std::ranges::find(kept, *id, &UntoldExchange::exchangeID);
    if (accept == kept.end())
        return;
    if (!endedWithNothingMoved(current)) {
        qCInfo(exchangeLog).noquote()
            << QStringLiteral("The server took the accept of the exchange %1; the exchange tells what became "
                              "of it.")
                   .arg(named(*accept));
        forgetExchangeAccept(*id);
        return;
    }
    qCInfo(exchangeLog).noquote() << "The server never took the accept of the exchange" << named(*accept)
                                  << "which ended with nothing moved; it waits to be told.";
    // Only the local copy is moved. The stored accept stays until exchangeTold, so it can be found
    // again if the app stops before the player sees the word.
    m_endedExchangeAccepts.push_back(std::move(*accept));
}

// Does for kept accepts what recallUntoldExchanges does for settled exchanges. Accepts already
// queued are not filtered out here, because settleExchangeAccept checks for them itself.
QCoro::Task<> SaveTradeCoordinator::recallExchangeAccepts(
    SocialJSON::Array listed, SaveReconciliationAccount account)
{
    const auto self = shared_from_this();
    std::vector<UntoldExchange> kept;
    tolerantly([&] { kept = m_exchangeAccepts.kept(); });
    for (const UntoldExchange& accept : kept) {
        if (!sameAccount(accept, account))
            continue;
        // When the service could not be asked, the accept is left stored as it was.
        if (const std::optional<UntoldValue> current = co_await currentExchange(listed, accept))
            settleExchangeAccept(*current);
    }
}

// Empties both queues into one list: settled exchanges first, with acceptNotMade false, then the
// accepts that came to nothing, with it true. Two settled exchanges and one such accept give three
// entries, the last one flagged. Without an admission the result is empty and the queues keep
// their entries for a later call.
std::vector<FinishedExchange> SaveTradeCoordinator::takeFinishedExchanges()
{
    std::vector<FinishedExchange> told;
    if (!m_admission)
        return told;
    // Each record stays until the player saw its word: one quit or killed before is told at a later start.
    for (const bool acceptNotMade : { false, true })
        for (UntoldExchange& exchange :
            std::exchange(acceptNotMade ? m_endedExchangeAccepts : m_finishedExchanges, {}))
            told.push_back({ std::move(exchange.peerPlayerID), std::move(exchange.peerName),
                std::move(exchange.given), std::move(exchange.received), exchange.restoredExchangeSave,
                std::move(exchange.exchangeID), acceptNotMade });
    return told;
}

// To be called once the player has seen the word, with the ID that takeFinishedExchanges handed
// out. The ID does not say which kind of entry it was, so both queues and both stores are cleared
// of it.
void SaveTradeCoordinator::exchangeTold(const std::string& exchangeID)
{
    for (auto* waiting : { &m_finishedExchanges, &m_endedExchangeAccepts })
        std::erase_if(*waiting, [&](const UntoldExchange& told) { return told.exchangeID == exchangeID; });
    bool forgotten = false;
    // If the first forget throws, the second is not tried and the flag stays false, which picks
    // the warning below.
    tolerantly([&] {
        m_untoldExchanges.forget(exchangeID);
        m_exchangeAccepts.forget(exchangeID);
        forgotten = true;
    });
    if (forgotten)
        qCInfo(exchangeLog).noquote() << "The exchange" << QString::fromStdString(exchangeID)
                                      << "was told to the player; its record is forgotten.";
    else
        qCWarning(exchangeLog).noquote() << "The exchange" << QString::fromStdString(exchangeID)
                                         << "was told to the player, but its record could not be forgotten; "
                                            "a later start tells it again.";
}

} // namespace prylsavecoordinator
