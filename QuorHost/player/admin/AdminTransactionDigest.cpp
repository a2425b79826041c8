/*
 * Lays a planned memory transaction out as one JSON document and hashes its text, with the byte
 * strings carried as base64.
 */
#include "QuorHost/player/admin/AdminTransactionDigest.hpp"

#include "Platform/Digest.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylServices/WireJson.hpp"

#include <nlohmann/json.hpp>

namespace quorhost {

namespace {

// Fixed for good: the service's authorisation is bound to digests of this form.
constexpr const char* schema = "quor.admin.ram.v1";

} // namespace

std::string adminTransactionDigest(const prylcore::GuardedRAMTransaction& transaction)
{
    // Started as an array so that an empty list is written as [] and not as null, which would
    // change the digest.
    nlohmann::json expectations = nlohmann::json::array();
    for (const prylcore::RAMExpectation& expectation : transaction.expectations())
        expectations.push_back({ { "address", expectation.address() },
            { "bytes", prylcore::base64Encoded(expectation.bytes()) } });
    nlohmann::json writes = nlohmann::json::array();
    for (const prylcore::RAMReplacement& write : transaction.writes())
        writes.push_back(
            { { "address", write.address() }, { "expected", prylcore::base64Encoded(write.expected()) },
                { "replacement", prylcore::base64Encoded(write.replacement()) } });
    // The JSON object sorts its keys, so their order here does not matter. The order of the
    // expectations and writes does: the same writes in another order give another digest.
    const nlohmann::json document { { "schema", schema }, { "rom", transaction.expectedROMID() },
        { "generation", transaction.expectedGeneration() }, { "expectations", std::move(expectations) },
        { "writes", std::move(writes) } };
    return platform::sha256Hex(prylservices::wirejson::slashEscapedText(document));
}

} // namespace quorhost
