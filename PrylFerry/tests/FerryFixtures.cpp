/*
 * Builds the well-formed requests, values and reply bodies that the ferry tests start from. Most
 * requests go through FerryRequest::make with only the fields of their action, while begin writes
 * its whole body and reads it back. The reply builder copies the identifying fields out of a
 * request, so a test makes the request first and then answers that same object. Account and
 * profile are the shared constants throughout, which lets the pieces fit together.
 */
#include "FerryFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"

namespace prylferry::fixtures {

std::vector<std::uint8_t> bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

std::string text(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

std::string hex(char digit, std::size_t digits)
{
    // The parentheses matter: braces would build a two-character string from the count and the
    // digit. For example, hex('c', 3) gives "ccc".
    return std::string(digits, digit);
}

FerryValue head(FerryRegion region)
{
    // FerryValue has no constructor from a string_view, hence the explicit std::string around the
    // cartridge name.
    return FerryValue::Object { { "rom", std::string(rom(region)) }, { "campaign", hex('c', 32) },
        { "lineage", hex('1', 8) }, { "revision", 4 }, { "digest", hex('d', 64) }, { "counter", 9 } };
}

FerryValue intent(std::int64_t regionRevision)
{
    return FerryValue::Object { { "profile", profile }, { "source_region", "kanto" },
        { "destination", "johto" }, { "region_revision", regionRevision },
        { "source", head(FerryRegion::kanto) }, { "target", nullptr }, { "policy", "standard" } };
}

std::string image(std::uint8_t fill)
{
    return prylcore::base64Encoded(std::vector<std::uint8_t>(FerryCodec::imageBytes, fill));
}

std::string imageDigest(std::uint8_t fill)
{
    // Hashes the raw image bytes, not the base64 text that image() returns for the same `fill`.
    return FerryCodec::digest(std::vector<std::uint8_t>(FerryCodec::imageBytes, fill));
}

FerryRequest quote(std::string_view destination)
{
    return FerryRequest::make(
        account, profile, FerryAction::quote, { { "destination", std::string(destination) } });
}

FerryRequest begin(const std::string& operation, const FerryValue& intentValue)
{
    // Each call asks for a new nonce, so two begins with the same arguments are still separate
    // requests; a test that needs the same request twice must keep the object.
    FerryValue::Object body { { "schema", 1 }, { "account", account }, { "profile", profile },
        { "nonce", platform::freshIdentifier() }, { "action", "begin" }, { "operation", operation },
        { "intent", intentValue }, { "destination_rom", std::string(rom(FerryRegion::johto)) } };
    return FerryRequest::recovered(FerryCodec::encode(FerryValue(std::move(body))));
}

FerryRequest cancel(const std::string& operation, const std::string& target, const FerryValue& intentValue)
{
    // The cancel carries only the digest of the intent, so `intentValue` has to equal the one
    // given to the begin it targets.
    return FerryRequest::make(account, profile, FerryAction::cancel,
        { { "operation", operation }, { "target_operation", target },
            { "intent_digest", FerryCodec::intentDigest(intentValue) } });
}

FerryRequest stage(const std::string& transfer, const std::string& operation)
{
    return FerryRequest::make(account, profile, FerryAction::stage,
        { { "transfer", transfer }, { "operation", operation }, { "image", image(7) },
            { "base_digest", nullptr } });
}

FerryRequest status(std::string_view selectorKey, const std::string& id)
{
    // The selector holds a single member whose key the caller picks, such as "operation" or
    // "transfer".
    return FerryRequest::make(account, profile, FerryAction::status,
        { { "selector", FerryValue::Object { { std::string(selectorKey), id } } } });
}

FerryRequest context(const std::string& transfer)
{
    return FerryRequest::make(account, profile, FerryAction::context, { { "transfer", transfer } });
}

std::vector<std::uint8_t> reply(const FerryRequest& request, const FerryValue& result)
{
    // Nonce, account, profile and action echo `request`, which ties the body to that one request;
    // `result` goes in unchecked, so a test can pass a broken one.
    return FerryCodec::encode(FerryValue(FerryValue::Object { { "schema", 1 }, { "nonce", request.nonce() },
        { "account", request.account() }, { "profile", request.profile() },
        { "action", std::string(rawValue(request.action())) }, { "result", result } }));
}

} // namespace prylferry::fixtures
