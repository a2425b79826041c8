/*
 * Builds saves, requests and replies that agree with one another, so that a test can break one
 * thing at a time. reply() takes its scope from the request, adds a receipt and the holdings, and
 * calls seal() last. body() then gives the canonical bytes without touching the digests, so a
 * later change needs a new seal unless a stale digest is wanted.
 */
#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include "Platform/Digest.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"

namespace prylregionalpolicy::fixtures {

std::string hex(char digit, std::size_t count)
{
    return std::string(count, digit);
}

std::string credentialDigest()
{
    return platform::sha256Hex(bearerToken);
}

RegionalSaveBinding save(std::string_view rom, std::int64_t revision, std::uint32_t counter)
{
    // Account and profile are the same for every ROM, so a Kanto and a Johto save made here belong
    // to one character.
    return RegionalSaveBinding(
        account, profile, std::string(rom), hex('c', 32), "0badf00d", revision, hex('d', 64), counter);
}

RegionalManifestRequest request(const RegionalSaveBinding& bound)
{
    return RegionalManifestRequest(bound, 2, nonce, std::nullopt);
}

RegionalManifestRequest geographyRequest()
{
    return RegionalManifestRequest(
        save(RegionalGeography::johtoROM), 2, nonce, std::string(RegionalGeography::policy));
}

nlohmann::json receipt(const RegionalSaveBinding& bound)
{
    // The base is the revision before: a save at revision 3 gets base_revision 2. The base digest
    // is never null here, so an enrollment has to replace it.
    return { { "account", bound.account() }, { "player", bound.profile() }, { "rom", bound.rom() },
        { "campaign", bound.campaign() }, { "lineage", bound.lineage() }, { "revision", bound.revision() },
        { "digest", bound.digest() }, { "counter", bound.counter() }, { "transaction", hex('e', 32) },
        { "purpose", "online-checkpoint" }, { "trade", nullptr }, { "base_revision", bound.revision() - 1 },
        { "base_digest", hex('b', 64) } };
}

nlohmann::json holding(std::string_view location, char instance, bool traveler)
{
    return { { "instance", hex(instance, 32) }, { "epoch", 1 }, { "location", location },
        { "boxed_digest", hex('a', 64) }, { "traveler_for_region", traveler } };
}

nlohmann::json reply(const RegionalManifestRequest& asked, nlohmann::json holdings)
{
    // The save's ROM must be a key of RegionalManifest::regions(), since the region name is read
    // straight from the entry found.
    const RegionalSaveBinding& bound = asked.save();
    std::int64_t occupied = 0;
    // Counts PC holdings only, because `occupied` must agree with the holdings listed. Every
    // element needs a location text; nlohmann::json throws otherwise.
    for (const nlohmann::json& element : holdings)
        occupied += element["location"].get<std::string>().starts_with("pc:") ? 1 : 0;
    nlohmann::json made = { { "schema", 1 }, { "state", "regional_manifest" }, { "nonce", asked.nonce() },
        { "account", bound.account() }, { "profile", bound.profile() }, { "rom", bound.rom() },
        { "region", RegionalManifest::regions().find(bound.rom())->second },
        { "region_revision", asked.regionRevision() }, { "credential_digest", credentialDigest() },
        { "receipt", receipt(bound) },
        { "pc",
            { { "revision", 9 }, { "digest", hex('9', 64) }, { "capacity", 420 },
                { "occupied", occupied } } },
        { "holdings", std::move(holdings) } };
    // A request for geography turns the reply into schema 2. This has to happen before sealing, as
    // the manifest digest covers both members.
    if (asked.geographyPolicy()) {
        made["schema"] = 2;
        made["geography"] = { { "policy", *asked.geographyPolicy() }, { "johto_champion", true },
            { "kanto_champion", true }, { "allow_mt_silver", true },
            { "kanto_receipt", receipt(save(RegionalGeography::kantoROM, 5, 7)) } };
    }
    seal(made);
    return made;
}

void seal(nlohmann::json& reply)
{
    // The inventory digest comes first because the manifest digest covers it; in the other order
    // the manifest digest would be stale at once.
    reply["inventory_digest"] = RegionalDigest::sha256(RegionalDigest::canonical(reply["holdings"]));
    sealManifestDigest(reply);
}

void sealManifestDigest(nlohmann::json& reply)
{
    nlohmann::json covered = reply;
    // A digest can't cover itself, so an earlier one is removed from the copy. This makes sealing
    // repeatable.
    covered.erase("manifest_digest");
    reply["manifest_digest"] = RegionalDigest::sha256(RegionalDigest::canonical(covered));
}

std::vector<std::uint8_t> body(const nlohmann::json& reply)
{
    return RegionalDigest::canonical(reply);
}

} // namespace prylregionalpolicy::fixtures
