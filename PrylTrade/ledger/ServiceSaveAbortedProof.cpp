/*
 * Reads, checks and writes the proof that one operation aborted another save operation. `decode`
 * settles only the shape of the object, and `validate` ties it to a particular intent. Stored
 * bytes go through `restoreProof`, which decodes them, runs the check it was given and then
 * compares them with a fresh `persistenceData`.
 */
#include "PrylTrade/ledger/ServiceSaveAbortedProof.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <algorithm>

namespace pryltrade {
namespace {

using namespace ServiceLedgerTradeCodec;

constexpr std::int64_t storedProofLimit = 4096;

void requireProof(bool condition)
{
    if (!condition)
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
}

// Reads stored proof bytes, runs `check` and demands the exact canonical form back; every refusal is
// invalidResponse.
template <typename Check>
ServiceSaveAbortedProof restoreProof(std::span<const std::uint8_t> data, Check&& check)
{
    try {
        ServiceSaveAbortedProof proof
            = ServiceSaveAbortedProof::decode(SaveIntentJSON::object(data, storedProofLimit));
        check(proof);
        const auto written = proof.persistenceData();
        // Bytes that parse to an equal proof are still refused if their spacing or member order
        // differs from what `persistenceData` writes.
        requireProof(std::equal(written.begin(), written.end(), data.begin(), data.end()));
        return proof;
    } catch (...) {
        throw ServiceSaveError(ServiceSaveError::Case::invalidResponse);
    }
}

} // namespace

ServiceSaveAbortedProof ServiceSaveAbortedProof::decode(const nlohmann::json& object)
{
    keys(object, { "intent_digest", "operation", "scope", "state", "target_operation" });
    requireProof(text(object, "state") == "aborted");
    // The qualified name is required because the parameter `object` hides the function of the same
    // name.
    const nlohmann::json& scope = ServiceLedgerTradeCodec::object(object, "scope");
    keys(scope, { "account", "player", "rom", "campaign", "lineage" });
    std::string account = text(scope, "account");
    std::string player = text(scope, "player");
    std::string rom = hex(scope, "rom", 40);
    std::string campaign = hex(scope, "campaign", 32);
    std::string lineage = hex(scope, "lineage", 8);
    std::string operation = hex(object, "operation", 32);
    std::string target = hex(object, "target_operation", 32);
    std::string digest = hex(object, "intent_digest", 64);
    return { ServiceSaveScope::make(std::move(account), std::move(player), std::move(rom),
                 std::move(campaign), std::move(lineage)),
        std::move(operation), std::move(target), std::move(digest) };
}

void ServiceSaveAbortedProof::validate(
    const ServiceSaveIntent& original, const std::optional<std::string>& abortOperationID) const
{
    // The abort needs an ID of its own: it may repeat neither the operation it stops nor the
    // transaction of the save that the intent builds on.
    requireProof(scope == original.base().scope && targetOperationID == original.operationID()
        && platform::isLowercaseHex(operationID, 32) && operationID != targetOperationID
        && operationID != original.base().transactionID);
    // Binds the proof to the content of the intent, so an intent with the same operation ID but a
    // different body does not match.
    requireProof(intentDigest == ServiceSaveCodec::digest(original.canonicalBody()));
    // Without an expected abort ID, any ID that passed the checks above is accepted.
    requireProof(!abortOperationID || operationID == *abortOperationID);
}

std::vector<std::uint8_t> ServiceSaveAbortedProof::persistenceData() const
{
    // The state is written as a constant because `decode` admits no other word.
    return json({ { "intent_digest", intentDigest }, { "operation", operationID },
        { "scope", scopeJSON(scope) }, { "state", "aborted" }, { "target_operation", targetOperationID } });
}

ServiceSaveAbortedProof ServiceSaveAbortedProof::restore(std::span<const std::uint8_t> data,
    const ServiceSaveIntent& original, const std::optional<std::string>& abortOperationID)
{
    return restoreProof(
        data, [&](const ServiceSaveAbortedProof& proof) { proof.validate(original, abortOperationID); });
}

ServiceSaveAbortedProof ServiceSaveAbortedProofPersistence::decode(std::span<const std::uint8_t> data)
{
    // No intent is at hand here, so only the rule that the proof can answer by itself is checked;
    // the link to an intent is established by `restore`.
    return restoreProof(data, [](const ServiceSaveAbortedProof& proof) {
        requireProof(proof.operationID != proof.targetOperationID);
    });
}

} // namespace pryltrade
