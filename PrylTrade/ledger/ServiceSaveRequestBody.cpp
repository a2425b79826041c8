/*
 * Turns one save action into the JSON bytes of a service request. encode starts the body with the
 * ROM hash, then visits the action with a BodyWriter, whose overload for that alternative checks
 * values and adds the members. Alternatives that carry a scope pass it to addScope, which also
 * compares the player. A failed requireRequest throws ServiceSaveError, and since the body is
 * local to encode, a half-filled one is dropped.
 */
#include "Platform/Digest.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <limits>

namespace pryltrade {
namespace {

using ServiceLedgerTradeCodec::base64;

void requireRequest(bool condition)
{
    if (!condition)
        throw ServiceSaveError(ServiceSaveError::Case::invalidRequest);
}

bool isOperationID(const std::string& text)
{
    return platform::isLowercaseHex(text, 32);
}

bool isImage(const std::vector<std::uint8_t>& image)
{
    return image.size() == ServiceSaveCodec::imageBytes;
}

// Adds one action's members to a body that already names the cartridge.
class BodyWriter {
public:
    BodyWriter(nlohmann::json& body, const std::string& player)
        : m_body(body)
        , m_player(player)
    {
    }

    void operator()(const ServiceSaveAction::CampaignStatus&) { m_body["action"] = "campaign_status"; }

    void operator()(const ServiceSaveAction::Enroll& enroll)
    {
        requireRequest(isImage(enroll.image) && isOperationID(enroll.operationID));
        m_body["action"] = "enroll";
        m_body["operation"] = enroll.operationID;
        m_body["image"] = base64(enroll.image);
    }

    void operator()(const ServiceSaveAction::ReplaceCampaign& replace)
    {
        addScope(replace.base.scope);
        // Revision 0 is refused, so a replacement needs a saved revision to stand on. Its
        // operation id must also differ from the transaction id of the receipt it replaces.
        requireRequest(isImage(replace.image) && replace.base.revision >= 1
            && platform::isLowercaseHex(replace.base.digest, 64) && isOperationID(replace.operationID)
            && replace.operationID != replace.base.transactionID);
        // The receipt is encoded and decoded again only for the decoder's checks; the result is
        // dropped. Nothing here catches an exception from it.
        ServiceSaveCodec::decodeReceipt(ServiceLedgerTradeCodec::receiptJSON(replace.base));
        m_body["action"] = "replace_campaign";
        m_body["revision"] = replace.base.revision;
        m_body["digest"] = replace.base.digest;
        m_body["operation"] = replace.operationID;
        m_body["image"] = base64(replace.image);
    }

    void operator()(const ServiceSaveAction::Download&) { m_body["action"] = "download"; }

    void operator()(const ServiceSaveAction::Begin& begin)
    {
        addScope(begin.head.scope);
        m_body["action"] = "begin";
        m_body["revision"] = begin.head.revision;
        m_body["digest"] = begin.head.digest;
    }

    void operator()(const ServiceSaveAction::End& end)
    {
        requireRequest(isOperationID(end.sessionID));
        m_body["action"] = "end";
        m_body["session"] = end.sessionID;
    }

    void operator()(const ServiceSaveAction::Upload& upload)
    {
        addScope(upload.base.scope);
        // The largest int64 is refused as a base, so revision + 1 still fits the type. A missing
        // trade id passes; one that is present must have the form of an operation id.
        requireRequest(isImage(upload.image)
            && upload.base.revision < std::numeric_limits<std::int64_t>::max()
            && isOperationID(upload.operationID)
            && (!upload.purpose.tradeID || isOperationID(*upload.purpose.tradeID))
            && isOperationID(upload.sessionID));
        // The purpose follows from the trade id alone: with one the body says "trade-delivery",
        // without one "online-checkpoint".
        const auto purpose = upload.purpose.tradeID ? ServiceSavePurpose::tradeDelivery
                                                    : ServiceSavePurpose::onlineCheckpoint;
        m_body["action"] = "upload";
        m_body["revision"] = upload.base.revision;
        m_body["digest"] = upload.base.digest;
        m_body["operation"] = upload.operationID;
        m_body["purpose"] = std::string(rawValue(purpose));
        // Without a trade the key stays in the body with a JSON null.
        m_body["trade"] = upload.purpose.tradeID ? nlohmann::json(*upload.purpose.tradeID) : nlohmann::json();
        m_body["image"] = base64(upload.image);
        m_body["session"] = upload.sessionID;
    }

    void operator()(const ServiceSaveAction::Receipt& receipt)
    {
        addScope(receipt.scope);
        requireRequest(isOperationID(receipt.operationID));
        m_body["action"] = "receipt";
        m_body["operation"] = receipt.operationID;
    }

    void operator()(const ServiceSaveAction::Operation& operation)
    {
        addScope(operation.intent.base().scope);
        m_body["action"] = "operation";
        m_body["operation"] = operation.intent.operationID();
        m_body["intent_digest"] = ServiceSaveCodec::digest(operation.intent.canonicalBody());
    }

    void operator()(const ServiceSaveAction::Abort& abort)
    {
        addScope(abort.abort.scope());
        m_body["action"] = "abort";
        // operation is the abort's own id, target_operation that of the action it aborts.
        m_body["operation"] = abort.abort.operationID();
        m_body["target_operation"] = abort.abort.original().operationID();
        m_body["intent_digest"] = abort.abort.intentDigest();
    }

private:
    // Only the campaign and lineage travel: the service knows the account and player from the credential.
    void addScope(const ServiceSaveScope& scope)
    {
        // The player is not written to the body, so a scope of another player has to be refused
        // here.
        requireRequest(scope.playerID == m_player);
        m_body["campaign"] = scope.campaignID;
        m_body["lineage"] = scope.lineage;
    }

    // Both members are borrowed and must outlive the writer, which encode makes as a temporary for
    // a single visit.
    nlohmann::json& m_body;
    const std::string& m_player;
};

} // namespace

std::string ServiceSaveCodec::digest(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

std::vector<std::uint8_t> ServiceSaveCodec::encode(const ServiceSaveAction& action, const std::string& player)
{
    requireRequest(platform::isLowercaseHex(action.romSHA1(), 40) && ServiceTradeCodec::identifier(player));
    nlohmann::json body { { "rom", action.romSHA1() } };
    // A new action alternative needs its own BodyWriter overload, or this does not compile.
    std::visit(BodyWriter(body, player), action.value);
    std::vector<std::uint8_t> bytes = ServiceLedgerTradeCodec::json(body);
    // The limit applies to the finished JSON, in which Base64 has turned every 3 image bytes into
    // 4 characters.
    requireRequest(!bytes.empty() && bytes.size() <= maximumBytes);
    return bytes;
}

} // namespace pryltrade
