/*
 * Turns ferry values into canonical bytes and digests, and checks the fields of heads, intents,
 * initializations and save images. The checks accept a null pointer as a failed condition and
 * throw at the first rule broken. intent() relies on head() for its source and target, and
 * intentDigest() chains encode() and digest().
 */
#include "PrylFerry/FerryCodec.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryError.hpp"

#include <algorithm>
#include <cctype>

namespace prylferry::FerryCodec {

namespace {

constexpr std::size_t identifierLimit = 64;
// The argument is evaluated before the call, so a null test must stand earlier in the same &&
// chain or in an earlier call.
void requireValid(bool condition)
{
    require(condition, FerryError::Case::invalidRequest);
}

// A null value, one that is not text and an unknown region all give nullopt.
std::optional<FerryRegion> regionOf(const FerryValue* value)
{
    const std::string* text = value ? value->string() : nullptr;
    return text ? ferryRegion(*text) : std::nullopt;
}

} // namespace

std::vector<std::uint8_t> encode(const nlohmann::json& value)
{
    const std::string text = platform::canonicalJson(value);
    return { text.begin(), text.end() };
}

std::string digest(std::span<const std::uint8_t> bytes)
{
    return platform::sha256Hex(bytes);
}

bool identifier(std::string_view text)
{
    return !text.empty() && text.size() <= identifierLimit && std::ranges::all_of(text, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
    });
}

bool hex(const std::string* text, std::size_t digits)
{
    // Uppercase digits are refused, so a digest has one spelling and can be compared as text.
    return text && text->size() == digits && std::ranges::all_of(*text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

void head(const FerryValue* value)
{
    // This has to come first: the lines below dereference member() without testing it, relying on
    // the keys being present.
    requireValid(value && value->hasKeys({ "rom", "campaign", "lineage", "revision", "digest", "counter" }));
    requireValid(hex(value->member("rom")->string(), 40));
    requireValid(hex(value->member("campaign")->string(), 32));
    requireValid(hex(value->member("lineage")->string(), 8));
    requireValid(hex(value->member("digest")->string(), 64));
    const auto revision = value->member("revision")->integer();
    requireValid(revision && *revision >= 1);
    const auto counter = value->member("counter")->integer();
    requireValid(counter && *counter >= 0 && *counter <= counterLimit);
}

FerryRegion intent(const FerryValue* value, std::string_view profile)
{
    requireValid(value
        && value->hasKeys(
            { "profile", "source_region", "destination", "region_revision", "source", "target", "policy" }));
    const std::string* owner = value->member("profile")->string();
    requireValid(owner && *owner == profile);
    const auto source = regionOf(value->member("source_region"));
    const auto destination = regionOf(value->member("destination"));
    // A journey must lead to another region; equal source and destination are refused.
    requireValid(source && destination && *source != *destination);
    const auto revision = value->member("region_revision")->integer();
    requireValid(revision && *revision >= 1);
    const std::string* policy = value->member("policy")->string();
    requireValid(policy && identifier(*policy));
    const FerryValue* sourceHead = value->member("source");
    head(sourceHead);
    // The text pointer can be dereferenced because head() has just required it to be 40 hex
    // digits.
    requireValid(*sourceHead->member("rom")->string() == rom(*source));
    const FerryValue* target = value->member("target");
    // The target key must be present but may hold null; only a target that is not null must be a
    // head with the destination's rom.
    if (!target->isNull()) {
        head(target);
        requireValid(*target->member("rom")->string() == rom(*destination));
    }
    return *destination;
}

void initialization(const FerryValue* value)
{
    requireValid(value && value->hasKeys({ "operation", "digest" }));
    requireValid(hex(value->member("operation")->string(), 32));
    requireValid(hex(value->member("digest")->string(), 64));
}

std::vector<std::uint8_t> image(const FerryValue* value)
{
    const std::string* text = value ? value->string() : nullptr;
    // 131072 bytes make 43691 groups of up to three, four characters each: 174764. Testing the
    // length first avoids decoding oversized text.
    require(text && text->size() == imageTextLength, FerryError::Case::invalidResponse);
    std::optional<std::vector<std::uint8_t>> bytes = prylcore::base64Decoded(*text);
    // The last group holds two bytes in three characters, which leaves two spare bits. Encoding
    // again and comparing refuses text that sets them or is otherwise not canonical.
    require(bytes && bytes->size() == imageBytes && prylcore::base64Encoded(*bytes) == *text,
        FerryError::Case::invalidResponse);
    return std::move(*bytes);
}

std::string intentDigest(const FerryValue& intent)
{
    return digest(encode(intent));
}

} // namespace prylferry::FerryCodec
