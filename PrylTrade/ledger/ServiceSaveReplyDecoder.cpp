/*
 * Decodes a reply body against the action that asked for it and refuses what does not answer that
 * action. decode() picks one of three roads by the action's type: campaignStatus(),
 * operationOutcome() for operation and abort queries, and mainReply() for the rest. The first and
 * last scan the raw bytes with shape() before parsing, because a parsed object no longer shows
 * repeated names. mainReply() then checks state and members by mainForm() and hands a receipt to
 * ReceiptState, which compares it with the request. Failures are invalidResponse, except that
 * mainReply() lets the receipt reader's own error through.
 */
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <limits>
#include <set>

namespace pryltrade {
namespace {

using SaveAction = ServiceSaveAction;
using SaveReplyState = ServiceSaveReply::State;

constexpr std::size_t smallReplyLimit = 4096;

void requireReply(bool condition)
{
    if (!condition)
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
}

// The member counts of a reply counted on its raw text, where a repeated name still shows.
struct Shape {
    int root = 0;
    // Absent when there is no nested object; an empty nested object gives 0.
    std::optional<int> child;
};

// One pass over the bytes: at most a top object holding at most one nested object, no arrays, fractions or
// exponents, and booleans only when allowed. It does not check JSON syntax; the parser does that next.
std::optional<Shape> shape(std::span<const std::uint8_t> bytes, bool allowBoolean)
{
    // One colon stands for one member: {"state":"x","receipt":{"a":1,"b":2}} gives root 2 and
    // child 2. {"a":1,"a":2} gives root 2 although the parsed object has one member, so
    // parseObject() refuses it.
    bool inString = false;
    bool escaped = false;
    int depth = 0;
    int topObjects = 0;
    int nestedObjects = 0;
    // Indexed by depth, which stays within 0 to 2 because a third opening brace is refused before
    // it is counted.
    int colons[3] = { 0, 0, 0 };
    // The letters are those of null, and booleanLetters adds the rest of true and false. Brackets,
    // points and plus signs are in neither, so arrays and fractions stop the scan.
    static const std::string_view neutral = " \t\n\r,-0123456789nul";
    static const std::string_view booleanLetters = "aefrst";
    for (const std::uint8_t byte : bytes) {
        const char c = static_cast<char>(byte);
        if (inString) {
            // An escaped quote does not end the string, so colons and braces after it still count
            // as text.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == ':') {
            if (depth == 0)
                return std::nullopt;
            ++colons[depth];
        } else if (c == '{') {
            if (depth == 2)
                return std::nullopt;
            ++(depth == 0 ? topObjects : nestedObjects);
            ++depth;
        } else if (c == '}') {
            if (depth == 0)
                return std::nullopt;
            --depth;
        } else if (neutral.find(c) == std::string_view::npos
            && !(allowBoolean && booleanLetters.find(c) != std::string_view::npos)) {
            return std::nullopt;
        }
    }
    // Refuses two objects side by side at the top, two nested ones, and text that ends inside a
    // string or an object.
    if (inString || escaped || depth != 0 || topObjects != 1 || nestedObjects > 1)
        return std::nullopt;
    Shape result { colons[1], std::nullopt };
    if (nestedObjects == 1)
        result.child = colons[2];
    return result;
}

nlohmann::json parseObject(std::span<const std::uint8_t> body, int members)
{
    nlohmann::json parsed;
    try {
        parsed = platform::parseJsonOrThrow(body);
    } catch (const nlohmann::json::exception&) {
        // Throws in every case, so `parsed` is not used after a failed parse.
        requireReply(false);
    }
    // An object with fewer members than the scan counted had a repeated name.
    requireReply(parsed.is_object() && static_cast<int>(parsed.size()) == members);
    return parsed;
}

void requireMembers(const nlohmann::json& object, const std::set<std::string>& names)
{
    // Parsed names are unique, so equal counts together with the loop below make the two sets
    // equal: none missing, none extra.
    requireReply(object.size() == names.size());
    for (const auto& [key, value] : object.items())
        requireReply(names.contains(key));
}

const std::string& stringMember(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    requireReply(found != object.end() && found->is_string());
    // The reference points into `object`, which must outlive it.
    return found->get_ref<const std::string&>();
}

std::string sessionMember(const nlohmann::json& object)
{
    const std::string& session = stringMember(object, "session");
    requireReply(platform::isLowercaseHex(session, 32));
    return session;
}

SaveReplyState campaignStatus(
    std::span<const std::uint8_t> body, const std::string& rom, const std::string& player)
{
    requireReply(!body.empty() && body.size() <= smallReplyLimit);
    // The one scan that lets booleans through, for `enrolled`; a nested object is refused.
    const auto scanned = shape(body, true);
    requireReply(scanned && !scanned->child);
    const nlohmann::json reply = parseObject(body, scanned->root);
    requireMembers(reply, { "state", "player", "rom", "enrolled", "account" });
    requireReply(stringMember(reply, "state") == "campaign_status" && stringMember(reply, "player") == player
        && stringMember(reply, "rom") == rom && reply.at("enrolled").is_boolean());
    const bool enrolled = reply.at("enrolled").get<bool>();
    const nlohmann::json& account = reply.at("account");
    // A null account goes only with `enrolled` false, while a named account may come with either
    // value.
    if (account.is_null()) {
        requireReply(!enrolled);
        return ServiceSaveReply::CampaignStatus { rom, false, std::nullopt };
    }
    requireReply(account.is_string() && ServiceTradeCodec::identifier(account.get_ref<const std::string&>()));
    return ServiceSaveReply::CampaignStatus { rom, enrolled, account.get<std::string>() };
}

// The answer to an operation or abort query: the upload's receipt after all, or the proof of its abort.
SaveReplyState operationOutcome(std::span<const std::uint8_t> body, const ServiceSaveIntent& intent,
    const std::optional<std::string>& abortOperationID, const std::string& player)
{
    // Codec, receipt and proof errors all leave here as invalidResponse, unlike in mainReply().
    try {
        requireReply(intent.base().scope.playerID == player);
        const nlohmann::json reply = SaveIntentJSON::object(body, smallReplyLimit);
        const std::string state = ServiceLedgerTradeCodec::text(reply, "state");
        if (state == "receipt") {
            ServiceLedgerTradeCodec::keys(reply, { "state", "receipt" });
            ServiceSaveReceipt receipt = ServiceLedgerTradeCodec::receipt(reply, "receipt");
            // The receipt is measured against the upload's intent even when the question was an
            // abort, so an abort can end with an accepted upload.
            intent.validateAcceptedReceipt(receipt);
            return ServiceSaveReply::Receipt { std::move(receipt) };
        }
        requireReply(state == "aborted");
        ServiceSaveAbortedProof proof = ServiceSaveAbortedProof::decode(reply);
        // An operation query passes no abort id, so its proof is not tied to a particular abort
        // operation; an abort query passes its own.
        proof.validate(intent, abortOperationID);
        return ServiceSaveReply::Aborted { std::move(proof) };
    } catch (...) {
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
    }
}

// The state name and members each receipt-bearing action's reply must carry.
struct MainForm {
    const char* state;
    std::set<std::string> members;
};

MainForm mainForm(const SaveAction& action)
{
    return std::visit(
        [](const auto& sent) -> MainForm {
            using Sent = std::decay_t<decltype(sent)>;
            // decode() sends campaign status, operation and abort actions elsewhere, so the
            // throwing last branch mainly stops a new action type that has no form yet.
            if constexpr (std::is_same_v<Sent, SaveAction::Enroll>)
                return { "enrolled", { "state", "receipt" } };
            else if constexpr (std::is_same_v<Sent, SaveAction::ReplaceCampaign>)
                return { "replaced", { "state", "receipt" } };
            else if constexpr (std::is_same_v<Sent, SaveAction::Download>)
                return { "snapshot", { "state", "receipt", "image" } };
            else if constexpr (std::is_same_v<Sent, SaveAction::Begin>)
                return { "session", { "state", "receipt", "session" } };
            else if constexpr (std::is_same_v<Sent, SaveAction::End>)
                return { "ended", { "state", "rom", "session" } };
            else if constexpr (std::is_same_v<Sent, SaveAction::Upload>)
                return { "accepted", { "state", "receipt", "session" } };
            else if constexpr (std::is_same_v<Sent, SaveAction::Receipt>)
                return { "receipt", { "state", "receipt" } };
            else
                throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
        },
        action.value);
}

// Checks a reply's receipt against the action it answers and makes the reply state.
class ReceiptState {
public:
    // `reply` is kept by reference and must outlive the visitor. Use a visitor once, since the
    // operators move the receipt out.
    ReceiptState(const nlohmann::json& reply, ServiceSaveReceipt receipt)
        : m_reply(reply)
        , m_receipt(std::move(receipt))
    {
    }

    SaveReplyState operator()(const SaveAction::Enroll& enroll)
    {
        // The service must give back the operation id as the transaction, and the digest of the
        // very image that was sent.
        requireReply(m_receipt.purpose == ServiceSavePurpose::enrollment
            && m_receipt.transactionID == enroll.operationID
            && m_receipt.digest == ServiceSaveCodec::digest(enroll.image));
        return ServiceSaveReply::Enrolled { std::move(m_receipt) };
    }

    SaveReplyState operator()(const SaveAction::ReplaceCampaign& replace)
    {
        // The account stays, but campaign and lineage must both be new: a receipt that still names
        // either old one is not taken as a replacement.
        const ServiceSaveScope& base = replace.base.scope;
        requireReply(m_receipt.purpose == ServiceSavePurpose::enrollment
            && m_receipt.transactionID == replace.operationID && m_receipt.scope.accountID == base.accountID
            && m_receipt.scope.campaignID != base.campaignID && m_receipt.scope.lineage != base.lineage
            && m_receipt.digest == ServiceSaveCodec::digest(replace.image));
        return ServiceSaveReply::Replaced { std::move(m_receipt) };
    }

    SaveReplyState operator()(const SaveAction::Download&)
    {
        const std::string& text = stringMember(m_reply, "image");
        // The length is tested first, so only text of exactly this length is decoded.
        requireReply(text.size() == 174764);
        std::vector<std::uint8_t> image;
        try {
            image = ServiceLedgerTradeCodec::bytes(m_reply, "image", ServiceSaveCodec::imageBytes);
        } catch (const std::exception&) {
            requireReply(false);
        }
        // Ties the image to the receipt, so a receipt paired with another save's image is refused.
        requireReply(ServiceSaveCodec::digest(image) == m_receipt.digest);
        return ServiceSaveReply::Snapshot { std::move(m_receipt), std::move(image) };
    }

    SaveReplyState operator()(const SaveAction::Begin& begin)
    {
        // Full equality: if the receipt differs in any field from the head the caller holds, the
        // session is not taken up.
        requireReply(m_receipt == begin.head);
        return ServiceSaveReply::Session { std::move(m_receipt), sessionMember(m_reply) };
    }

    SaveReplyState operator()(const SaveAction::Upload& upload)
    {
        const ServiceSaveReceipt& base = upload.base;
        const auto purpose = upload.purpose.tradeID ? ServiceSavePurpose::tradeDelivery
                                                    : ServiceSavePurpose::onlineCheckpoint;
        // A base at revision 7 must come back as base revision 7 and revision 8. The bound stands
        // before the addition in the chain, so `&&` stops short of a signed overflow.
        requireReply(m_receipt.scope == base.scope && m_receipt.transactionID == upload.operationID
            && m_receipt.baseRevision == base.revision && m_receipt.baseDigest == base.digest
            && base.revision < std::numeric_limits<std::int64_t>::max()
            && m_receipt.revision == base.revision + 1
            && m_receipt.digest == ServiceSaveCodec::digest(upload.image) && m_receipt.purpose == purpose
            && m_receipt.tradeID == upload.purpose.tradeID);
        std::string session = sessionMember(m_reply);
        requireReply(session == upload.sessionID);
        return ServiceSaveReply::Accepted { std::move(m_receipt), std::move(session) };
    }

    SaveReplyState operator()(const SaveAction::Receipt& asked)
    {
        requireReply(m_receipt.scope == asked.scope && m_receipt.transactionID == asked.operationID);
        return ServiceSaveReply::Receipt { std::move(m_receipt) };
    }

    // std::visit needs a call for every alternative; the overloads above win for the types they
    // name, and the rest end here.
    template <typename Other> SaveReplyState operator()(const Other&)
    {
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
    }

private:
    const nlohmann::json& m_reply;
    ServiceSaveReceipt m_receipt;
};

SaveReplyState mainReply(
    std::span<const std::uint8_t> body, const SaveAction& action, const std::string& player)
{
    requireReply(!body.empty() && body.size() <= ServiceSaveCodec::maximumBytes);
    const auto scanned = shape(body, false);
    requireReply(scanned.has_value());
    const nlohmann::json reply = parseObject(body, scanned->root);
    requireReply(!reply.empty());
    const MainForm form = mainForm(action);
    requireReply(stringMember(reply, "state") == form.state);
    requireMembers(reply, form.members);
    // End is the one form without a receipt, so it is finished here, before the receipt is looked
    // up.
    if (const auto* end = std::get_if<SaveAction::End>(&action.value)) {
        requireReply(!scanned->child && stringMember(reply, "rom") == end->romSHA1);
        std::string session = sessionMember(reply);
        requireReply(session == end->sessionID);
        return ServiceSaveReply::Ended { end->romSHA1, std::move(session) };
    }
    const nlohmann::json& receiptObject = reply.at("receipt");
    // The nested object seen in the raw text must be the receipt, with as many members as were
    // counted there, which refuses repeated names inside it too.
    requireReply(scanned->child && receiptObject.is_object()
        && static_cast<int>(receiptObject.size()) == *scanned->child);
    ServiceSaveReceipt receipt = ServiceSaveCodec::decodeReceipt(receiptObject);
    // These two hold for every receipt-bearing reply; the visitor adds what the single action
    // demands.
    requireReply(receipt.scope.playerID == player && receipt.scope.romSHA1 == action.romSHA1());
    return std::visit(ReceiptState(reply, std::move(receipt)), action.value);
}

} // namespace

ServiceSaveReply ServiceSaveCodec::decode(std::span<const std::uint8_t> body, const ServiceSaveAction& action,
    const std::string& player, std::uint64_t revision)
{
    SaveReplyState state = std::visit(
        [&](const auto& sent) -> SaveReplyState {
            using Sent = std::decay_t<decltype(sent)>;
            if constexpr (std::is_same_v<Sent, SaveAction::Operation>)
                return operationOutcome(body, sent.intent, std::nullopt, player);
            else if constexpr (std::is_same_v<Sent, SaveAction::Abort>)
                return operationOutcome(body, sent.abort.original(), sent.abort.operationID(), player);
            else if constexpr (std::is_same_v<Sent, SaveAction::CampaignStatus>)
                return campaignStatus(body, sent.romSHA1, player);
            else
                return mainReply(body, action, player);
        },
        action.value);
    // `revision` is not compared with anything in the body; it only marks the reply with the
    // credential revision it was asked under.
    return { player, revision, std::move(state) };
}

} // namespace pryltrade
