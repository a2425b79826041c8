/*
 * Turns the body of a service response into a manifest, or throws at the first check that fails.
 * decode() parses the body and fixes its exact set of keys first, because the later steps look
 * members up on the strength of that. It then compares scope and receipt with the request, reads
 * the PC summary and the holdings, checks these against each other, and recomputes both digests.
 * The geography is read last, and only if the request asked for it. Values that belong to another
 * request or save give scopeChanged; malformed or inconsistent content gives invalidManifest.
 */
#include "PrylRegionalPolicy/RegionalManifest.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylCore/RegionCartridgeStandIn.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRegionalPolicy/RegionalReceipt.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace prylregionalpolicy {
namespace {

// "geography" must stay last: decode() takes the first 14 keys for a manifest without it and all
// 15 for one with it.
constexpr std::array<std::string_view, 15> topLevelKeys { "schema", "state", "nonce", "account", "profile",
    "rom", "region", "region_revision", "credential_digest", "receipt", "pc", "holdings", "inventory_digest",
    "manifest_digest", "geography" };

bool isSha256Hex(std::string_view text)
{
    return platform::isLowercaseHex(text, platform::sha256HexLength);
}

// Compares the document with what was asked for. Each difference in value is scopeChanged, while a
// missing or wrongly typed member is already refused as invalidManifest by the accessor.
void checkScope(
    const nlohmann::json& top, const RegionalManifestRequest& request, const std::string& credentialDigest)
{
    const RegionalSaveBinding& save = request.save();
    require(RegionalJSON::text(top, "nonce") == request.nonce(), scopeChanged);
    require(RegionalJSON::text(top, "account") == save.account(), scopeChanged);
    require(RegionalJSON::text(top, "profile") == save.profile(), scopeChanged);
    require(RegionalJSON::text(top, "rom") == save.rom(), scopeChanged);
    // The table returned by regions() is a temporary that lives until the end of this full
    // expression, so the region name has to be compared within it and not kept by reference.
    require(RegionalJSON::text(top, "region") == RegionalManifest::regions().find(save.rom())->second,
        scopeChanged);
    require(RegionalJSON::number(top, "region_revision") == request.regionRevision(), scopeChanged);
    require(RegionalJSON::text(top, "credential_digest") == credentialDigest, scopeChanged);
}

// The receipt must be the service's receipt of exactly the bound save.
void checkReceipt(const nlohmann::json& top, const RegionalSaveBinding& save)
{
    // The member is known to exist because decode() has checked the top-level keys. Its own keys
    // are checked before any value, so a receipt of the wrong shape is invalidManifest and not
    // scopeChanged.
    const nlohmann::json& receipt = top.at("receipt");
    require(RegionalJSON::hasExactly(receipt, RegionalReceipt::keys), invalidManifest);
    require(RegionalJSON::text(receipt, "account") == save.account(), scopeChanged);
    require(RegionalJSON::text(receipt, "player") == save.profile(), scopeChanged);
    require(RegionalJSON::text(receipt, "rom") == save.rom(), scopeChanged);
    require(RegionalJSON::text(receipt, "campaign") == save.campaign(), scopeChanged);
    require(RegionalJSON::text(receipt, "lineage") == save.lineage(), scopeChanged);
    require(RegionalJSON::number(receipt, "revision") == save.revision(), scopeChanged);
    require(RegionalJSON::text(receipt, "digest") == save.digest(), scopeChanged);
    require(RegionalJSON::number(receipt, "counter") == save.counter(), scopeChanged);
    RegionalReceipt::checkHistory(receipt, save.revision());
}

// What later steps need of the "pc" object. The revision and digest go into the manifest, while
// the occupied count serves only to check the holdings.
struct PCSummary {
    std::int64_t revision;
    std::string digest;
    std::int64_t occupied;
};

PCSummary readPC(const nlohmann::json& top)
{
    const nlohmann::json& pc
        = RegionalJSON::object(top, "pc", { "revision", "digest", "capacity", "occupied" });
    PCSummary summary { RegionalJSON::number(pc, "revision"), RegionalJSON::text(pc, "digest"),
        RegionalJSON::number(pc, "occupied") };
    // The capacity is compared but not kept: it has to be 14 × 30 = 420, the PC size the location
    // indices are built on. An empty PC, with 0 occupied, is valid.
    require(RegionalJSON::number(pc, "capacity") == RegionalHoldingLocation::pcSlots && summary.revision >= 1
            && summary.occupied >= 0 && summary.occupied <= RegionalHoldingLocation::pcSlots
            && isSha256Hex(summary.digest),
        invalidManifest);
    return summary;
}

// Reads the holdings in document order, which is preserved because checkArrangement() tests it
// afterwards. An empty array is valid here.
std::vector<RegionalHolding> readHoldings(const nlohmann::json& top)
{
    const nlohmann::json& holdings = top.at("holdings");
    require(holdings.is_array() && holdings.size() <= RegionalManifest::maximumHoldings, invalidManifest);
    std::vector<RegionalHolding> result;
    // These sets exist only to find duplicates: neither an instance nor a location may occur twice
    // in one manifest.
    std::unordered_set<std::string> instances;
    std::unordered_set<RegionalHoldingLocation> locations;
    for (const nlohmann::json& element : holdings) {
        static constexpr std::array<std::string_view, 5> keys { "instance", "epoch", "location",
            "boxed_digest", "traveler_for_region" };
        require(RegionalJSON::hasExactly(element, keys), invalidManifest);
        const std::string& instance = RegionalJSON::text(element, "instance");
        const std::int64_t epoch = RegionalJSON::number(element, "epoch");
        const std::string& boxedDigest = RegionalJSON::text(element, "boxed_digest");
        // The constructor refuses text that is not the exact spelling of a location, so equal
        // locations cannot slip past the set below under two spellings.
        const RegionalHoldingLocation location(RegionalJSON::text(element, "location"));
        // insert() reports false in second when the value is already there, so the same step
        // records and tests. The insertions come last and run only if the format tests have
        // passed.
        require(platform::isLowercaseHex(instance, 32) && epoch >= 1 && isSha256Hex(boxedDigest)
                && instances.insert(instance).second && locations.insert(location).second,
            invalidManifest);
        result.push_back({ instance, epoch, location, boxedDigest,
            RegionalJSON::boolean(element, "traveler_for_region") });
    }
    return result;
}

// Party slots 0 to k − 1 without a gap, the PC as counted, and the list in ascending order of location text.
void checkArrangement(const std::vector<RegionalHolding>& holdings, std::int64_t occupied)
{
    // Checks the holdings as a whole, which the reading of single elements cannot do.
    std::vector<int> partySlots;
    std::int64_t pcHoldings = 0;
    for (const RegionalHolding& holding : holdings) {
        if (holding.location.kind() == RegionalHoldingLocation::Kind::party)
            partySlots.push_back(holding.location.index());
        else
            ++pcHoldings;
    }
    // After sorting, each slot must equal its position: 0, 1, 2 passes, while 0, 1, 3 fails at
    // position 2. A party without holdings counts as contiguous.
    std::ranges::sort(partySlots);
    bool contiguous = true;
    for (std::size_t slot = 0; slot < partySlots.size(); ++slot)
        contiguous = contiguous && partySlots[slot] == static_cast<int>(slot);
    // The order is that of the text, not of the index: "party:0" comes before "pc:0:0", and
    // "pc:10:0" before "pc:2:0". Sorting by index instead would refuse valid lists. Equal
    // neighbours would pass this test, but readHoldings() has already excluded them.
    const bool ascending = std::ranges::is_sorted(
        holdings, std::less<> {}, [](const RegionalHolding& holding) { return holding.location.wire(); });
    require(pcHoldings == occupied && contiguous && ascending, invalidManifest);
}

// Both digests are taken over canonical bytes of the values read, not over the bytes received.
void checkDigests(const nlohmann::json& top)
{
    const std::string& inventoryDigest = RegionalJSON::text(top, "inventory_digest");
    const std::string& manifestDigest = RegionalJSON::text(top, "manifest_digest");
    // The format is checked first, so a digest of the wrong length or in capitals is refused
    // before anything is hashed.
    require(isSha256Hex(inventoryDigest) && isSha256Hex(manifestDigest), invalidManifest);
    require(RegionalDigest::sha256(RegionalDigest::canonical(top.at("holdings"))) == inventoryDigest,
        invalidManifest);
    // The manifest digest cannot cover itself, so it is removed from a copy before hashing. The
    // copy keeps the inventory digest and, where present, the geography, so a change to either
    // changes the result.
    nlohmann::json covered = top;
    covered.erase("manifest_digest");
    require(RegionalDigest::sha256(RegionalDigest::canonical(covered)) == manifestDigest, invalidManifest);
}

} // namespace

// Maps a cartridge's digest to the name of its region, the direction checkScope() needs to go from
// the save's rom to the expected region. The table is built anew on each call.
std::map<std::string, std::string, std::less<>> RegionalManifest::regions()
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> retail { {
        { "kanto", "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc" },
        { "johto", "7acf9d4c14b570a375402cb4dd2619f910a8a45b" },
        { "hoenn", "f3ae088181bf583e55daf962a92bb46f4f1d07b7" },
    } };
    // A cartridge standing in for a region's game is that region's regional cartridge too.
    std::map<std::string, std::string, std::less<>> table;
    for (const auto& [region, romSHA1] : retail)
        table.emplace(prylcore::regionCartridgeStandIn(region).value_or(std::string(romSHA1)), region);
    return table;
}

RegionalManifest::RegionalManifest(RegionalManifestRequest request, std::int64_t pcRevision,
    std::string pcDigest, std::string inventoryDigest, std::string manifestDigest,
    std::string credentialDigest, std::vector<RegionalHolding> holdings,
    std::optional<RegionalGeography> geography)
    : m_request(std::move(request))
    , m_pcRevision(pcRevision)
    , m_pcDigest(std::move(pcDigest))
    , m_inventoryDigest(std::move(inventoryDigest))
    , m_manifestDigest(std::move(manifestDigest))
    , m_credentialDigest(std::move(credentialDigest))
    , m_holdings(std::move(holdings))
    , m_geography(std::move(geography))
{
}

// The order of the steps matters: the helpers use top.at() without a test of their own, which
// relies on the exact key check made first.
RegionalManifest RegionalManifest::decode(std::span<const std::uint8_t> body,
    const RegionalManifestRequest& request, const std::string& credentialDigest)
{
    const nlohmann::json top = RegionalJSON(body).decode();
    const bool withGeography = request.geographyPolicy().has_value();
    // The request decides the expected shape: with a geography policy the document needs 15 keys
    // and schema 2, otherwise 14 keys and schema 1. A geography that was not asked for is
    // therefore refused, not ignored.
    require(RegionalJSON::hasExactly(top, std::span(topLevelKeys).first(withGeography ? 15 : 14)),
        invalidManifest);
    require(RegionalJSON::number(top, "schema") == (withGeography ? 2 : 1)
            && RegionalJSON::text(top, "state") == "regional_manifest",
        invalidManifest);
    checkScope(top, request, credentialDigest);
    // This tests the caller's own argument. checkScope() has just found it equal to the document's
    // value, so the one test covers both.
    require(isSha256Hex(credentialDigest), invalidManifest);
    checkReceipt(top, request.save());
    const PCSummary pc = readPC(top);
    std::vector<RegionalHolding> holdings = readHoldings(top);
    // The count from the PC summary and the list of holdings come from separate members and are
    // reconciled here, for example 3 occupied with exactly 3 holdings located in the PC.
    checkArrangement(holdings, pc.occupied);
    checkDigests(top);
    std::optional<RegionalGeography> geography;
    if (withGeography)
        geography = RegionalGeography::decode(top, request.save());
    // The texts are references into top and are copied into the constructor's by-value parameters,
    // so the manifest does not depend on the decoded document once this returns.
    return RegionalManifest(request, pc.revision, pc.digest, RegionalJSON::text(top, "inventory_digest"),
        RegionalJSON::text(top, "manifest_digest"), credentialDigest, std::move(holdings),
        std::move(geography));
}

} // namespace prylregionalpolicy
