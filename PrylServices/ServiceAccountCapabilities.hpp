#pragma once

#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/WireJson.hpp"

#include <QUrl>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace prylservices {

// The server's feature switches, current policy versions and their links, and its support address.
struct ServiceAccountCapabilities {
    bool emailRecovery = false;
    bool signupEmailRequired = false;
    bool policiesRequired = false;
    std::string termsVersion;
    std::string privacyVersion;
    std::string termsURL;
    std::string privacyURL;
    std::string supportEmail;
    std::optional<bool> nuzlockeFlag;
    std::optional<bool> nuzlockeReplacementFlag;
    std::optional<bool> characterDeletionFlag;
    std::optional<bool> communityFlag;
    std::optional<std::string> regionCatalog;

    // Built into the app: the only support address a server may announce, and the two hosts whose
    // policy links are trusted whatever the server.
    static constexpr std::string_view builtInSupportEmail = "support@tellurim.app";
    static constexpr std::string_view policyDomain = "tellurim.app";
    static constexpr std::string_view policyWebHost = "www.tellurim.app";

    bool nuzlocke() const { return nuzlockeFlag.value_or(false); }
    bool nuzlockeReplacement() const { return nuzlockeReplacementFlag.value_or(false); }
    bool characterDeletion() const { return characterDeletionFlag.value_or(false); }
    bool community() const { return communityFlag.value_or(false); }
    bool replacementRegionsLaunched() const { return regionCatalog == "replacement-v1"; }

    // Throws ServiceProfileError invalidResponse.
    void validate() const;

    // The link as a URL when it may be opened: https, no user, query or fragment, on a built-in policy host
    // or on the server's own host and port.
    static std::optional<QUrl> trustedPolicyURL(std::string_view link, std::string_view serverOrigin);

    static ServiceAccountCapabilities fromJson(const nlohmann::json& json);
    bool operator==(const ServiceAccountCapabilities&) const = default;
};

// Whether the account's e-mail is verified and its policies accepted. Reading it runs the capability check.
struct ServiceAccountSecurity {
    bool emailVerified = false;
    bool emailRequired = false;
    bool policiesAccepted = false;
    ServiceAccountCapabilities capabilities;

    bool requiresEmailBeforeJoining() const { return emailRequired && !emailVerified; }
    bool requiresPolicyForNewCharacter() const { return capabilities.policiesRequired && !policiesAccepted; }
    bool hasAcceptedPolicies(const std::optional<ServiceAccountCapabilities>& current) const;

    static ServiceAccountSecurity fromJson(const nlohmann::json& json);
    bool operator==(const ServiceAccountSecurity&) const = default;
};

enum class ServiceBetaEligibility { adult, minorWithParent };
std::string_view rawValue(ServiceBetaEligibility eligibility);

// What the ferry may do now and which cartridge each region is played with. Reading it checks the digests.
struct ServiceFerryCapabilities {
    enum class Mode { off, recovery, enabled };

    Mode mode = Mode::off;
    std::map<std::string, std::string> regions;

    bool permitsNewTravel() const { return mode == Mode::enabled; }
    // A journey already under way may be recovered, cancelled or completed.
    bool permitsRecovery() const { return mode != Mode::off; }
    std::set<ServiceGameRegion> advertised() const;
    static std::string romSHA1(ServiceGameRegion region) { return region.romSHA1(); }

    static ServiceFerryCapabilities fromJson(const nlohmann::json& json);
    bool operator==(const ServiceFerryCapabilities&) const = default;
};

// The trade-evolution policy the server applies, if any.
struct ServiceTradeCapabilities {
    std::optional<std::string> evolutionPolicy;
    bool operator==(const ServiceTradeCapabilities&) const = default;
};

} // namespace prylservices
