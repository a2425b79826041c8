/*
 * Checks the result of a ferry reply against the request it answers and throws at the first rule
 * that fails. validate looks at the transfer identifier and then picks a checker by action; begin,
 * status, cancel and arrive share journey, which first looks at the result's state. Record
 * checkers demand an exact key set before they dereference members, so that order must be kept.
 * cancellation, initializationResult and receipt check records that appear in several replies or
 * nested inside them, and their callers add the comparisons with the request.
 */
#include "PrylFerry/FerryResponseRules.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryRegion.hpp"

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace prylferry::FerryResponseRules {

namespace {

// Serves both as the exact capacity a reply must report and as the upper bound of its occupied
// count.
constexpr std::int64_t pcCapacity = 420;

void requireAccepted(bool condition)
{
    require(condition, FerryError::Case::invalidResponse);
}

bool isText(const FerryValue& record, std::string_view key, std::string_view expected)
{
    const FerryValue* value = record.member(key);
    return value && value->string() && *value->string() == expected;
}

bool isHex(const FerryValue& record, std::string_view key, std::size_t digits)
{
    const FerryValue* value = record.member(key);
    return value && FerryCodec::hex(value->string(), digits);
}

// Both bounds are inclusive, and an absent or non-integer member fails. Equal bounds demand one
// exact value: 0 and 0 accept a fare of 0 and nothing else.
bool isInteger(const FerryValue& record, std::string_view key, std::int64_t lowest,
    std::int64_t highest = std::numeric_limits<std::int64_t>::max())
{
    const FerryValue* value = record.member(key);
    const auto number = value ? value->integer() : std::nullopt;
    return number && *number >= lowest && *number <= highest;
}

bool isRegion(const FerryValue& record, std::string_view key)
{
    const FerryValue* value = record.member(key);
    return value && value->string() && ferryRegion(*value->string());
}

// A string member of the result and an optional text of the request: same presence.
bool sameText(const FerryValue& record, std::string_view key, const std::optional<std::string>& expected)
{
    const FerryValue* value = record.member(key);
    const std::string* text = value ? value->string() : nullptr;
    // A member that is null or of another type counts as absent, so it matches a request that has
    // no text either. If just one side has text, the check fails.
    if (!text || !expected)
        return !text && !expected;
    return *text == *expected;
}

// A valid status selector holds a single key, so at most one of "transfer" and "operation" yields
// text. Requests without a selector give nullopt.
std::optional<std::string> selectorText(const FerryRequest& request, std::string_view key)
{
    const FerryValue* selector = request.member("selector");
    const FerryValue* value = selector ? selector->member(key) : nullptr;
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

// Hashes the image the request carried, so that a reply's digest is compared with what was sent.
// The request must have an "image" member, as stage and arrive do.
std::string requestImageDigest(const FerryRequest& request)
{
    return FerryCodec::digest(FerryCodec::image(request.member("image")));
}

void quote(const FerryValue& result, const FerryRequest& request)
{
    requireAccepted(result.hasKeys({ "intent", "intent_digest", "plan" }));
    // Yields the destination the intent names, which must be the one the request asked for. A
    // quote to "johto" does not answer a request for "hoenn".
    const FerryRegion destination = FerryCodec::intent(result.member("intent"), request.profile());
    const FerryValue* asked = request.member("destination");
    requireAccepted(asked && asked->string() && *asked->string() == rawValue(destination));
    // The digest is computed anew from the intent in the reply, so a digest that belongs to
    // another intent is refused.
    requireAccepted(isText(result, "intent_digest", FerryCodec::intentDigest(*result.member("intent"))));
    const FerryValue* plan = result.member("plan");
    // The plan must be an object with a fare of exactly 0; its other members are not examined.
    requireAccepted(plan->object() && isInteger(*plan, "fare", 0, 0));
}

void context(const FerryValue& result, const FerryRequest& request)
{
    requireAccepted(result.hasKeys({ "transfer", "begin_operation", "intent", "intent_digest",
        "candidate_digest", "native_identity_digest" }));
    requireAccepted(sameText(result, "transfer", request.transfer()));
    // The request carries only a transfer, so there is nothing to compare these two members with
    // and just their form is checked.
    requireAccepted(isHex(result, "begin_operation", 32));
    requireAccepted(isHex(result, "native_identity_digest", 64));
    const FerryValue& intent = *result.member("intent");
    requireAccepted(isText(result, "intent_digest", FerryCodec::intentDigest(intent)));
    FerryCodec::intent(&intent, request.profile());
    // The candidate digest follows the intent's target: with a null target it must be null,
    // otherwise it must be 64 hexadecimal digits.
    if (intent.member("target")->isNull())
        requireAccepted(result.member("candidate_digest")->isNull());
    else
        requireAccepted(isHex(result, "candidate_digest", 64));
}

void image(const FerryValue& result, const FerryRequest& request)
{
    requireAccepted(result.hasKeys({ "transfer", "digest", "image" }));
    requireAccepted(sameText(result, "transfer", request.transfer()));
    // The digest is computed from the returned image and must equal the one stated beside it, so a
    // damaged image does not pass.
    const std::string digest = FerryCodec::digest(FerryCodec::image(result.member("image")));
    requireAccepted(isText(result, "digest", digest));
    // Download and initialization requests name the digest they want, and the reply must carry
    // that one. A firstCandidate request has no "digest" key, so this comparison is skipped for
    // it.
    if (const FerryValue* asked = request.member("digest"))
        requireAccepted(*asked == *result.member("digest"));
}

void registeredPC(const FerryValue& result, const FerryRequest& request)
{
    requireAccepted(result.hasKeys(
        { "profile", "revision", "digest", "capacity", "occupied", "projection", "region_revision" }));
    requireAccepted(isText(result, "profile", request.profile()));
    requireAccepted(isInteger(result, "revision", 1));
    requireAccepted(isHex(result, "digest", 64));
    requireAccepted(isInteger(result, "capacity", pcCapacity, pcCapacity));
    // An empty and a full store are both valid: 0 and 420 pass, 421 fails.
    requireAccepted(isInteger(result, "occupied", 0, pcCapacity));
    requireAccepted(samePresence(result.member("projection"), request.member("expected")));
    requireAccepted(samePresence(result.member("region_revision"), request.member("region_revision")));
}

// The record's own form is checked first; then operation, transfer and digest tie it to the stage
// request and its image.
void staged(const FerryValue& result, const FerryRequest& request)
{
    initializationResult(result);
    requireAccepted(sameText(result, "operation", request.operation()));
    requireAccepted(sameText(result, "transfer", request.transfer()));
    requireAccepted(isText(result, "digest", requestImageDigest(request)));
}

void beginRecord(const FerryValue& result, const FerryRequest& request)
{
    requireAccepted(result.hasKeys({ "kind", "operation", "transfer", "state", "phase" }));
    requireAccepted(isText(result, "phase", "awaiting_initialization")
        || isText(result, "phase", "awaiting_arrival_validation"));
    requireAccepted(isText(result, "kind", "begin"));
    requireAccepted(sameText(result, "operation", request.operation()));
    // A begin request carries no transfer, so the identifier is new here and only its form can be
    // checked. The state needs no check because journey calls this for "pending" alone.
    requireAccepted(isHex(result, "transfer", 32));
}

void progressRecord(const FerryValue& result, bool pending)
{
    const std::initializer_list<std::string_view> keys { "transfer", "state", "source_region", "destination",
        "region_revision", "phase", "fare", "arrival_available" };
    // The ninth key, initialization, is allowed only while the journey is pending. A cancelled
    // record that carries it matches neither key set and is refused.
    const bool initialized = pending
        && result.hasKeys({ "transfer", "state", "source_region", "destination", "region_revision", "phase",
            "fare", "arrival_available", "initialization" });
    requireAccepted(initialized || result.hasKeys(keys));
    requireAccepted(isHex(result, "transfer", 32));
    requireAccepted(isRegion(result, "source_region") && isRegion(result, "destination"));
    // A journey within one region is refused.
    requireAccepted(*result.member("source_region") != *result.member("destination"));
    requireAccepted(isInteger(result, "region_revision", 1));
    requireAccepted(isInteger(result, "fare", 0, 0));
    // The optional must hold false: a value that is not a boolean gives nullopt, which does not
    // equal false and fails too.
    requireAccepted(result.member("arrival_available")->boolean() == false);
    requireAccepted(std::ranges::any_of(
        std::initializer_list<std::string_view> { "awaiting_initialization", "awaiting_arrival_validation",
            "awaiting_verified_native_intro", "cancelled" },
        [&](std::string_view phase) { return isText(result, "phase", phase); }));
    if (initialized) {
        const FerryValue& initialization = *result.member("initialization");
        initializationResult(initialization);
        // The nested record has to belong to the same journey. Its transfer may be dereferenced
        // because initializationResult has just demanded the key.
        requireAccepted(*initialization.member("transfer") == *result.member("transfer"));
    }
}

// Accepts the two record forms a journey that has not arrived can have: a cancellation or a
// progress record.
void status(const FerryValue& result, const FerryRequest& request, bool pending)
{
    // Checked before the forms are told apart. A cancellation may have a null transfer, and that
    // does not satisfy a selector that names one.
    if (const auto transfer = selectorText(request, "transfer"))
        requireAccepted(isText(result, "transfer", *transfer));
    // A progress record has no "kind" key, so this test separates the two forms. The selector's
    // operation is compared with target_operation, the operation that was cancelled, and not with
    // the cancel's own.
    if (isText(result, "kind", "cancel")) {
        cancellation(result);
        if (const auto operation = selectorText(request, "operation"))
            requireAccepted(isText(result, "target_operation", *operation));
        return;
    }
    progressRecord(result, pending);
}

void arrival(const FerryValue& result, const FerryRequest& request)
{
    // There are two forms, of nine and eleven keys. The longer adds initialization and baseline
    // together; a record with just one of them matches neither.
    const bool withBaseline = result.hasKeys({ "kind", "operation", "transfer", "state", "profile", "region",
        "region_revision", "fare", "receipt", "initialization", "baseline" });
    requireAccepted(withBaseline
        || result.hasKeys({ "kind", "operation", "transfer", "state", "profile", "region", "region_revision",
            "fare", "receipt" }));
    const bool arriving = request.action() == FerryAction::arrive;
    requireAccepted(isHex(result, "transfer", 32));
    // journey comes here for any "arrived" state before it looks at the action, so this is where a
    // begin or cancel request answered with an arrival is refused.
    requireAccepted(arriving || request.action() == FerryAction::status);
    requireAccepted(isText(result, "kind", "arrival"));
    requireAccepted(isText(result, "profile", request.profile()));
    requireAccepted(isRegion(result, "region"));
    requireAccepted(isInteger(result, "region_revision", 2));
    requireAccepted(isInteger(result, "fare", 0, 0));
    requireAccepted(isHex(result, "operation", 32));
    if (arriving) {
        requireAccepted(sameText(result, "operation", request.operation()));
        const FerryValue* sent = request.member("initialization");
        const FerryValue* answered = result.member("initialization");
        // An absent initialization is compared as a default-constructed FerryValue, so both forms
        // of the record go through one comparison with what was sent.
        requireAccepted(sent && (answered ? *answered : FerryValue()) == *sent);
    }
    // isRegion has already accepted this member, so both dereferences hold. The digest then ties
    // each receipt's scope to the cartridge of the arrival region.
    const std::string regionROM = rom(*ferryRegion(*result.member("region")->string()));
    const FerryValue* saved = result.member("receipt");
    receipt(saved, request.profile(), regionROM, "ferry-arrival");
    // A status request carries no image, so the saved digest can be compared with a sent one only
    // when arriving.
    if (arriving)
        requireAccepted(isText(*saved, "digest", requestImageDigest(request)));
    if (!withBaseline)
        return;
    const FerryValue* baseline = result.member("baseline");
    receipt(baseline, request.profile(), regionROM, "enrollment");
    FerryCodec::initialization(result.member("initialization"));
    // Together the two receipts form a chain from a first save: the baseline has revision 1 on
    // base 0, and the arrival has revision 2 on base 1. The arrival's base digest is then held
    // against the baseline's digest, and the two scopes against each other.
    requireAccepted(isInteger(*baseline, "revision", 1, 1));
    requireAccepted(isInteger(*saved, "revision", 2, 2));
    requireAccepted(samePresence(saved->member("base_digest"), baseline->member("digest")));
    requireAccepted(samePresence(saved->member("scope"), baseline->member("scope")));
}

void journey(const FerryValue& result, const FerryRequest& request)
{
    const FerryValue* stateValue = result.member("state");
    requireAccepted(stateValue && stateValue->string());
    const std::string& state = *stateValue->string();
    requireAccepted(state == "pending" || state == "cancelled" || state == "arrived");
    // Handled before the switch because an arrival has the same form whether it answers arrive or
    // status.
    if (state == "arrived") {
        arrival(result, request);
        return;
    }
    switch (request.action()) {
    case FerryAction::begin:
        if (state == "pending") {
            beginRecord(result, request);
        } else {
            cancellation(result);
            // The cancellation's own operation is that of the cancel. The begin request is what it
            // targeted, so its operation is compared with target_operation.
            requireAccepted(sameText(result, "target_operation", request.operation()));
        }
        return;
    case FerryAction::cancel: {
        // A cancel is answered only by a cancellation; "pending" is refused here, and "arrived"
        // was already refused in arrival.
        requireAccepted(state == "cancelled");
        cancellation(result);
        requireAccepted(sameText(result, "operation", request.operation()));
        const FerryValue* target = request.member("target_operation");
        requireAccepted(sameText(result, "target_operation",
            target && target->string() ? std::optional<std::string>(*target->string()) : std::nullopt));
        return;
    }
    case FerryAction::status:
        status(result, request, state == "pending");
        return;
    default:
        // An arrive request gets here when its state is "pending" or "cancelled", since "arrived"
        // is its only accepted answer.
        requireAccepted(false);
    }
}

} // namespace

void validate(const FerryValue& result, const FerryRequest& request)
{
    // A null transfer passes this step because a cancellation may have one; the checkers below
    // decide whether it is allowed. Begin, status and cancel requests have no transfer member, so
    // for them only the form is tested here.
    if (const FerryValue* transfer = result.member("transfer"); transfer && !transfer->isNull()) {
        requireAccepted(FerryCodec::hex(transfer->string(), 32));
        if (const auto sent = request.transfer())
            requireAccepted(*transfer->string() == *sent);
    }
    switch (request.action()) {
    case FerryAction::context:
        return context(result, request);
    case FerryAction::quote:
        return quote(result, request);
    case FerryAction::download:
    case FerryAction::initialization:
    case FerryAction::firstCandidate:
        return image(result, request);
    case FerryAction::registerIdentity:
        // Comparing the whole object refuses any additional member as well as another state.
        return requireAccepted(result == FerryValue(FerryValue::Object { { "state", "registered" } }));
    case FerryAction::registerPC:
        return registeredPC(result, request);
    case FerryAction::stage:
        return staged(result, request);
    case FerryAction::begin:
    case FerryAction::status:
    case FerryAction::cancel:
    case FerryAction::arrive:
        return journey(result, request);
    }
}

// Checks the record by itself. Callers compare its operations with the request, because which of
// the two must match depends on the action.
void cancellation(const FerryValue& record)
{
    requireAccepted(record.hasKeys({ "kind", "state", "operation", "target_operation", "transfer" }));
    requireAccepted(isText(record, "kind", "cancel"));
    requireAccepted(isText(record, "state", "cancelled"));
    requireAccepted(isHex(record, "operation", 32));
    requireAccepted(isHex(record, "target_operation", 32));
    requireAccepted(record.member("transfer")->isNull() || isHex(record, "transfer", 32));
}

// Used for the direct answer to stage and for the record nested in a pending status, so it
// compares nothing with a request.
void initializationResult(const FerryValue& record)
{
    requireAccepted(
        record.hasKeys({ "kind", "operation", "transfer", "sequence", "digest", "phase", "policy", "counter",
            "starter_species", "starter_story_markers", "native_execution_verified", "arrival_available" }));
    requireAccepted(isText(record, "kind", "initialization"));
    requireAccepted(isHex(record, "operation", 32));
    requireAccepted(isHex(record, "transfer", 32));
    requireAccepted(isInteger(record, "sequence", 1));
    requireAccepted(isHex(record, "digest", 64));
    requireAccepted(isText(record, "phase", "awaiting_verified_native_intro"));
    const std::string* policy = record.member("policy")->string();
    requireAccepted(policy && FerryCodec::identifier(*policy));
    requireAccepted(isInteger(record, "counter", 0, FerryCodec::counterLimit));
    // Null is accepted as well as a number from 1 to 386, both ends included.
    requireAccepted(
        record.member("starter_species")->isNull() || isInteger(record, "starter_species", 1, 386));
    // Either boolean is accepted here, unlike the next two members, which must be false.
    requireAccepted(record.member("starter_story_markers")->boolean().has_value());
    requireAccepted(record.member("native_execution_verified")->boolean() == false);
    requireAccepted(record.member("arrival_available")->boolean() == false);
}

// The caller supplies the player, cartridge and purpose the receipt must name. A null pointer is
// refused like any malformed record.
void receipt(
    const FerryValue* value, std::string_view profile, std::string_view rom, std::string_view purpose)
{
    requireAccepted(value
        && value->hasKeys({ "scope", "transaction", "purpose", "trade", "digest", "base_revision", "revision",
            "counter", "base_digest" }));
    const FerryValue& scope = *value->member("scope");
    requireAccepted(scope.hasKeys({ "account", "player", "rom", "campaign", "lineage" }));
    const std::string* account = scope.member("account")->string();
    requireAccepted(account && FerryCodec::identifier(*account));
    requireAccepted(isText(scope, "player", profile));
    requireAccepted(isText(scope, "rom", rom));
    requireAccepted(isHex(scope, "campaign", 32));
    requireAccepted(isHex(scope, "lineage", 8));
    requireAccepted(isHex(*value, "transaction", 32));
    requireAccepted(isText(*value, "purpose", purpose));
    requireAccepted(value->member("trade")->isNull());
    requireAccepted(isHex(*value, "digest", 64));
    requireAccepted(isInteger(*value, "base_revision", 0));
    // May be dereferenced because the line above has established that it is an integer of at least
    // 0.
    const std::int64_t base = *value->member("base_revision")->integer();
    // Each receipt advances the revision by exactly one: base 4 requires revision 5. The largest
    // 64-bit value is excluded before the addition, which would otherwise overflow.
    requireAccepted(isInteger(*value, "revision", 1) && base < std::numeric_limits<std::int64_t>::max()
        && *value->member("revision")->integer() == base + 1);
    requireAccepted(isInteger(*value, "counter", 0, FerryCodec::counterLimit));
    // An enrollment starts the chain, so its base is 0, its revision 1 and its base digest null.
    // An arrival builds on an earlier save, so its base is at least 1, its revision at least 2 and
    // its base digest is required. Any other purpose is refused even when the record names it
    // consistently.
    if (purpose == "enrollment")
        requireAccepted(base == 0 && value->member("base_digest")->isNull());
    else if (purpose == "ferry-arrival")
        requireAccepted(base >= 1 && isHex(*value, "base_digest", 64));
    else
        requireAccepted(false);
}

} // namespace prylferry::FerryResponseRules
