/*
 * Reads the geography part of a decoded manifest and checks that its claims agree with one another
 * and with the requested save. A claimed Kanto title must come with a receipt, which is turned
 * into a save binding of its own, tied to the same account and character. Differences in account,
 * player or cartridge give scopeChanged, while contradictions inside the document give
 * invalidManifest.
 */
#include "PrylRegionalPolicy/RegionalGeography.hpp"

#include "PrylRegionalPolicy/RegionalJSON.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRegionalPolicy/RegionalReceipt.hpp"

#include <limits>

namespace prylregionalpolicy {
namespace {

// The Kanto save the Kanto title rests on, which must be the same character's save of the Kanto cartridge.
RegionalSaveBinding kantoBinding(const nlohmann::json& receipt, const RegionalSaveBinding& save)
{
    require(RegionalJSON::text(receipt, "account") == save.account(), scopeChanged);
    require(RegionalJSON::text(receipt, "player") == save.profile(), scopeChanged);
    require(RegionalJSON::text(receipt, "rom") == RegionalGeography::kantoROM, scopeChanged);
    // The counter arrives as a signed 64-bit number and is narrowed below. Without this range
    // check 4294967296 would be cast to 0.
    const std::int64_t counter = RegionalJSON::number(receipt, "counter");
    require(counter >= 0 && counter <= std::numeric_limits<std::uint32_t>::max(), invalidManifest);
    const std::string& campaign = RegionalJSON::text(receipt, "campaign");
    const std::string& lineage = RegionalJSON::text(receipt, "lineage");
    const std::int64_t revision = RegionalJSON::number(receipt, "revision");
    const std::string& digest = RegionalJSON::text(receipt, "digest");
    RegionalSaveBinding binding(save.account(), save.profile(), std::string(RegionalGeography::kantoROM),
        campaign, lineage, revision, digest, static_cast<std::uint32_t>(counter));
    // The history is checked against the revision this receipt itself states, since the requested
    // save belongs to another cartridge.
    RegionalReceipt::checkHistory(receipt, binding.revision());
    return binding;
}

} // namespace

RegionalGeography RegionalGeography::decode(const nlohmann::json& manifest, const RegionalSaveBinding& save)
{
    const nlohmann::json& geography = RegionalJSON::object(manifest, "geography",
        { "policy", "johto_champion", "kanto_champion", "allow_mt_silver", "kanto_receipt" });
    require(RegionalJSON::text(geography, "policy") == policy && save.rom() == johtoROM, invalidManifest);
    const bool johtoChampion = RegionalJSON::boolean(geography, "johto_champion");
    const bool kantoChampion = RegionalJSON::boolean(geography, "kanto_champion");
    // The document's flag has to equal the value worked out from the two titles: with Johto true
    // and Kanto false, only false is accepted.
    require(RegionalJSON::boolean(geography, "allow_mt_silver") == (johtoChampion && kantoChampion),
        invalidManifest);
    const nlohmann::json& receipt = geography.at("kanto_receipt");
    // A null receipt is accepted only without the Kanto title. The reverse is allowed: a receipt
    // may be present while kanto_champion is false, and it is then checked just the same.
    if (receipt.is_null()) {
        require(!kantoChampion, invalidManifest);
        return RegionalGeography(johtoChampion, kantoChampion, std::nullopt);
    }
    require(RegionalJSON::hasExactly(receipt, RegionalReceipt::keys), invalidManifest);
    return RegionalGeography(johtoChampion, kantoChampion, kantoBinding(receipt, save));
}

} // namespace prylregionalpolicy
