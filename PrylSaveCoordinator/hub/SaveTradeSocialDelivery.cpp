/*
 * Takes a committed social exchange to its collected state for this player. A committed exchange
 * first gets a sealed candidate save, stored durably and then sent in a deliver request; one
 * already delivered goes straight to settlement. Settlement checks the receipt against the
 * player's participant entry and any stored candidate, then sends collect. A rerun finds the
 * stored record and repeats its candidate and nonce, so the record must be written before the
 * deliver request goes out. Failed checks of exchange data surface as invalidResponse.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylServices/social/QuorSocialDeliveryStore.hpp"
#include "PrylServices/social/SocialExchangeRecord.hpp"

#include <filesystem>

namespace prylsavecoordinator {

namespace {

using SocialDeliveryError = prylservices::social::ServiceSocialExchangeError;
using SocialDeliveryCase = SocialDeliveryError::Case;
using SocialDeliveryValue = prylservices::social::SocialJSON;
using SocialDeliveryBytes = std::vector<std::uint8_t>;
namespace deliverycodec = prylservices::social::ServiceSocialExchangeCodec;

// Exact size the decoded target must have, 128 * 1024 bytes; a target of 131071 bytes is refused
// just as a longer one is.
constexpr std::size_t deliveredImageBytes = 131072;

void requireDelivery(bool condition)
{
    if (!condition)
        throw SocialDeliveryError(SocialDeliveryCase::invalidResponse);
}

// This player's entry of the review: the left one for "left", else the right one.
SocialDeliveryValue ownParticipant(const SocialDeliveryValue& exchange)
{
    const SocialDeliveryValue::Array participants = exchange["review"]["participants"].array();
    requireDelivery(participants.size() == 2);
    // An absent side also selects index 1, since an empty optional does not equal "left". The size
    // check above keeps both indexes in range.
    return participants[exchange["side"].string() == "left" ? 0 : 1];
}

// The stored delivery request's candidate and nonce, once it names this player and exchange.
std::pair<std::string, std::string> storedDelivery(
    const SocialDeliveryBytes& record, const std::string& player, const std::string& exchange)
{
    const SocialDeliveryValue parsed = SocialDeliveryValue::parse(record);
    const std::optional<std::string> candidate = parsed["candidate"].string();
    const std::optional<std::string> nonce = parsed["nonce"].string();
    // A record naming another player or exchange throws here instead of being sent. The two
    // optionals are tested last, which is what allows them to be dereferenced below.
    requireDelivery(parsed.kind() == SocialDeliveryValue::Kind::object && parsed["profile"].string() == player
        && parsed["exchange"].string() == exchange && candidate && nonce);
    return { *candidate, *nonce };
}

// Used both to seal and to send, so the two requests have the same shape. The caller supplies the
// nonce: a fresh one when sealing, the stored one when sending.
prylservices::social::ServiceSocialExchangeRequest deliveryRequest(
    const std::string& exchange, std::string candidate, std::string nonce)
{
    return prylservices::social::ServiceSocialExchangeRequest::make("deliver",
        { { "exchange", SocialDeliveryValue(exchange) },
            { "candidate", SocialDeliveryValue(std::move(candidate)) } },
        std::move(nonce));
}

// The settlement's checks of a delivered exchange's receipt against this player's participant.
void checkDeliveryReceipt(const pryltrade::ServiceSaveReceipt& receipt, const SocialDeliveryValue& exchange,
    const std::string& player, const std::string& romSHA1)
{
    const SocialDeliveryValue participant = ownParticipant(exchange);
    // The receipt has to extend the very save this player put into the exchange: if the
    // participant's revision is 7, a receipt based on revision 8 fails even when the campaign
    // matches. A receipt carrying a trade ID is refused too, as a social delivery belongs to no
    // trade.
    requireDelivery(receipt.scope.playerID == player && receipt.scope.romSHA1 == romSHA1
        && receipt.purpose == pryltrade::ServiceSavePurpose::socialDelivery && !receipt.tradeID
        && participant["campaign"].string() == receipt.scope.campaignID
        && participant["revision"].integer() == receipt.baseRevision
        && participant["sha256"].string() == receipt.baseDigest);
}

// The seal's persist step: the durable request stored before anything is sent.
QCoro::Task<> persistSocialDelivery(prylservices::social::QuorSocialDeliveryStore store, std::string player,
    std::string origin, std::string exchange, SocialDeliveryBytes durable)
{
    store.write(durable, player, origin, exchange);
    co_return;
}

prylservices::social::QuorSocialDeliveryStore deliveryStore(const std::filesystem::path& support)
{
    return prylservices::social::QuorSocialDeliveryStore(support / "Tellurim" / "SocialDeliveries");
}

} // namespace

// Admits one delivery at a time and holds the applying flag until deliverSocial has ended, whether
// by result or by exception.
QCoro::Task<SocialDeliveryValue> SaveTradeCoordinator::finishSocialDelivery(SocialDeliveryValue exchange)
{
    // Keeps the hub alive while the coroutine is suspended.
    const auto self = shared_from_this();
    // Nothing suspends between this test and setting the flag, so a second call on the same thread
    // cannot slip in. The identifier test is also what lets deliverSocial and sealSocialDelivery
    // dereference the exchange's identifier unchecked.
    if (m_socialApplying || !exchange["exchange"].string())
        throw SocialDeliveryError(SocialDeliveryCase::busy);
    m_socialApplying = true;
    std::exception_ptr failure;
    SocialDeliveryValue result;
    try {
        result = co_await deliverSocial(std::move(exchange));
    } catch (...) {
        // Held back so that the flag is cleared first; otherwise one failed delivery would make
        // later calls report busy.
        failure = std::current_exception();
    }
    m_socialApplying = false;
    if (failure)
        std::rethrow_exception(failure);
    co_return SocialDeliveryValue(result);
}

QCoro::Task<SocialDeliveryValue> SaveTradeCoordinator::deliverSocial(SocialDeliveryValue exchange)
{
    const SaveReconciliationAccount account = currentAccount();
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    const std::string id = *exchange["exchange"].string();
    // Origin and path prefix together form the store's service key, and reads and writes must use
    // the same string to find the same record.
    const std::string origin = account.origin + account.pathPrefix;
    const prylservices::social::QuorSocialDeliveryStore store = deliveryStore(m_supportDirectory);
    // Compares with the account captured at entry, because the player may have changed accounts
    // during a suspension.
    const auto sameAccount = [&] {
        if (currentAccount() != account)
            throw SocialDeliveryError(SocialDeliveryCase::accountChanged);
    };

    // Starts as the given exchange, so one that arrives already delivered is settled from its own
    // receipt with no deliver request.
    SocialDeliveryValue delivered = exchange;
    const std::optional<std::string> stage = exchange["stage"].string();
    // Kept before anything is sealed or sent: once the service confirms the collection, no later step meets
    // this exchange again to tell of it.
    std::optional<pryltradestorage::UntoldExchange> untold;
    if (stage == "committed" || stage == "delivered")
        untold = keepUntoldExchange(exchange, account, selection.romSHA1);
    if (stage == "committed") {
        // A record from an earlier attempt is reused as it stands. Sealing again would produce a
        // new candidate and nonce, which might not match what the service had already received.
        std::optional<SocialDeliveryBytes> record = store.read(account.playerID, origin, id);
        if (!record)
            record = co_await sealSocialDelivery(exchange, selection, account, origin);
        auto [candidate, nonce] = storedDelivery(*record, account.playerID, id);
        delivered = co_await socialRequest(deliveryRequest(id, std::move(candidate), std::move(nonce)));
        // The service has not reported delivery, so there is no settlement yet; the caller gets
        // the exchange back in its current stage.
        if (delivered["stage"].string() != "delivered") {
            sameAccount();
            co_return SocialDeliveryValue(delivered);
        }
    } else if (stage != "delivered") {
        sameAccount();
        co_return SocialDeliveryValue(exchange);
    }

    // Settlement: the receipt must be this player's social delivery on the participant's base, of the
    // candidate this device stored when it stored one.
    const pryltrade::ServiceSaveReceipt receipt = deliverycodec::receipt(delivered["receipt"]);
    checkDeliveryReceipt(receipt, delivered, account.playerID, selection.romSHA1);
    // With no record on this device the digest comparison is skipped and the receipt checks above
    // stand alone. With one, the SHA-256 of the decoded candidate bytes, not of their base64 text,
    // must equal the receipt's digest.
    if (const std::optional<SocialDeliveryBytes> record = store.read(account.playerID, origin, id)) {
        const std::optional<std::string> candidate
            = SocialDeliveryValue::parse(*record)["candidate"].string();
        const auto decoded = candidate ? prylcore::base64Decoded(*candidate) : std::nullopt;
        requireDelivery(decoded && platform::sha256Hex(*decoded) == receipt.digest);
    }
    // Made outside the co_await: GCC 12 cannot keep a braced list of text across a suspension.
    auto collect = prylservices::social::ServiceSocialExchangeRequest::make("collect",
        { { "exchange", SocialDeliveryValue(id) },
            { "receipt_operation", SocialDeliveryValue(receipt.transactionID) } },
        platform::freshIdentifier());
    const SocialDeliveryValue collected = co_await socialRequest(std::move(collect));
    sameAccount();
    // The earlier returns leave just the committed and delivered stages here, and for both of them
    // the untold entry was kept above. An exchange not yet settled for this player is not told,
    // and its entry is left in place.
    if (prylservices::social::settledForThisPlayer(collected))
        tellExchange(std::move(*untold));
    co_return SocialDeliveryValue(collected);
}

// Builds the successor save from the exchange's target image, has the destination seal it with the
// request, and returns the encoded request. The record is written by the callback passed to seal.
QCoro::Task<SocialDeliveryBytes> SaveTradeCoordinator::sealSocialDelivery(SocialDeliveryValue exchange,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::string origin)
{
    const std::string id = *exchange["exchange"].string();
    const std::optional<std::string> targetText = exchange["target"].string();
    const auto target = targetText ? prylcore::base64Decoded(*targetText) : std::nullopt;
    requireDelivery(target && target->size() == deliveredImageBytes);
    const SocialDeliveryValue participant = ownParticipant(exchange);
    // The target must be for the selected ROM and hash to the result the review promised this
    // player, before any destination is opened.
    requireDelivery(participant["rom"].string() == selection.romSHA1
        && participant["result_sha256"].string() == platform::sha256Hex(*target));
    if (!m_ports.socialDestination || !m_ports.romData)
        throw SocialDeliveryError(SocialDeliveryCase::unavailable);

    // The destination's callback turns false once the hub is gone, its revision has moved or the
    // credential has changed. It holds the hub weakly so that the callback does not prolong the
    // hub's life.
    const std::weak_ptr<SaveTradeCoordinator> weak = weak_from_this();
    const std::uint64_t epoch = m_revision;
    const std::uint64_t credential = account.credentialRevision;
    const auto services = m_services;
    const std::shared_ptr<SocialNativeDestination> destination = m_ports.socialDestination({ account.playerID,
        selection.romSHA1, id, [weak, epoch, credential, services] {
            const auto hub = weak.lock();
            return hub && hub->revision() == epoch && services->account()->credentialRevision() == credential;
        } });
    const prylservices::social::QuorSocialDeliveryStore store = deliveryStore(m_supportDirectory);
    SocialDeliveryBytes request;
    // C++ forbids co_await inside a catch handler, so the error is carried out of it and the
    // awaited cleanup runs afterwards.
    std::exception_ptr failure;
    try {
        const SocialDeliveryBytes rom = m_ports.romData(selection);
        const prylruntime::CompletedGameSave candidate = co_await destination->successor(rom, *target);
        request = deliverycodec::encode(
            deliveryRequest(id, prylcore::base64Encoded(candidate.image.bytes), platform::freshIdentifier()),
            account.playerID);
        co_await destination->seal(
            request, [store, player = account.playerID, origin, id](SocialDeliveryBytes durable) {
                // The lambda is no coroutine itself: it hands its captures by value to one, so
                // they stay valid in that coroutine's frame after the lambda is gone.
                return persistSocialDelivery(store, player, origin, id, std::move(durable));
            });
        co_await destination->close();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Errors from pausing or closing are swallowed so that the caller sees the first failure.
        // Close may run a second time here if it was the call that failed.
        destination->invalidate();
        try {
            co_await destination->pauseSession();
        } catch (...) {
        }
        try {
            co_await destination->close();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return SocialDeliveryBytes(request);
}

} // namespace prylsavecoordinator
