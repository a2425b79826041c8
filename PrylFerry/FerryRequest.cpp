/*
 * Builds, checks and serialises ferry requests. The three factories all run validate before they
 * hand out a request; recovered does so through encoded. validate checks the common fields and the
 * exact key set first, then passes to validateAction, which dereferences payload members without
 * testing for null and so depends on that order. encoded validates again and merges the common
 * fields and the payload into one flat object.
 */
#include "PrylFerry/FerryRequest.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <algorithm>
#include <map>

namespace prylferry {

namespace {

constexpr std::size_t smallestROM = 192;
constexpr std::size_t largestROM = 33554432;

using Keys = std::set<std::string, std::less<>>;

// Reports a broken rule as invalidRequest. Cartridge checks call require directly, because they
// report destinationFileRequired instead.
void requireValid(bool condition)
{
    require(condition, FerryError::Case::invalidRequest);
}

// With unique object keys, equal sizes and full containment mean the two key sets are identical,
// so neither a missing nor an extra key passes.
bool keysMatch(const FerryValue::Object& object, const Keys& keys)
{
    return object.size() == keys.size()
        && std::ranges::all_of(object, [&](const auto& member) { return keys.contains(member.first); });
}

// An absent key and a value of another type both give nullopt.
std::optional<std::string> stringMember(const FerryValue::Object& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->second.string())
        return std::nullopt;
    return *found->second.string();
}

} // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. An action without a row makes at() throw std::out_of_range, so a new action needs
// its row here before its requests can be validated.
const Keys& FerryRequest::fields(FerryAction action)
{
    static const std::map<FerryAction, Keys> table {
        { FerryAction::registerIdentity, { "expected", "region_revision" } },
        { FerryAction::registerPC, { "expected", "region_revision" } },
        { FerryAction::quote, { "destination" } },
        { FerryAction::begin, { "operation", "intent", "destination_rom" } },
        { FerryAction::status, { "selector" } },
        { FerryAction::context, { "transfer" } },
        { FerryAction::cancel, { "operation", "target_operation", "intent_digest" } },
        { FerryAction::download, { "transfer", "kind", "digest" } },
        { FerryAction::stage, { "transfer", "operation", "image", "base_digest" } },
        { FerryAction::initialization, { "transfer", "operation", "digest" } },
        { FerryAction::firstCandidate, { "transfer", "initialization_operation", "initialization_digest" } },
        { FerryAction::arrive, { "transfer", "operation", "image", "initialization" } },
    };
    return table.at(action);
}

FerryRequest::FerryRequest(
    std::string account, std::string profile, FerryAction action, Payload payload, std::string nonce)
    : m_account(std::move(account))
    , m_profile(std::move(profile))
    , m_nonce(std::move(nonce))
    , m_action(action)
    , m_payload(std::move(payload))
{
}

FerryRequest FerryRequest::make(std::string account, std::string profile, FerryAction action, Payload payload,
    std::optional<std::string> nonce)
{
    // This function receives no cartridge bytes, so it cannot show that the destination game is
    // installed.
    require(action != FerryAction::begin, FerryError::Case::destinationFileRequired);
    FerryRequest request(std::move(account), std::move(profile), action, std::move(payload),
        nonce ? std::move(*nonce) : platform::freshIdentifier());
    request.validate();
    return request;
}

FerryRequest FerryRequest::begin(std::string account, std::string profile, const FerryValue& intent,
    std::string operation, std::span<const std::uint8_t> installedDestinationROM)
{
    constexpr auto missing = FerryError::Case::destinationFileRequired;
    const auto* object = intent.object();
    require(object && !object->empty(), missing);
    // Reads just enough of the intent to learn the destination. An intent that is no object, is
    // empty or names no known region therefore throws destinationFileRequired; its remaining rules
    // are checked by validate below.
    const FerryValue* named = intent.member("destination");
    const auto destination = named && named->string() ? ferryRegion(*named->string()) : std::nullopt;
    require(destination.has_value(), missing);
    // Both bounds are inclusive, 192 bytes to 33554432 bytes (32 MiB), and are tested before the
    // hash so that an image outside them is not hashed.
    require(installedDestinationROM.size() >= smallestROM && installedDestinationROM.size() <= largestROM,
        missing);
    require(platform::sha1Hex(installedDestinationROM) == rom(*destination), missing);
    Payload payload { { "intent", intent }, { "operation", std::move(operation) },
        { "destination_rom", std::string(rom(*destination)) } };
    FerryRequest request(std::move(account), std::move(profile), FerryAction::begin, std::move(payload),
        platform::freshIdentifier());
    request.validate();
    return request;
}

// Splits the flat stored object back into common fields and payload, rebuilds the request and
// accepts it only if encoding it again gives the same bytes.
FerryRequest FerryRequest::recovered(std::span<const std::uint8_t> bytes)
{
    requireValid(bytes.size() <= FerryCodec::maximumBytes);
    const FerryValue body = FerryValue::decode(bytes);
    const FerryValue::Object* object = body.object();
    requireValid(object != nullptr);
    // A copy, since take removes members from it. What is left after the five common keys becomes
    // the payload, so an unknown extra key stays in it and later fails the exact key match.
    Payload payload = *object;
    // Moves a required member out of the payload; a missing one throws invalidRequest.
    const auto take = [&](std::string_view key) {
        const auto found = payload.find(key);
        requireValid(found != payload.end());
        FerryValue value = std::move(found->second);
        payload.erase(found);
        return value;
    };
    requireValid(take("schema").integer() == 1);
    const FerryValue account = take("account");
    const FerryValue profile = take("profile");
    const FerryValue nonce = take("nonce");
    const FerryValue actionName = take("action");
    requireValid(account.string() && profile.string() && nonce.string() && actionName.string());
    const auto action = ferryAction(*actionName.string());
    requireValid(action.has_value());
    FerryRequest request(*account.string(), *profile.string(), *action, std::move(payload), *nonce.string());
    // encoded also runs validate, which the constructor does not. Comparing bytes rather than
    // values means that two different texts of the same JSON value cannot both be accepted.
    const std::vector<std::uint8_t> canonical = request.encoded();
    requireValid(std::ranges::equal(canonical, bytes));
    return request;
}

void FerryRequest::validate() const
{
    requireValid(FerryCodec::identifier(m_account) && FerryCodec::identifier(m_profile));
    requireValid(FerryCodec::hex(&m_nonce, 32));
    // From here on every key of the action is known to be present, though not its type.
    // validateAction relies on this when it dereferences members.
    requireValid(keysMatch(m_payload, fields(m_action)));
    // These keys have the same form in whichever action uses them, so they are checked by name and
    // skipped where absent.
    for (const std::string_view key :
        { "operation", "target_operation", "transfer", "initialization_operation" })
        if (const FerryValue* value = member(key))
            requireValid(FerryCodec::hex(value->string(), 32));
    // base_digest is left out because it may be null; the stage case checks it.
    for (const std::string_view key : { "digest", "intent_digest", "initialization_digest" })
        if (const FerryValue* value = member(key))
            requireValid(FerryCodec::hex(value->string(), 64));
    validateAction();
}

void FerryRequest::validateAction() const
{
    switch (m_action) {
    case FerryAction::registerIdentity:
    case FerryAction::registerPC: {
        FerryCodec::head(member("expected"));
        // A missing integer, zero and negative numbers all fail; revisions start at 1.
        const auto revision = member("region_revision")->integer();
        requireValid(revision && *revision >= 1);
        return;
    }
    case FerryAction::quote: {
        const std::string* destination = member("destination")->string();
        requireValid(destination && ferryRegion(*destination));
        return;
    }
    case FerryAction::begin: {
        const FerryRegion destination = FerryCodec::intent(member("intent"), m_profile);
        const std::string* installed = member("destination_rom")->string();
        require(installed && *installed == rom(destination), FerryError::Case::destinationFileRequired);
        return;
    }
    case FerryAction::status: {
        const FerryValue::Object* selector = member("selector")->object();
        // The size must be known to be one before begin() is dereferenced. A selector naming both
        // a transfer and an operation is refused.
        requireValid(selector && selector->size() == 1);
        const auto& [key, value] = *selector->begin();
        requireValid((key == "transfer" || key == "operation") && FerryCodec::hex(value.string(), 32));
        return;
    }
    case FerryAction::download: {
        const std::string* kind = member("kind")->string();
        requireValid(
            kind && (*kind == "source" || *kind == "target" || *kind == "candidate" || *kind == "arrival"));
        return;
    }
    case FerryAction::stage: {
        FerryCodec::image(member("image"));
        const FerryValue* base = member("base_digest");
        requireValid(base->isNull() || FerryCodec::hex(base->string(), 64));
        return;
    }
    case FerryAction::arrive: {
        FerryCodec::image(member("image"));
        const FerryValue* initialization = member("initialization");
        // Null is a valid value here, but the key itself must be present.
        if (!initialization->isNull())
            FerryCodec::initialization(initialization);
        return;
    }
    // The payloads of these actions consist entirely of identifiers and digests that validate has
    // already checked.
    case FerryAction::context:
    case FerryAction::cancel:
    case FerryAction::initialization:
    case FerryAction::firstCandidate:
        return;
    }
}

std::vector<std::uint8_t> FerryRequest::encoded() const
{
    validate();
    Payload body = m_payload;
    // emplace keeps an existing member, so these additions rely on no action having a payload key
    // with one of these five names. A new row in the fields table must respect that.
    body.emplace("schema", 1);
    body.emplace("account", m_account);
    body.emplace("profile", m_profile);
    body.emplace("nonce", m_nonce);
    body.emplace("action", std::string(rawValue(m_action)));
    std::vector<std::uint8_t> bytes = FerryCodec::encode(FerryValue(std::move(body)));
    // The same limit that recovered applies, so a body written here is not refused for its size
    // when read back.
    requireValid(bytes.size() <= FerryCodec::maximumBytes);
    return bytes;
}

// The pointer leads into this request's payload and must not outlive the request.
const FerryValue* FerryRequest::member(std::string_view key) const
{
    const auto found = m_payload.find(key);
    return found == m_payload.end() ? nullptr : &found->second;
}

std::optional<std::string> FerryRequest::operation() const
{
    return stringMember(m_payload, "operation");
}

std::optional<std::string> FerryRequest::transfer() const
{
    return stringMember(m_payload, "transfer");
}

std::ostream& operator<<(std::ostream& stream, const FerryRequest&)
{
    return stream << "FerryRequest(<redacted>)";
}

} // namespace prylferry
