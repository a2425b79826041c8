/*
 * Turns server JSON into capability records and refuses answers that break the rules between their
 * fields. Reading ServiceAccountSecurity also validates the capabilities inside it, whereas
 * ServiceAccountCapabilities::fromJson only checks presence and types, leaving validate() to its
 * caller. The ferry reader checks its region digests itself, and policy links are judged
 * separately when a caller asks for one.
 */
#include "PrylServices/ServiceAccountCapabilities.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"

namespace prylservices {

namespace {

using namespace wirejson;

// A URL without a port counts as 443, so leaving the port out and writing 443 compare equal.
int portOrDefault(const QUrl& url)
{
    return url.port(443);
}

} // namespace

void ServiceAccountCapabilities::validate() const
{
    if (signupEmailRequired && !emailRecovery)
        failInvalidResponse();
    if (supportEmail != builtInSupportEmail)
        failInvalidResponse();
    // The versions need to be well-formed identifiers only when policies are required; otherwise
    // they may be empty.
    if (policiesRequired
        && (!prylnetwork::ProfileWire::identifier(termsVersion)
            || !prylnetwork::ProfileWire::identifier(privacyVersion)))
        failInvalidResponse();
    if (termsURL.size() > 2048 || privacyURL.size() > 2048)
        failInvalidResponse();
}

std::optional<QUrl> ServiceAccountCapabilities::trustedPolicyURL(
    std::string_view link, std::string_view serverOrigin)
{
    QUrl url(QString::fromUtf8(link.data(), static_cast<qsizetype>(link.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    auto host = url.host().toLower().toStdString();
    // The host must match in full, so other subdomains do not count as built in, and neither does
    // a built-in host on another port.
    bool builtIn = (host == policyDomain || host == policyWebHost) && portOrDefault(url) == 443;
    if (builtIn)
        return url;
    // For a server on port 8443, a link to the same host passes only if it names 8443 too; without
    // a port it counts as 443 and is refused.
    QUrl origin(QString::fromUtf8(serverOrigin.data(), static_cast<qsizetype>(serverOrigin.size())),
        QUrl::StrictMode);
    if (origin.isValid() && origin.scheme() == QStringLiteral("https")
        && origin.host().toLower().toStdString() == host && portOrDefault(origin) == portOrDefault(url))
        return url;
    return std::nullopt;
}

ServiceAccountCapabilities ServiceAccountCapabilities::fromJson(const nlohmann::json& json)
{
    // The values fill the struct by position. Neighbours often share a type, so a changed field
    // order in the header would swap them without a compile error.
    return ServiceAccountCapabilities { required(json, "email_recovery", asBool),
        required(json, "signup_email_required", asBool), required(json, "policies_required", asBool),
        required(json, "terms_version", asText), required(json, "privacy_version", asText),
        required(json, "terms_url", asText), required(json, "privacy_url", asText),
        required(json, "support_email", asText), optional(json, "nuzlocke", asBool),
        optional(json, "nuzlocke_replacement", asBool), optional(json, "character_deletion", asBool),
        optional(json, "community", asBool), optional(json, "region_catalog", asText) };
}

bool ServiceAccountSecurity::hasAcceptedPolicies(
    const std::optional<ServiceAccountCapabilities>& current) const
{
    // The whole capability record is compared, so a new terms version, or even a changed feature
    // flag, makes an earlier acceptance no longer count.
    return policiesAccepted && current && *current == capabilities;
}

ServiceAccountSecurity ServiceAccountSecurity::fromJson(const nlohmann::json& json)
{
    // The capabilities are read from the same JSON object as the account fields, not from a nested
    // one.
    ServiceAccountSecurity security { required(json, "email_verified", asBool),
        required(json, "email_required", asBool), required(json, "policies_accepted", asBool),
        ServiceAccountCapabilities::fromJson(json) };
    security.capabilities.validate();
    if (security.emailRequired && !security.capabilities.emailRecovery)
        failInvalidResponse();
    return security;
}

std::string_view rawValue(ServiceBetaEligibility eligibility)
{
    // Anything but adult takes the second text, so a further enumerator would need its own branch.
    return eligibility == ServiceBetaEligibility::adult ? "us-adult" : "us-minor-parent-approved";
}

std::set<ServiceGameRegion> ServiceFerryCapabilities::advertised() const
{
    std::set<ServiceGameRegion> result;
    for (const auto& [key, digest] : regions) {
        // Keys that name no known region are skipped here, although fromJson() keeps them in the
        // map.
        if (auto region = ServiceGameRegion::fromRawValue(key))
            result.insert(*region);
    }
    return result;
}

ServiceFerryCapabilities ServiceFerryCapabilities::fromJson(const nlohmann::json& json)
{
    ServiceFerryCapabilities capabilities;
    auto modeText = required(json, "mode", asText);
    if (modeText == "off")
        capabilities.mode = Mode::off;
    else if (modeText == "recovery")
        capabilities.mode = Mode::recovery;
    else if (modeText == "enabled")
        capabilities.mode = Mode::enabled;
    else
        throw WireDecodeError(WireDecodeError::Case::unknownValue, "mode");
    const auto& regionsJson = required(json, "regions", object);
    for (const auto& [key, value] : regionsJson.items())
        capabilities.regions[key] = asText(value, "regions");
    // Each standard region must be listed. The other known regions may be absent, but the next
    // loop requires the exact digest of any that is present.
    for (const auto& region : ServiceGameRegion::standard()) {
        if (!capabilities.regions.contains(region.rawValue()))
            failInvalidResponse();
    }
    for (const auto& region : ServiceGameRegion::allCases()) {
        auto found = capabilities.regions.find(region.rawValue());
        if (found != capabilities.regions.end() && found->second != region.romSHA1())
            failInvalidResponse();
    }
    return capabilities;
}

} // namespace prylservices
