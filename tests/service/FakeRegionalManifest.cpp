/*
 * Answers which Pokémon a device's newest save holds, with digests that tie the answer to the
 * save, the region revision and the bearer token. `handle` lets the device service run the request
 * and passes the token on to `manifest`. That takes the receipt and image from the save custody,
 * requires the request to name exactly that head and region revision, and only then reads the
 * inventory. The digests are built from the inside out: holdings first, then the PC and inventory
 * digests over them, and last the digest of the whole manifest.
 */
#include "tests/service/FakeRegionalManifest.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalManifest.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryReaders.hpp"

#include <algorithm>
#include <exception>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using prylregionalpolicy::RegionalDigest;

std::string stringMember(const Json& body, const char* key)
{
    const Json& value = body.at(key);
    if (!value.is_string())
        refuseDevice(400, "bad_request");
    return value.get<std::string>();
}

// The save the request names must be the character's head: a manifest speaks only for the newest save.
prylregionalpolicy::RegionalSaveBinding boundHead(const Json& head, const Json& body)
{
    for (const char* key : { "rom", "campaign", "lineage", "digest" })
        if (head.at(key) != stringMember(body, key))
            refuseDevice(409, "save_not_head");
    // The revision is compared as an integer, apart from the text members above.
    if (head.at("revision") != platform::getJsonInteger<std::int64_t>(body.at("revision")))
        refuseDevice(409, "save_not_head");
    return { head.at("account"), head.at("player"), head.at("rom"), head.at("campaign"), head.at("lineage"),
        head.at("revision").get<std::int64_t>(), head.at("digest"), head.at("counter").get<std::uint32_t>() };
}

Json manifestHoldings(const prylregionalpolicy::RegionalNativeInventory& inventory)
{
    std::vector<std::pair<std::string, const prylregionalpolicy::RegionalNativeInventory::Record*>> held;
    for (const auto& [location, record] : inventory.records())
        held.emplace_back(location.wire(), &record);
    // Sorting by the location's text fixes the order of the holdings, so the digests made over
    // them do not depend on the order in which the inventory lists its records.
    std::ranges::sort(held);
    Json holdings = Json::array();
    // The instance id is the first 32 hex digits of the digest of the record's key, while
    // `boxed_digest` follows the record's bytes: a change to the bytes alone changes the second
    // and keeps the first.
    for (const auto& [location, record] : held)
        holdings.push_back({ { "instance", RegionalDigest::sha256(record->key).substr(0, 32) },
            { "epoch", 1 }, { "location", location },
            { "boxed_digest", RegionalDigest::sha256(record->bytes) }, { "traveler_for_region", true } });
    return holdings;
}

} // namespace

FakeReply FakeRegionalManifest::handle(const QHttpServerRequest& request)
{
    const std::string token = FakeDevices::bearerToken(request).value_or("");
    return devices_.serve(
        request, [&](const FakeDevice& device, const Json& body) { return manifest(device, body, token); });
}

Json FakeRegionalManifest::manifest(const FakeDevice& device, const Json& body, const std::string& token)
{
    if (stringMember(body, "action") != "manifest")
        refuseDevice(400, "bad_request");
    // The Liquid Crystal geography is not kept by this fake.
    if (body.contains("geography_policy"))
        refuseDevice(400, "geography_unsupported");
    const std::string rom = stringMember(body, "rom");
    const std::optional<Json> head = saves_.headReceipt(device.player, rom);
    const std::optional<QByteArray> image = saves_.headImage(device.player, rom);
    // Both are needed, as a save of the trade ledger can have a receipt without an image.
    if (!head || !image)
        refuseDevice(404, "no_save");
    const prylregionalpolicy::RegionalSaveBinding save = boundHead(*head, body);
    const std::int64_t regionRevision = ferry_.regionRevision(device.player);
    if (platform::getJsonInteger<std::int64_t>(body.at("region_revision")) != regionRevision)
        refuseDevice(409, "region_revision_mismatch");

    // The view is made inside the try and used after it, so only a failure to read the image is
    // answered as `save_unreadable`.
    std::optional<prylsavecoordinator::RegionalInventoryView> view;
    try {
        view.emplace(prylsavecoordinator::RegionalInventoryReaders::accepted(
            std::span(reinterpret_cast<const std::uint8_t*>(image->constData()), image->size()), save));
    } catch (const std::exception&) {
        refuseDevice(409, "save_unreadable");
    }
    Json holdings = manifestHoldings(view->inventory);
    Json pcHoldings = Json::array();
    for (const Json& holding : holdings)
        if (holding["location"].get<std::string>().starts_with("pc:"))
            pcHoldings.push_back(holding);
    // Braced members are evaluated from left to right, so `inventory_digest` is computed before
    // `holdings` is moved away. Keep that order.
    Json made { { "schema", 1 }, { "state", "regional_manifest" }, { "nonce", stringMember(body, "nonce") },
        { "account", device.account }, { "profile", device.player }, { "rom", rom },
        { "region", prylregionalpolicy::RegionalManifest::regions().at(rom) },
        { "region_revision", regionRevision },
        { "credential_digest",
            RegionalDigest::sha256(
                std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size())) },
        { "receipt", *head },
        { "pc",
            { { "revision", save.revision() },
                { "digest", RegionalDigest::sha256(RegionalDigest::canonical(pcHoldings)) },
                { "capacity", 420 }, { "occupied", pcHoldings.size() } } },
        { "inventory_digest", RegionalDigest::sha256(RegionalDigest::canonical(holdings)) },
        { "holdings", std::move(holdings) } };
    // The right side is evaluated before the member is added, so the digest covers everything but
    // itself. Whoever checks it must take `manifest_digest` out first.
    made["manifest_digest"] = RegionalDigest::sha256(RegionalDigest::canonical(made));
    return made;
}

} // namespace fakeservice
