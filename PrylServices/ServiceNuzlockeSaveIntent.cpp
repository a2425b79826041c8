/*
 * Builds, stores and restores one save upload, and checks the receipt that answers it. The
 * constructor enforces the rules, and restore() goes through it, so a stored record meets the same
 * conditions as a new one. The optional base decides the path: without one the upload is an
 * enrolment, with one it is a checkpoint on top of that receipt. action() and validate() both
 * branch on it, so a change to one path has to be made in both.
 */
#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <algorithm>
#include <limits>

namespace prylservices {
namespace {

using namespace pryltrade;

// The default case blames the caller's input; validate() passes invalidResponse instead, because
// there the receipt is at fault.
void requireIntent(bool condition, ServiceSaveError::Case errorCase = ServiceSaveError::Case::invalidRequest)
{
    if (!condition)
        throw ServiceSaveError(errorCase);
}

} // namespace

ServiceNuzlockeSaveIntent::ServiceNuzlockeSaveIntent(std::string account, std::string player, std::string rom,
    std::string operation, std::uint32_t counter, std::vector<std::uint8_t> image,
    std::optional<ServiceSaveReceipt> base)
    : m_account(std::move(account))
    , m_player(std::move(player))
    , m_rom(std::move(rom))
    , m_operation(std::move(operation))
    , m_counter(counter)
    , m_image(std::move(image))
    , m_base(std::move(base))
{
    // Lengths are in characters: 40 for the ROM hash and 32 for the operation id, lowercase only,
    // so that equal ids are also equal as text.
    requireIntent(ServiceTradeCodec::identifier(m_account) && ServiceTradeCodec::identifier(m_player)
        && platform::isLowercaseHex(m_rom, 40) && platform::isLowercaseHex(m_operation, 32)
        && m_image.size() == ServiceSaveCodec::imageBytes);
    if (!m_base)
        return;
    // Called only for its exception: writing the base out and reading it back applies the receipt
    // reader's rules to a receipt built in memory. It runs first, so a malformed base reports the
    // reader's error rather than invalidRequest.
    ServiceSaveCodec::decodeReceipt(ServiceLedgerTradeCodec::receiptJSON(*m_base));
    // A revision below the maximum keeps the revision + 1 in validate() from overflowing. The
    // counter does wrap: a base at 4294967295 requires 0 here. The operation must differ from the
    // base's transaction, or the old receipt's id could not be told from the new one's.
    requireIntent(m_base->scope.accountID == m_account && m_base->scope.playerID == m_player
        && m_base->scope.romSHA1 == m_rom && m_base->revision < std::numeric_limits<std::int64_t>::max()
        && m_base->transactionID != m_operation
        && m_counter == static_cast<std::uint32_t>(m_base->counter + 1));
}

std::string ServiceNuzlockeSaveIntent::digest() const
{
    return ServiceSaveCodec::digest(m_image);
}

std::vector<std::uint8_t> ServiceNuzlockeSaveIntent::persistenceData() const
{
    // The base key is written even without a base, as null. restore() compares against these exact
    // bytes, so changing a key, the schema number or an encoding here makes records already stored
    // unrestorable.
    return ServiceLedgerTradeCodec::json({ { "schema", 1 }, { "kind", kind }, { "account", m_account },
        { "player", m_player }, { "rom", m_rom }, { "operation", m_operation }, { "counter", m_counter },
        { "image", ServiceLedgerTradeCodec::base64(m_image) },
        { "base", m_base ? ServiceLedgerTradeCodec::receiptJSON(*m_base) : nlohmann::json(nullptr) } });
}

ServiceNuzlockeSaveIntent ServiceNuzlockeSaveIntent::restore(std::span<const std::uint8_t> data)
{
    using namespace ServiceLedgerTradeCodec;
    const nlohmann::json record = SaveIntentJSON::object(data, ServiceSaveCodec::maximumBytes);
    keys(record, { "schema", "kind", "account", "player", "rom", "operation", "counter", "image", "base" });
    const auto counter = platform::jsonInteger<std::uint32_t>(record.at("counter"));
    // The counter is tested here because it is an optional that is dereferenced below; a value
    // that does not convert to 32 bits ends as invalidRequest.
    requireIntent(platform::jsonInteger<std::int64_t>(record.at("schema")) == 1 && record.at("kind") == kind
        && counter);
    std::optional<ServiceSaveReceipt> base;
    if (!record.at("base").is_null())
        base = receipt(record, "base");
    ServiceNuzlockeSaveIntent intent(text(record, "account"), text(record, "player"), text(record, "rom"),
        text(record, "operation"), *counter, bytes(record, "image", ServiceSaveCodec::imageBytes),
        std::move(base));
    // Writing the intent again and comparing byte for byte refuses records that parse to the same
    // values but are spelled differently, for example with extra spaces or reordered keys.
    const auto written = intent.persistenceData();
    requireIntent(std::equal(written.begin(), written.end(), data.begin(), data.end()));
    return intent;
}

ServiceSaveAction ServiceNuzlockeSaveIntent::action(const std::optional<std::string>& session) const
{
    // A checkpoint needs a session of 32 lowercase hex characters, while an enrolment must not
    // have one, so a stray session is refused rather than ignored.
    if (m_base) {
        requireIntent(session && platform::isLowercaseHex(*session, 32));
        return { ServiceSaveAction::Upload {
            *m_base, *session, m_operation, ServiceSaveUploadPurpose::onlineCheckpoint(), m_image } };
    }
    requireIntent(!session);
    return { ServiceSaveAction::Enroll { m_rom, m_operation, m_image } };
}

void ServiceNuzlockeSaveIntent::validate(const ServiceSaveReceipt& receipt) const
{
    constexpr auto refused = ServiceSaveError::Case::invalidResponse;
    // These hold on both paths and tie the receipt to this upload by operation, image digest and
    // counter. A receipt that names a trade is refused.
    requireIntent(receipt.scope.accountID == m_account && receipt.scope.playerID == m_player
            && receipt.scope.romSHA1 == m_rom && receipt.transactionID == m_operation
            && receipt.digest == digest() && receipt.counter == m_counter && !receipt.tradeID,
        refused);
    // An enrolment starts the history: revision 1 on base revision 0, with no base digest.
    if (!m_base) {
        requireIntent(receipt.revision == 1 && receipt.baseRevision == 0 && !receipt.baseDigest
                && receipt.purpose == ServiceSavePurpose::enrollment,
            refused);
        return;
    }
    // A checkpoint moves exactly one step: on a base at revision 7 the receipt must name base
    // revision 7, that base's digest, and revision 8. The whole scope is compared here, not just
    // the three ids above.
    requireIntent(receipt.scope == m_base->scope && receipt.baseRevision == m_base->revision
            && receipt.baseDigest == m_base->digest && receipt.revision == m_base->revision + 1
            && receipt.purpose == ServiceSavePurpose::onlineCheckpoint,
        refused);
}

} // namespace prylservices
