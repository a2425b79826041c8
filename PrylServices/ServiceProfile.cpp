/*
 * Checks server profiles and their device tokens, and converts both to and from JSON. fromJson()
 * settles types and the trust value, while validate() applies the value rules and finishes by
 * building the endpoint, so a profile that passes can also yield one. ServiceProvisioning pairs a
 * profile with a token and checks them in that order. Broken profile rules end as invalidProfile,
 * broken token rules as invalidCredential.
 */
#include "PrylServices/ServiceProfile.hpp"

#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <QUrl>

#include <algorithm>
#include <set>

namespace prylservices {

namespace {

constexpr std::string_view deviceCredentialID = "quor-device";

[[noreturn]] void invalidProfile()
{
    throw ServiceAccountError(ServiceAccountError::invalidProfile);
}

// Accepts 1 to 64 bytes of ASCII letters, digits, hyphen and underscore. The dot is optional:
// player IDs may hold one, voices may not.
bool isIdentifier(std::string_view text, bool allowsDot)
{
    if (text.empty() || text.size() > 64)
        return false;
    return std::all_of(text.begin(), text.end(), [allowsDot](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '_' || (allowsDot && byte == '.');
    });
}

bool isValidServerName(std::string_view name)
{
    // The limit of 60 counts characters, not bytes. This check also comes before scalars() is
    // dereferenced without a test of its own, so the order matters.
    auto count = unicodetext::characterCount(name);
    if (!count || *count < 1 || *count > 60)
        return false;
    auto scalars = *unicodetext::scalars(name);
    if (unicodetext::isBlank(scalars))
        return false;
    return std::none_of(scalars.begin(), scalars.end(), unicodetext::isControlOrFormat);
}

std::optional<std::uint8_t> hexNibble(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    return std::nullopt;
}

// Turns 64 hex digits into 32 bytes. The pair "a3" gives 10 and 3, then 10 << 4 | 3 = 163.
std::vector<std::uint8_t> pinBytes(std::string_view pin)
{
    if (pin.size() != 64)
        invalidProfile();
    std::vector<std::uint8_t> bytes;
    for (std::size_t index = 0; index < pin.size(); index += 2) {
        auto high = hexNibble(pin[index]);
        auto low = hexNibble(pin[index + 1]);
        if (!high || !low)
            invalidProfile();
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

QUrl parsedOrigin(const std::string& origin)
{
    // Strict mode makes Qt report a malformed origin as invalid instead of repairing it, which the
    // isValid() tests depend on.
    return QUrl(QString::fromStdString(origin), QUrl::StrictMode);
}

} // namespace

std::string_view rawValue(ServiceProfile::Trust trust)
{
    return trust == ServiceProfile::Trust::systemTrust ? "systemTrust" : "pinnedSPKI";
}

ServiceProfile ServiceProfile::make(std::string serverName, std::string origin, std::string playerID,
    Trust trust, std::vector<std::string> spkiSHA256, std::string voice,
    std::optional<std::string> pathPrefix)
{
    // Aggregate initialisation follows the order of the fields in the struct, so reordering them
    // there changes what these values mean.
    ServiceProfile profile { 1, std::move(serverName), std::move(origin), std::move(playerID), trust,
        std::move(spkiSHA256), std::move(voice), std::move(pathPrefix) };
    profile.validate();
    return profile;
}

void ServiceProfile::validate() const
{
    // The limit of four pins applies to the list as given, before endpoint() merges duplicates.
    if (schemaVersion != 1 || !isValidServerName(serverName) || !isIdentifier(playerID, true)
        || !isIdentifier(voice, false) || origin.size() > 2048 || spkiSHA256.size() > 4)
        invalidProfile();
    auto url = parsedOrigin(origin);
    if (!url.isValid())
        invalidProfile();
    auto path = url.path(QUrl::FullyEncoded);
    // The origin may end in a single slash but carry no other path; a path belongs in pathPrefix.
    if (!path.isEmpty() && path != QStringLiteral("/"))
        invalidProfile();
    // Called for its checks, with the result dropped: it tests the pins, their fit with the trust
    // mode, and whatever relay() refuses.
    endpoint();
}

prylnetwork::SpeechEndpoint ServiceProfile::endpoint() const
{
    auto url = parsedOrigin(origin);
    // Tested again because endpoint() is public and can be called on a profile that was never
    // validated.
    if (!url.isValid())
        invalidProfile();
    std::optional<prylnetwork::SpeechTLSPolicy> policy;
    // Pinned trust needs at least one pin and system trust must have none, so a profile cannot
    // carry pins that would be ignored.
    if (trust == Trust::pinnedSPKI) {
        if (spkiSHA256.empty())
            invalidProfile();
        // A set of decoded bytes, so the same pin written in upper and lower case counts once.
        std::set<std::vector<std::uint8_t>> pins;
        for (const auto& pin : spkiSHA256)
            pins.insert(pinBytes(pin));
        policy = prylnetwork::SpeechTLSPolicy::pinnedSPKI(std::move(pins));
    } else {
        if (!spkiSHA256.empty())
            invalidProfile();
        policy = prylnetwork::SpeechTLSPolicy::systemTrust();
    }
    try {
        // Both branches above have filled policy by now. A missing prefix is passed as an empty
        // string, and an exception from relay() becomes invalidProfile, so callers handle one
        // error.
        return prylnetwork::SpeechEndpoint::relay(
            url, std::string(deviceCredentialID), *policy, pathPrefix.value_or(std::string()));
    } catch (const std::exception&) {
        invalidProfile();
    }
}

nlohmann::json ServiceProfile::toJson() const
{
    nlohmann::json json { { "schemaVersion", schemaVersion }, { "serverName", serverName },
        { "origin", origin }, { "playerID", playerID }, { "trust", rawValue(trust) },
        { "spkiSHA256", spkiSHA256 }, { "voice", voice } };
    wirejson::put(json, "pathPrefix", pathPrefix);
    return json;
}

ServiceProfile ServiceProfile::fromJson(const nlohmann::json& json)
{
    using namespace wirejson;
    auto trustText = required(json, "trust", asText);
    Trust trust;
    if (trustText == "systemTrust")
        trust = Trust::systemTrust;
    else if (trustText == "pinnedSPKI")
        trust = Trust::pinnedSPKI;
    else
        throw WireDecodeError(WireDecodeError::Case::unknownValue, "trust");
    return ServiceProfile { required(json, "schemaVersion", asInt64), required(json, "serverName", asText),
        required(json, "origin", asText), required(json, "playerID", asText), trust,
        required(json, "spkiSHA256", arrayOf(asText)), required(json, "voice", asText),
        optional(json, "pathPrefix", asText) };
}

ServiceProvisioning ServiceProvisioning::make(ServiceProfile profile, std::string token)
{
    // If both parts are bad, the caller sees the profile's error.
    profile.validate();
    validateToken(token);
    return ServiceProvisioning { std::move(profile), std::move(token) };
}

void ServiceProvisioning::validateToken(std::string_view token)
{
    bool printable = std::all_of(token.begin(), token.end(), [](char byte) {
        // The cast gives the same range test whether plain char is signed or not: byte 0xC3
        // becomes 195 and fails the upper bound.
        auto value = static_cast<unsigned char>(byte);
        return value >= 0x21 && value <= 0x7E;
    });
    if (token.size() < 16 || token.size() > 4096 || !printable)
        throw ServiceAccountError(ServiceAccountError::invalidCredential);
}

ServiceProvisioning ServiceProvisioning::decode(std::span<const std::uint8_t> bytes)
{
    // Tested before parsing, so an oversized document costs no parsing work.
    if (bytes.size() > 16384)
        invalidProfile();
    ServiceProvisioning provisioning;
    // A missing token or one of the wrong type is a fault of the document and gives
    // invalidProfile. A token that is present but breaks the rules gives invalidCredential below.
    try {
        auto json = wirejson::parse(bytes);
        provisioning.profile
            = ServiceProfile::fromJson(wirejson::required(json, "profile", wirejson::object));
        provisioning.token = wirejson::required(json, "token", wirejson::asText);
    } catch (const WireDecodeError&) {
        invalidProfile();
    }
    provisioning.profile.validate();
    validateToken(provisioning.token);
    return provisioning;
}

nlohmann::json ServiceProvisioning::toJson() const
{
    // Writes the token in clear, unlike description(), under the same two keys that decode()
    // reads.
    return nlohmann::json { { "profile", profile.toJson() }, { "token", token } };
}

} // namespace prylservices
