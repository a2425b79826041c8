/*
 * Answers the administration requests of signed-in players from state held in memory. dispatch
 * checks the version and that the caller owns the acting character, then routes by action, with
 * the operator check standing between the actions open to players and the others. Moderation,
 * announcements and gift creation run through once, which replays the stored answer of a repeated
 * operation, while native keeps its own grants. Changes are logged through record, and state and
 * restore carry the whole as JSON. The code counts on refuseRequest not returning.
 */
#include "tests/service/FakeAdminService.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/admin/ServiceAdminWire.hpp"

#include "tests/service/FakeRandom.hpp"
#include "tests/service/FakeRefusal.hpp"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <limits>

namespace fakeservice {
namespace {

using Json = nlohmann::json;
using prylservices::ServiceAdminNativeRequest;

// Wall-clock seconds since the epoch, as expiry and shutdown times are saved by state and must
// still mean the same after a restore.
std::int64_t secondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The body has exactly these keys, and `optional` ones when present.
void requireBodyKeys(
    const Json& body, std::set<std::string> names, const std::set<std::string>& optional = {})
{
    // Just the optional names that are present join the required ones, so that the sizes can be
    // compared below.
    for (const auto& name : optional)
        if (body.contains(name))
            names.insert(name);
    // Equal sizes and no unknown key together prove that none is missing. A body that swaps a
    // required key for an unknown one passes the size check and is caught by the loop.
    if (body.size() != names.size())
        refuseRequest(400, "bad_request");
    for (const auto& [key, value] : body.items())
        if (!names.contains(key))
            refuseRequest(400, "bad_request");
}

// An empty string passes; roster accepts one as `after` to start from the first character.
std::string textField(const Json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        refuseRequest(400, "bad_request");
    return found->get<std::string>();
}

// Both bounds are included: with 1 to 100, a limit of 0 or 101 is refused just as a missing one
// is.
std::int64_t integerField(const Json& body, const char* key, std::int64_t low, std::int64_t high)
{
    const auto found = body.find(key);
    const auto number = found == body.end() ? std::nullopt : platform::jsonInteger<std::int64_t>(*found);
    if (!number || *number < low || *number > high)
        refuseRequest(400, "bad_request");
    return *number;
}

// The format is checked before the value serves as a key of `operations_` or `grants_`.
std::string operationField(const Json& body)
{
    const std::string operation = textField(body, "operation");
    if (!platform::isLowercaseHex(operation, 32))
        refuseRequest(400, "bad_request");
    return operation;
}

std::string adminTextField(const Json& body, const char* key)
{
    const std::string value = textField(body, key);
    if (!prylservices::ServiceAdminWire::text(value, 280))
        refuseRequest(400, "bad_request");
    return value;
}

template <typename Value> std::optional<Value> optionalField(const Json& body, const char* key)
{
    // Only an absent key gives none. A key present with null counts as present and goes on to the
    // conversion, where get throws for a bool or a string.
    if (!body.contains(key))
        return std::nullopt;
    if constexpr (std::is_same_v<Value, bool> || std::is_same_v<Value, std::string>)
        return body.at(key).get<Value>();
    else
        return platform::getJsonInteger<Value>(body.at(key));
}

// The private-edit request the body describes, held to the rules the game side holds it to.
ServiceAdminNativeRequest nativeRequestOf(const Json& body)
{
    const auto purpose = ServiceAdminNativeRequest::purposeFromRawValue(textField(body, "purpose"));
    if (!purpose)
        refuseRequest(400, "bad_request");
    // The lower bound of 1 keeps the cast of the generation to an unsigned type from changing its
    // value.
    ServiceAdminNativeRequest request { operationField(body), *purpose, textField(body, "rom"),
        static_cast<std::uint64_t>(
            integerField(body, "generation", 1, std::numeric_limits<std::int64_t>::max())),
        textField(body, "request_sha256"), optionalField<std::string>(body, "format"),
        optionalField<std::int64_t>(body, "code_count"), optionalField<std::int64_t>(body, "species"),
        optionalField<std::int64_t>(body, "level"), optionalField<bool>(body, "shiny"),
        optionalField<std::uint32_t>(body, "personality_entropy") };
    // validate reports a broken rule by throwing; here it becomes the same 400 as a malformed
    // field.
    try {
        request.validate();
    } catch (const prylnetwork::ServiceProfileError&) {
        refuseRequest(400, "bad_request");
    }
    return request;
}

// status reports these two lists to operators, but dispatch does not consult them: a name added
// here permits nothing until an action handles it.
const std::vector<std::string> operatorConsoleCapabilities { "roster", "audit", "announce", "ban", "unban",
    "mute", "unmute" };
const std::vector<std::string> operatorNativeCapabilities { "cheat_codes", "spawn_item",
    "next_wild_encounter", "next_catch", "battle_xp5", "teleport_self" };

} // namespace

FakeAdminService::Answer FakeAdminService::handle(
    const std::string& text, const FakeServiceState::Session* caller)
{
    // The account comes from the session handling, not from the body, so operator rights never
    // rest on what the request claims.
    return answerSignedInJson<Answer>(text, caller,
        [this](const Json& body, const std::string& account) { return dispatch(body, account); });
}

FakeAdminService::Json FakeAdminService::dispatch(const Json& body, const std::string& account)
{
    // A missing version reads as null, which is not 1 and is refused too.
    if (platform::jsonInteger<int>(body.value("v", Json())) != 1)
        refuseRequest(400, "bad_request");
    const std::string actor = textField(body, "actor_profile");
    const auto character = state_.characters.find(actor);
    // An unknown character and one owned by another account get the same answer. Past this point
    // the actor is known to exist, which native relies on when it looks the character up with at.
    if (character == state_.characters.end() || character->second.owner != account)
        refuseRequest(403, "forbidden");
    const std::string action = textField(body, "action");
    // Status, polling and gift claims come before the operator check because ordinary players use
    // them.
    if (action == "status")
        return status(body, account);
    if (action == "encounter_poll")
        return giftPoll(body);
    if (action == "encounter_claim" || action == "encounter_revalidate")
        return native(body, account, action);
    // From here on a caller who is no operator gets 403 even for an action that does not exist; an
    // operator gets 400 for it at the end.
    if (!isOperator(account))
        refuseRequest(403, "admin_required");
    if (action == "roster")
        return roster(body);
    if (action == "audit")
        return audit(body);
    if (action == "ban" || action == "unban" || action == "mute" || action == "unmute")
        return moderate(body, account);
    if (action == "announce" || action == "announce_cancel")
        return announce(body, account);
    if (action == "encounter_create")
        return giftCreate(body, account);
    if (action == "native_authorize" || action == "native_revalidate")
        return native(body, account, action);
    refuseRequest(400, "bad_request");
}

FakeAdminService::Json FakeAdminService::status(const Json& body, const std::string& account) const
{
    requireBodyKeys(body, { "v", "action", "actor_profile" });
    Json reply { { "v", 1 }, { "state", "admin_status" }, { "actor_profile", body.at("actor_profile") },
        { "eligible", isOperator(account) } };
    // Other players get `eligible` false and neither a role nor capabilities.
    if (isOperator(account))
        reply.update(Json { { "role", "admin" }, { "capabilities", operatorConsoleCapabilities },
            { "native_capabilities", operatorNativeCapabilities } });
    return reply;
}

bool FakeAdminService::isOperator(const std::string& account) const
{
    if (operators_.contains(account))
        return true;
    // The login is looked up at each call, so an operator named by login counts as soon as an
    // account with that login exists.
    const auto found = state_.accounts.find(account);
    return found != state_.accounts.end() && operatorLogins_.contains(found->second.login);
}

bool FakeAdminService::restricted(
    const std::string& restriction, const FakeServiceState::Character& character) const
{
    // Restrictions on a character and on its account are separate entries: lifting a ban from the
    // profile leaves the character banned while its account's ban stands.
    return restrictions_.contains({ restriction, "profile", character.id })
        || restrictions_.contains({ restriction, "account", character.owner });
}

FakeAdminService::Json FakeAdminService::roster(const Json& body) const
{
    requireBodyKeys(body, { "v", "action", "actor_profile", "limit", "after" });
    const auto limit = static_cast<std::size_t>(integerField(body, "limit", 1, 100));
    const std::string after = textField(body, "after");
    if (!after.empty() && !prylnetwork::ProfileWire::identifier(after))
        refuseRequest(400, "bad_request");
    Json players = Json::array();
    // Starts strictly after the given id, so the last profile of one page is the cursor of the
    // next. With characters a, b and c and a limit of 2, the first page holds a and b with `next`
    // b, and the second holds c without `next`.
    auto row = state_.characters.upper_bound(after);
    for (; row != state_.characters.end() && players.size() < limit; ++row) {
        const auto& character = row->second;
        players.push_back({ { "profile", character.id }, { "account", character.owner },
            { "name", character.username }, { "region", character.region },
            { "rom", prylservices::ServiceGameRegion::fromRawValue(character.region)->romSHA1() },
            { "role", isOperator(character.owner) ? "admin" : "player" },
            { "banned", restricted("ban", character) }, { "muted", restricted("mute", character) } });
    }
    Json reply { { "v", 1 }, { "state", "admin_roster" }, { "players", players } };
    // `next` is given only while characters remain. The limit is at least 1, so a remaining row
    // means that the page holds a player and back is valid.
    if (row != state_.characters.end())
        reply["next"] = players.back().at("profile");
    return reply;
}

FakeAdminService::Json FakeAdminService::audit(const Json& body) const
{
    requireBodyKeys(body, { "v", "action", "actor_profile", "limit", "after" });
    const auto limit = static_cast<std::size_t>(integerField(body, "limit", 1, 100));
    // The cursor is the number of events already read, capped at the size so that a large one
    // gives an empty page. With five events, `after` 2 and a limit of 2, the page holds ids 3 and
    // 4 and `next` is 4.
    auto index = static_cast<std::size_t>(
        std::min<std::int64_t>(integerField(body, "after", 0, std::numeric_limits<std::int64_t>::max()),
            static_cast<std::int64_t>(events_.size())));
    Json events = Json::array();
    for (; index < events_.size() && events.size() < limit; ++index)
        events.push_back(events_[index]);
    Json reply { { "v", 1 }, { "state", "admin_audit" }, { "events", events } };
    if (index < events_.size())
        reply["next"] = index;
    return reply;
}

std::int64_t FakeAdminService::record(const std::string& account, const Json& body, const std::string& action,
    const std::string& targetKind, const std::string& targetID, bool previous, bool active)
{
    // Ids are positions counted from 1, which holds as long as events are only ever appended;
    // audit relies on it for its cursor.
    const auto id = static_cast<std::int64_t>(events_.size()) + 1;
    // The reason falls back from `reason` to `text` to the action's name: moderation carries the
    // first, an announcement the second, a cancellation neither. The body must hold
    // `actor_profile` and `operation`, as at throws without them.
    events_.push_back({ { "id", id }, { "at", secondsNow() }, { "actor_profile", body.at("actor_profile") },
        { "actor_account", account }, { "action", action }, { "target_kind", targetKind },
        { "target_id", targetID }, { "reason", body.value("reason", body.value("text", action)) },
        { "previous_active", previous }, { "active", active }, { "operation", body.at("operation") } });
    return id;
}

// Runs `change` at most once per successful operation id, so a client can repeat a request whose
// answer it lost.
template <typename Change> FakeAdminService::Json FakeAdminService::once(const Json& body, Change change)
{
    const std::string operation = operationField(body);
    if (const auto found = operations_.find(operation); found != operations_.end()) {
        // The whole body must match, the acting profile and the action included; the same id with
        // any other content is a conflict, not a repeat.
        if (found->second.first != body)
            refuseRequest(409, "operation_reused");
        return found->second.second;
    }
    // The answer is stored only after the change succeeded, so a refused request leaves its id
    // free for another try.
    Json answer = change();
    operations_[operation] = { body, answer };
    return answer;
}

FakeAdminService::Json FakeAdminService::moderate(const Json& body, const std::string& account)
{
    requireBodyKeys(
        body, { "v", "action", "actor_profile", "operation", "target_kind", "target_id", "reason" });
    return once(body, [&] {
        const std::string action = textField(body, "action");
        const std::string kind = textField(body, "target_kind");
        const std::string target = textField(body, "target_id");
        adminTextField(body, "reason");
        Json affected = Json::array();
        if (kind == "profile" && state_.characters.contains(target)) {
            affected.push_back(target);
        } else if (kind == "account" && state_.accounts.contains(target)) {
            // An account restriction is stored once, under the account; its characters are
            // gathered only to be listed in the answer.
            for (const auto& [id, character] : state_.characters)
                if (character.owner == target)
                    affected.push_back(id);
        } else {
            // A target kind other than profile or account ends here as well.
            refuseRequest(404, "not_found");
        }
        // Only an account can get this far with nothing affected: one that exists but owns no
        // character.
        if (affected.empty())
            refuseRequest(409, "no_profiles");
        // The four actions reduce to a restriction and a direction: "unban" gives "ban" with
        // `active` false, "mute" gives "mute" with `active` true.
        const std::string restriction = action == "ban" || action == "unban" ? "ban" : "mute";
        const bool active = action == restriction;
        const Restriction key { restriction, kind, target };
        // Read before the set changes, for the audit event. Banning a banned target under a new
        // operation succeeds and is logged with both flags true.
        const bool previous = restrictions_.contains(key);
        if (active)
            restrictions_.insert(key);
        else
            restrictions_.erase(key);
        const auto auditID = record(account, body, action, kind, target, previous, active);
        return Json { { "v", 1 }, { "state", "admin_changed" }, { "operation", body.at("operation") },
            { "action", action }, { "target_kind", kind }, { "target_id", target }, { "active", active },
            { "affected_profiles", affected }, { "audit_id", auditID } };
    });
}

FakeAdminService::Json FakeAdminService::announce(const Json& body, const std::string& account)
{
    const std::string action = textField(body, "action");
    // The keys are checked by action, so a cancellation that carries a text or a countdown is
    // refused.
    if (action == "announce")
        requireBodyKeys(body, { "v", "action", "actor_profile", "operation", "text" }, { "shutdown_in" });
    else
        requireBodyKeys(body, { "v", "action", "actor_profile", "operation" });
    return once(body, [&] {
        Json reply { { "v", 1 }, { "state", "admin_announced" }, { "operation", body.at("operation") },
            { "action", action } };
        // Taken before the countdown is touched, as it is logged as the previous state.
        const bool counting = shutdownAt_.has_value();
        if (action == "announce") {
            const std::string text = adminTextField(body, "text");
            // Without `shutdown_in` a countdown already running goes on, and its time is repeated
            // in the answer and to the announcer. A new value between 60 and 3600 seconds replaces
            // it.
            if (body.contains("shutdown_in"))
                shutdownAt_ = secondsNow() + integerField(body, "shutdown_in", 60, 3600);
            if (shutdownAt_)
                reply["shutdown_at"] = *shutdownAt_;
            // Inside once, so a repeated request gets its answer back without announcing again.
            if (announcer_)
                announcer_(body.at("operation").get<std::string>(), text, shutdownAt_);
        } else {
            // Cancelling when nothing is counting down succeeds too and is logged as inactive
            // before and after.
            shutdownAt_.reset();
        }
        reply["audit_id"]
            = record(account, body, action, "service", "all", counting, shutdownAt_.has_value());
        return reply;
    });
}

FakeAdminService::Json FakeAdminService::giftCreate(const Json& body, const std::string& account)
{
    requireBodyKeys(body, { "v", "action", "actor_profile", "operation", "target_id" });
    return once(body, [&] {
        const std::string target = textField(body, "target_id");
        if (!state_.characters.contains(target))
            refuseRequest(404, "not_found");
        const std::string id = randomHex(16);
        // The entropy is drawn here and told to the player by giftPoll; the claim must bring the
        // same value back. The gift lapses an hour after its creation.
        const Gift gift { target, QRandomGenerator::global()->generate(), secondsNow() + 3600, std::nullopt };
        gifts_[id] = gift;
        record(account, body, "encounter_create", "profile", target, false, true);
        return Json {
            { "v", 1 }, { "state", "encounter_gift" }, { "actor_profile", body.at("actor_profile") },
            { "gift",
                { { "id", id }, { "target_profile", target },
                    { "personality_entropy", gift.personalityEntropy }, { "expires_at", gift.expiresAt } } }
        };
    });
}

FakeAdminService::Json FakeAdminService::giftPoll(const Json& body) const
{
    requireBodyKeys(body, { "v", "action", "actor_profile" });
    Json reply { { "v", 1 }, { "state", "encounter_gift" }, { "actor_profile", body.at("actor_profile") } };
    for (const auto& [id, gift] : gifts_) {
        // At most one gift is given per poll, the first that is addressed to the actor, unclaimed
        // and not expired. A claimed one is passed over, so the next poll can give another; when
        // none is left the reply has no `gift`.
        if (gift.target == body.at("actor_profile") && !gift.claimedBy && gift.expiresAt > secondsNow()) {
            reply["gift"] = { { "id", id }, { "target_profile", gift.target },
                { "personality_entropy", gift.personalityEntropy }, { "expires_at", gift.expiresAt } };
            break;
        }
    }
    return reply;
}

// A grant, or its confirmation, of one private edit of the actor's own game; gifts are claimed and
// confirmed the same way by the player they are addressed to.
FakeAdminService::Json FakeAdminService::native(
    const Json& body, const std::string& account, const std::string& action)
{
    // The two flags span four actions: "encounter_claim" is gifted, "native_revalidate" is
    // confirming, "encounter_revalidate" is both and "native_authorize" is neither.
    const bool gifted = action.starts_with("encounter_");
    const bool confirming = action.ends_with("_revalidate");
    std::set<std::string> keys { "v", "action", "actor_profile", "operation", "purpose", "rom", "generation",
        "request_sha256" };
    // The id is required for a gift and, not being among the optional keys, refused for an
    // operator's own edit.
    if (gifted)
        keys.insert("gift_id");
    requireBodyKeys(
        body, keys, { "format", "code_count", "species", "level", "shiny", "personality_entropy" });
    const ServiceAdminNativeRequest request = nativeRequestOf(body);
    const std::string actor = textField(body, "actor_profile");
    const auto region = prylservices::ServiceGameRegion::fromRawValue(state_.characters.at(actor).region);
    if (request.rom != region->romSHA1())
        refuseRequest(409, "rom_mismatch");
    // Without the action, a confirmation equals the request that was granted, so the two can be
    // compared whole.
    Json granted = body;
    granted.erase("action");
    // A first request finds no grant and passes, and a repeat or a confirmation passes when it
    // equals the stored one. A changed body is refused as reused, and a confirmation without a
    // grant as not authorized.
    if (const auto found = grants_.find(request.operation);
        found != grants_.end() && found->second != granted)
        refuseRequest(409, "operation_reused");
    else if (confirming && found == grants_.end())
        refuseRequest(409, "not_authorized");
    Json reply { { "v", 1 }, { "state", "admin_native_authorized" }, { "actor_profile", actor } };
    if (gifted) {
        const std::string id = textField(body, "gift_id");
        const auto gift = gifts_.find(id);
        // A gift addressed to someone else answers like one that does not exist. It has expired
        // once the clock reaches `expiresAt`, in line with giftPoll.
        if (gift == gifts_.end() || gift->second.target != actor || gift->second.expiresAt <= secondsNow())
            refuseRequest(404, "gift_not_found");
        // Species and entropy are optional in the request, and an absent one compares unequal to
        // any value. A claim must therefore send a species of 0 and the gift's own entropy.
        if (request.purpose != ServiceAdminNativeRequest::Purpose::nextWildEncounter || request.species != 0
            || request.personalityEntropy != gift->second.personalityEntropy)
            refuseRequest(409, "gift_mismatch");
        // An unclaimed gift falls back to the request's own operation and passes. A claimed one
        // passes only for the operation that claimed it, which lets the claim be repeated and
        // confirmed.
        if (gift->second.claimedBy.value_or(request.operation) != request.operation)
            refuseRequest(409, "gift_claimed");
        gift->second.claimedBy = request.operation;
        reply["gift_id"] = id;
    }
    // Stored after the last check, so a refused request leaves neither a grant nor a claim behind.
    grants_[request.operation] = granted;
    // The purposes that wait for a later encounter, catch or battle get 300 seconds, the others
    // 15, counted anew from each grant or confirmation.
    const bool leased = request.purpose == ServiceAdminNativeRequest::Purpose::nextWildEncounter
        || request.purpose == ServiceAdminNativeRequest::Purpose::nextCatch
        || request.purpose == ServiceAdminNativeRequest::Purpose::battleXP5;
    for (const char* echoed : { "operation", "purpose", "rom", "generation", "request_sha256", "format",
             "code_count", "species", "level", "shiny", "personality_entropy" })
        if (body.contains(echoed))
            reply[echoed] = body.at(echoed);
    reply["expires_at"] = secondsNow() + (leased ? 300 : 15);
    // Logged under the purpose instead of the action. Unlike the changes made through once, a
    // repeat or a confirmation adds an event of its own.
    reply["audit_id"] = record(account, body, textField(body, "purpose"), "profile", actor, false, true);
    return reply;
}

nlohmann::json FakeAdminService::state() const
{
    Json restrictions = Json::array();
    for (const auto& [restriction, kind, target] : restrictions_)
        restrictions.push_back({ restriction, kind, target });
    Json operations = Json::object();
    // Request and answer are kept together, so an operation repeated after a restore is still
    // recognised and answered as before.
    for (const auto& [operation, exchange] : operations_)
        operations[operation] = { exchange.first, exchange.second };
    Json gifts = Json::object();
    for (const auto& [id, gift] : gifts_)
        gifts[id] = { { "target", gift.target }, { "personality_entropy", gift.personalityEntropy },
            { "expires_at", gift.expiresAt },
            { "claimed_by", gift.claimedBy ? Json(*gift.claimedBy) : Json() } };
    // restore reads these keys by name, so a key renamed here must be renamed there. The announcer
    // is not part of the state.
    return { { "operators", operators_ }, { "operator_logins", operatorLogins_ },
        { "restrictions", restrictions }, { "events", events_ }, { "operations", operations },
        { "grants", grants_ }, { "gifts", gifts },
        { "shutdown_at", shutdownAt_ ? Json(*shutdownAt_) : Json() } };
}

void FakeAdminService::restore(const nlohmann::json& state)
{
    operators_ = state.at("operators").get<std::set<std::string>>();
    // A state kept before operators could be named by login has none.
    operatorLogins_ = state.value("operator_logins", Json::array()).get<std::set<std::string>>();
    // Cleared first because it is filled entry by entry, as are the operations and the gifts; the
    // other members are assigned whole.
    restrictions_.clear();
    for (const Json& restriction : state.at("restrictions"))
        restrictions_.insert({ restriction.at(0).get<std::string>(), restriction.at(1).get<std::string>(),
            restriction.at(2).get<std::string>() });
    events_ = state.at("events").get<std::vector<Json>>();
    operations_.clear();
    for (const auto& [operation, exchange] : state.at("operations").items())
        operations_[operation] = { exchange.at(0), exchange.at(1) };
    grants_ = state.at("grants").get<std::map<std::string, Json>>();
    gifts_.clear();
    for (const auto& [id, gift] : state.at("gifts").items())
        gifts_[id] = Gift { gift.at("target").get<std::string>(),
            gift.at("personality_entropy").get<std::uint32_t>(), gift.at("expires_at").get<std::int64_t>(),
            gift.at("claimed_by").is_null()
                ? std::nullopt
                : std::optional<std::string>(gift.at("claimed_by").get<std::string>()) };
    // Null stands for no countdown, as it does for an unclaimed gift above.
    const Json& shutdownAt = state.at("shutdown_at");
    shutdownAt_
        = shutdownAt.is_null() ? std::nullopt : std::optional<std::int64_t>(shutdownAt.get<std::int64_t>());
}

} // namespace fakeservice
