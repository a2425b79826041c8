/*
 * Turns a ledger mutation into the record a journal stores, and proves that a stored record agrees
 * with itself. make() takes the mutation's stored form and the digest of its request body, then
 * runs the same proof a later reader runs. That proof is checked(): it rebuilds the mutation from
 * persistenceData, compares it with the action, operation ID and digest kept beside it, then holds
 * the request body's keys and values against the scope. fields(), recoveredMutation() and
 * TradeJournalProvenIntent go through it, while canonicalRequest() and the JSON reader do not. A
 * rule broken inside the proof throws invalidInput.
 */
#include "PrylTradeStorage/values/TradeJournalActionIntent.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <array>
#include <limits>
#include <set>
#include <utility>

namespace pryltradestorage {
namespace {

using Mutation = pryltrade::ServiceLedgerTradeMutation;

// Both lookups below scan this one table, so writing and reading use the same texts. An action
// without a row would get an empty text from rawValue() and would not be recognised when read
// back.
constexpr std::array<std::pair<TradeJournalAction, std::string_view>, 6> actionTexts { {
    { TradeJournalAction::reserve, "reserve" },
    { TradeJournalAction::accept, "accept" },
    { TradeJournalAction::cancel, "cancel" },
    { TradeJournalAction::deliver, "deliver" },
    { TradeJournalAction::collect, "collect" },
    { TradeJournalAction::abort, "abort" },
} };

// One below the 64-bit maximum, so that base + 1 still fits in the type for every revision
// accepted here.
constexpr std::int64_t largestBaseRevision = std::numeric_limits<std::int64_t>::max() - 1;
constexpr std::size_t imageBytes = 131072;

void requireActionIntent(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

// The returned reference points into `object` and lives no longer than it does. A missing key is
// invalidInput instead of a JSON library error, and so is a value that is not an object, because
// find() then yields end().
const nlohmann::json& member(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    requireActionIntent(found != object.end());
    return *found;
}

// The type test has to come first: get_ref throws the library's own type_error on a value that is
// not a string, which would escape as something other than invalidInput.
void requireText(const nlohmann::json& object, const char* key, std::string_view expected)
{
    const nlohmann::json& value = member(object, key);
    requireActionIntent(value.is_string() && value.get_ref<const std::string&>() == expected);
}

void requireHex(const nlohmann::json& object, const char* key, std::size_t count)
{
    const nlohmann::json& value = member(object, key);
    requireActionIntent(value.is_string() && JournalCodec::hex(value.get_ref<const std::string&>(), count));
}

// Both bounds are inclusive. A value that jsonInteger cannot give as a 64-bit integer fails before
// the bounds are read.
void requireInteger(const nlohmann::json& object, const char* key, std::int64_t lowest, std::int64_t highest)
{
    const auto number = platform::jsonInteger<std::int64_t>(member(object, key));
    requireActionIntent(number && *number >= lowest && *number <= highest);
}

// The text's Base64 form was proven when the deliver mutation was rebuilt from this very body: it decoded
// to the mutation's image, whose one canonical text it is.
void requireImage(const nlohmann::json& object, const Mutation& rebuilt)
{
    const nlohmann::json& value = member(object, "image");
    // Padded Base64 writes 4 characters for each started group of 3 bytes: 131072 bytes make 43691
    // groups, hence 174764 characters.
    requireActionIntent(value.is_string() && value.get_ref<const std::string&>().size() == 174764);
    const auto* deliver = std::get_if<Mutation::Deliver>(&rebuilt.value());
    requireActionIntent(deliver && deliver->image.size() == imageBytes);
}

// Builds the exact key set a body of this action must have, for checked() to compare. Optional
// keys join the set only when the body has them, so their absence is no error. A cancel expects 7
// + 1 = 8 keys; a reserve expects 7 + 9 = 16, or 19 with all its optional ones.
std::set<std::string> expectedKeys(TradeJournalAction action, const nlohmann::json& object)
{
    std::set<std::string> keys { "account", "player", "rom", "campaign", "lineage", "action", "operation" };
    const auto add = [&](std::initializer_list<const char*> more) { keys.insert(more.begin(), more.end()); };
    switch (action) {
    case TradeJournalAction::reserve:
        add({ "revision", "digest", "peer", "peer_campaign", "peer_lineage", "peer_revision", "peer_digest",
            "slot", "peer_slot" });
        if (object.contains("preparation"))
            add({ "preparation" });
        break;
    case TradeJournalAction::accept:
    case TradeJournalAction::cancel:
        add({ "request" });
        break;
    case TradeJournalAction::deliver:
        add({ "trade", "revision", "digest", "image" });
        break;
    case TradeJournalAction::collect:
        add({ "trade", "receipt_operation" });
        break;
    case TradeJournalAction::abort:
        add({ "target_operation", "intent_digest" });
        break;
    }
    const bool negotiates = action == TradeJournalAction::reserve || action == TradeJournalAction::accept;
    // These two keys come as a pair. With evolution_policy alone the body is one key short of the
    // set, and with move_choices alone that key is not in the set, so checked() refuses both.
    if (negotiates && object.contains("evolution_policy"))
        add({ "evolution_policy", "move_choices" });
    return keys;
}

// Relies on checked() having matched the key set first; the seven common keys are compared there,
// not here. `scope` serves to refuse a reserve that names its own player as the peer, and
// `rebuilt` supplies the decoded image of a deliver.
void requireActionValues(TradeJournalAction action, const nlohmann::json& object,
    const TradeJournalScope& scope, const Mutation& rebuilt)
{
    switch (action) {
    case TradeJournalAction::reserve: {
        if (object.contains("preparation"))
            requireHex(object, "preparation", 32);
        requireInteger(object, "revision", 1, largestBaseRevision);
        requireInteger(object, "peer_revision", 1, largestBaseRevision);
        // Slots count from zero, so 0 to 5 covers six places. Whether the slot is filled is a
        // question for the snapshot, answered when the intent is validated against it.
        requireInteger(object, "slot", 0, 5);
        requireInteger(object, "peer_slot", 0, 5);
        requireHex(object, "digest", 64);
        requireHex(object, "peer_digest", 64);
        requireHex(object, "peer_campaign", 32);
        requireHex(object, "peer_lineage", 8);
        const nlohmann::json& peer = member(object, "peer");
        requireActionIntent(peer.is_string()
            && JournalCodec::identifier(peer.get_ref<const std::string&>(), 64)
            && peer.get_ref<const std::string&>() != scope.playerID);
        return;
    }
    case TradeJournalAction::accept:
    case TradeJournalAction::cancel:
        requireHex(object, "request", 32);
        return;
    case TradeJournalAction::deliver:
        requireHex(object, "trade", 32);
        requireHex(object, "digest", 64);
        requireInteger(object, "revision", 1, largestBaseRevision);
        requireImage(object, rebuilt);
        return;
    case TradeJournalAction::collect:
        requireHex(object, "trade", 32);
        requireHex(object, "receipt_operation", 32);
        return;
    case TradeJournalAction::abort:
        requireHex(object, "target_operation", 32);
        requireHex(object, "intent_digest", 64);
        return;
    }
}

// With both end iterators given, std::equal also compares lengths, so a shorter or longer byte
// string is simply unequal and nothing is read past its end.
bool sameRecord(const std::vector<std::uint8_t>& bytes, const pryltrade::PartyMon& record)
{
    return std::equal(bytes.begin(), bytes.end(), record.bytes().begin(), record.bytes().end());
}

} // namespace

// The view refers to a string literal and stays valid for the whole run. A value outside the table
// gives an empty view.
std::string_view rawValue(TradeJournalAction action)
{
    for (const auto& [value, text] : actionTexts) {
        if (value == action)
            return text;
    }
    return {};
}

std::optional<TradeJournalAction> tradeJournalAction(std::string_view rawValue)
{
    for (const auto& [value, text] : actionTexts) {
        if (text == rawValue)
            return value;
    }
    return std::nullopt;
}

// The action is found through the text of the mutation's kind, since the two enums are separate
// types. The digest covers the canonical request body, not the stored form, which is a different
// byte string.
TradeJournalActionIntent TradeJournalActionIntent::make(TradeJournalScope scope, const Mutation& mutation)
{
    const auto action = tradeJournalAction(pryltrade::rawValue(mutation.kind()));
    requireActionIntent(action.has_value());
    std::vector<std::uint8_t> stored = mutation.persistenceData();
    const std::vector<std::uint8_t> body = mutation.canonicalBody();
    TradeJournalActionIntent intent { std::move(scope), *action, mutation.operationID(), std::move(stored),
        JournalCodec::digest(body) };
    // Called for its exceptions; the returned object is dropped. Without it a scope that disagrees
    // with the mutation would be found out only when the record is next read.
    intent.fields();
    return intent;
}

TradeJournalActionIntent::Checked TradeJournalActionIntent::checked() const
{
    scope.validate();
    // The size is bounded before anything is parsed, so an empty or oversized record never reaches
    // the restore.
    requireActionIntent(!persistenceData.empty()
        && persistenceData.size() <= static_cast<std::size_t>(maximumPersistenceBytes));
    // Restoring proves the stored bytes to be the rebuilt mutation's own persistence form, and so its
    // canonical body to be the stored body: an object that the canonical writer writes as those very bytes.
    Mutation::Restored restored = Mutation::restoreProven(persistenceData);
    Mutation& rebuilt = restored.mutation;
    requireActionIntent(pryltrade::rawValue(rebuilt.kind()) == rawValue(action));
    requireActionIntent(rebuilt.operationID() == operationID);
    const std::vector<std::uint8_t>& body = restored.canonicalBody;
    requireActionIntent(!body.empty() && body.size() <= static_cast<std::size_t>(maximumRequestBytes));
    // Ties the digest kept in the record to the body just rebuilt, so changing either one alone is
    // detected.
    requireActionIntent(JournalCodec::digest(body) == requestDigest);
    requireActionIntent(JournalCodec::hex(operationID, 32));
    nlohmann::json& object = restored.body;
    requireActionIntent(object.is_object());

    const std::set<std::string> expected = expectedKeys(action, object);
    // Equal counts and every key expected together mean equal sets, as an object's keys are
    // unique. A collect has 9 keys: dropping one fails the count, and misspelling one keeps the
    // count but fails the loop.
    requireActionIntent(object.size() == expected.size());
    for (const auto& [key, value] : object.items())
        requireActionIntent(expected.contains(key));
    requireText(object, "account", scope.accountID);
    requireText(object, "player", scope.playerID);
    requireText(object, "rom", scope.romSHA1);
    requireText(object, "campaign", scope.campaignID);
    requireText(object, "lineage", scope.lineage);
    requireText(object, "action", rawValue(action));
    requireText(object, "operation", operationID);
    requireActionValues(action, object, scope, rebuilt);
    // `rebuilt` and `object` are references into `restored`, so moving them out must stay the last
    // step.
    return { std::move(rebuilt), std::move(object) };
}

// `checked` is built from the member `intent`, because the parameter has been moved from by then.
// This needs `intent` to stay declared before `checked`, since members are initialised in
// declaration order.
TradeJournalProvenIntent::TradeJournalProvenIntent(TradeJournalActionIntent proven)
    : intent(std::move(proven))
    , checked(intent.checked())
{
}

nlohmann::json TradeJournalActionIntent::fields() const
{
    return checked().fields;
}

// Restores the stored bytes but compares nothing with the scope, action, operation ID or digest,
// so it suits an intent that has been proven elsewhere. Errors of the restore still pass through.
std::vector<std::uint8_t> TradeJournalActionIntent::canonicalRequest() const
{
    return Mutation::restoreProven(persistenceData).canonicalBody;
}

Mutation TradeJournalActionIntent::recoveredMutation() const
{
    return checked().mutation;
}

// The sides swap between the two kinds. In a reserve the own record is the quote's `given`; in an
// accept this player is the request's `to` side, so `toGiven` was given and `fromGiven` is
// incoming. The request ID is compared for an accept only.
bool TradeJournalActionIntent::matchesObservedDebt(const Mutation& mutation, const TradeJournalDebt& debt)
{
    if (const auto* reserve = std::get_if<Mutation::Reserve>(&mutation.value()))
        return sameRecord(debt.gave, reserve->quote.given)
            && sameRecord(debt.incoming, reserve->quote.incoming);
    if (const auto* accept = std::get_if<Mutation::Accept>(&mutation.value()))
        return debt.requestID == accept->request.requestID && sameRecord(debt.gave, accept->request.toGiven)
            && sameRecord(debt.incoming, accept->request.fromGiven);
    return false;
}

nlohmann::json toJson(const TradeJournalActionIntent& intent)
{
    return { { "scope", toJson(intent.scope) }, { "action", std::string(rawValue(intent.action)) },
        { "operationID", intent.operationID },
        { "persistenceData", JournalCodec::base64Json(intent.persistenceData) },
        { "requestDigest", intent.requestDigest } };
}

// The result is unproven: a digest that does not match persistenceData is read without complaint
// and fails later in checked(). An unknown action text is raised as a JSON type error, so callers
// meet it as a reading failure and not as invalidInput.
TradeJournalActionIntent actionIntentFromJson(JournalObjectReader object)
{
    const auto action = tradeJournalAction(object.text("action"));
    if (!action)
        throw nlohmann::json::type_error::create(302, "unknown journal action", nullptr);
    std::string operationID = object.text("operationID");
    std::vector<std::uint8_t> persistenceData = object.bytes("persistenceData");
    std::string requestDigest = object.text("requestDigest");
    TradeJournalScope scope = scopeFromJson(object.object("scope"));
    object.end();
    return { std::move(scope), *action, std::move(operationID), std::move(persistenceData),
        std::move(requestDigest) };
}

} // namespace pryltradestorage
