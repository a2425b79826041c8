/*
 * Checks a receipt's account of how its revision came about. Enrollment is settled in a branch of
 * its own; the other accepted purposes share one rule that links them to the revision before.
 * Whether the receipt names the right save is not tested here.
 */
#include "PrylRegionalPolicy/RegionalReceipt.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylRegionalPolicy/RegionalJSON.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <algorithm>
#include <limits>

namespace prylregionalpolicy {
namespace {

constexpr std::array<std::string_view, 4> followingPurposes { "online-checkpoint", "trade-delivery",
    "ferry-arrival", "social-delivery" };

// The type is tested first because get_ref throws on a value that is not a string. The member has
// to exist, since at() throws the JSON library's own exception for an absent key.
bool isHexMember(const nlohmann::json& receipt, std::string_view key, std::size_t length)
{
    const nlohmann::json& member = receipt.at(key);
    return member.is_string() && platform::isLowercaseHex(member.get_ref<const std::string&>(), length);
}

} // namespace

void RegionalReceipt::checkHistory(const nlohmann::json& receipt, std::int64_t revision)
{
    require(platform::isLowercaseHex(RegionalJSON::text(receipt, "transaction"), 32), invalidManifest);
    const std::string& purpose = RegionalJSON::text(receipt, "purpose");
    const std::int64_t baseRevision = RegionalJSON::number(receipt, "base_revision");
    if (purpose == "enrollment") {
        require(revision == 1 && baseRevision == 0 && receipt.at("base_digest").is_null()
                && receipt.at("trade").is_null(),
            invalidManifest);
        // Enrollment is not among followingPurposes, so going on would refuse it.
        return;
    }
    // The test against the maximum stands before baseRevision + 1, which would otherwise overflow.
    // A base revision of 4 fits only revision 5.
    require(std::ranges::find(followingPurposes, purpose) != followingPurposes.end() && baseRevision >= 1
            && baseRevision < std::numeric_limits<std::int64_t>::max() && revision == baseRevision + 1
            && isHexMember(receipt, "base_digest", platform::sha256HexLength)
            && (purpose == "trade-delivery" ? isHexMember(receipt, "trade", 32)
                                            : receipt.at("trade").is_null()),
        invalidManifest);
}

} // namespace prylregionalpolicy
