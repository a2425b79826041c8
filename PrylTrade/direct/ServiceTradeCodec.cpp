/*
 * Turns direct trade actions into JSON request bodies and checks and reads the service's replies.
 * A request is validated while its body is built, so bad input throws invalidRequest before any
 * bytes are returned. A reply passes a series of gates, each relying on the one before: size,
 * parsing, raw shape, context, state word, exact member set, and whether that state may answer the
 * action. Only then are its values read into a typed reply. The state words are spread over two
 * tables and the per-action sets in `allowed`, which have to agree for a state to be accepted.
 */
#include "PrylTrade/direct/ServiceTradeCodec.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace pryltrade {

const char* ServiceTradeErrorVocabulary::message(ServiceTradeErrorCase errorCase) noexcept
{
    using enum ServiceTradeErrorCase;
    switch (errorCase) {
    case httpStatus:
        return "The direct trade service answered with an unexpected status; try again later.";
    case network:
        return "The direct trade service could not be reached; check the connection and try again.";
    case unavailable:
        return "The direct trade service is not available; sign in to the service and try again.";
    case busy:
        return "Another direct trade request is still running; wait for it to finish.";
    case invalidRequest:
        return "The direct trade request is malformed and was not sent.";
    case invalidResponse:
        return "The direct trade service's answer is malformed.";
    case responseTooLarge:
        return "The direct trade service's answer is larger than allowed.";
    case timedOut:
        return "The direct trade service did not answer in time; try again.";
    case cancelled:
        return "The direct trade request was cancelled.";
    case accountChanged:
        return "The account changed while the direct trade request was running; try again.";
    case credentialRejected:
        return "The direct trade service rejected the account's credential; sign in again.";
    }
    // Reached only by a value outside the enumeration, as every named case returns above.
    return "The direct trade request failed.";
}

ServiceTradeContext ServiceTradeContext::make(std::string romSHA1, std::string lineage)
{
    // Both texts are checked in place before either is moved from.
    if (!ServiceTradeCodec::hex(romSHA1, 40) || !ServiceTradeCodec::hex(lineage, 8))
        throw ServiceTradeError(ServiceTradeErrorCase::invalidRequest);
    return { std::move(romSHA1), std::move(lineage) };
}

namespace ServiceTradeCodec {
namespace {

using Json = nlohmann::json;
using Case = ServiceTradeError::Case;
using Action = ServiceTradeAction;
using Reply = ServiceTradeReply;

void require(bool condition, Case failure)
{
    if (!condition)
        throw ServiceTradeError(failure);
}

void requireReply(bool condition)
{
    require(condition, Case::invalidResponse);
}

// The keys are the exact words on the wire, mixed hyphens and underscores included. A state
// belongs either here or in `stateMembers`; decode refuses a word found in neither.
const std::map<std::string, Reply::Plain, std::less<>> plainStates { { "idle", Reply::Plain::idle },
    { "busy", Reply::Plain::busy }, { "away", Reply::Plain::away }, { "expired", Reply::Plain::expired },
    { "wrong-game", Reply::Plain::wrongGame }, { "slow_down", Reply::Plain::slowDown },
    { "owed-elsewhere", Reply::Plain::owedElsewhere }, { "legacy-debt", Reply::Plain::legacyDebt },
    { "declined", Reply::Plain::declined }, { "cancelled", Reply::Plain::cancelled } };

// The members each state adds to "state", "rom" and "lineage".
const std::map<std::string, std::set<std::string>, std::less<>> stateMembers { { "requested", { "request" } },
    { "waiting", { "request" } }, { "incoming", { "from", "mon", "want", "request" } },
    { "commit", { "mon", "gave", "trade", "request" } } };

// Returns a reference into `object`, which must outlive every use of it.
const std::string& text(const Json& object, const char* key)
{
    const auto found = object.find(key);
    requireReply(found != object.end() && found->is_string());
    return found->get_ref<const std::string&>();
}

std::string hexID(const Json& object, const char* key)
{
    const std::string& value = text(object, key);
    requireReply(hex(value, 32));
    return value;
}

// Reads two digits per byte, high nibble first: "a7" gives 10 << 4 | 7 = 167.
PartyMon mon(const Json& object, const char* key)
{
    const std::string& value = text(object, key);
    // Must come before the loop: it guarantees two digits for each byte, and `nibble` takes any
    // character above '9' for a lowercase letter without checking.
    requireReply(hex(value, PartyMon::size * 2));
    PartyMon::Bytes bytes {};
    const auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index]
            = static_cast<std::uint8_t>(nibble(value[2 * index]) << 4 | nibble(value[2 * index + 1]));
    return PartyMon(bytes);
}

bool isSlot(std::int64_t slot)
{
    return slot >= 0 && slot <= 5;
}

std::int64_t want(const Json& object)
{
    const auto found = object.find("want");
    requireReply(found != object.end());
    const auto slot = platform::jsonInteger<std::int64_t>(*found);
    // The empty result is tested first, so a value that gave no integer is refused before it is
    // dereferenced.
    requireReply(slot && isSlot(*slot));
    return *slot;
}

} // namespace

std::string monHex(const PartyMon& mon)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(PartyMon::size * 2);
    for (const std::uint8_t byte : mon.bytes()) {
        // The high nibble goes first, matching what `mon` reads back: 0x3c becomes "3c".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xf]);
    }
    return text;
}

// `player` serves only to refuse a request to oneself; it is not written into the body. The
// context is written as it stands, its digits having been checked in ServiceTradeContext::make.
std::vector<std::uint8_t> encode(
    const ServiceTradeContext& context, const ServiceTradeAction& action, const std::string& player)
{
    // The JSON object keeps its keys sorted, so the order in which the branches below add members
    // does not affect the bytes.
    Json body { { "rom", context.romSHA1 }, { "lineage", context.lineage } };
    const auto requireID = [](const std::string& id) { require(hex(id, 32), Case::invalidRequest); };
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Action::Request>) {
                require(identifier(value.to) && value.to != player && isSlot(value.wantSlot),
                    Case::invalidRequest);
                body.update(Json { { "action", "request" }, { "to", value.to }, { "mon", monHex(value.mon) },
                    { "want", value.wantSlot } });
            } else if constexpr (std::is_same_v<Value, Action::Accept>) {
                requireID(value.requestID);
                body.update(Json {
                    { "action", "accept" }, { "request", value.requestID }, { "mon", monHex(value.mon) } });
            } else if constexpr (std::is_same_v<Value, Action::Collected>) {
                requireID(value.tradeID);
                body.update(Json { { "action", "collected" }, { "trade", value.tradeID } });
            } else if constexpr (std::is_same_v<Value, Action::Decline>) {
                requireID(value.requestID);
                body.update(Json { { "action", "decline" }, { "request", value.requestID } });
            } else if constexpr (std::is_same_v<Value, Action::Cancel>) {
                requireID(value.requestID);
                body.update(Json { { "action", "cancel" }, { "request", value.requestID } });
            } else {
                // Poll is the one alternative left here. An alternative added to the variant
                // without its own branch would also be sent as a poll.
                body["action"] = "poll";
            }
        },
        action.value);
    std::string text;
    try {
        // Dumping throws on text that is not valid UTF-8; that becomes invalidRequest like the
        // other refusals.
        text = body.dump();
    } catch (const Json::exception&) {
        throw ServiceTradeError(Case::invalidRequest);
    }
    require(!text.empty() && text.size() <= maximumBytes, Case::invalidRequest);
    return { text.begin(), text.end() };
}

// Scans the raw bytes because a parsed object no longer shows repeated keys: {"a":1,"a":2} has two
// colons, and if it parses to one member the counts differ and it is refused. A nested object
// fails on its second "{", a list on "[", and true, null or 1e5 on a letter.
bool flatShape(std::span<const std::uint8_t> body, std::size_t keyCount)
{
    bool inText = false;
    bool escaped = false;
    std::size_t opens = 0;
    std::size_t closes = 0;
    std::size_t colons = 0;
    for (const std::uint8_t byte : body) {
        if (inText) {
            // An escaped character never ends the text, so \" stays inside it. In \\" the second
            // backslash uses up the escape and the quote does close the text.
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                inText = false;
            continue;
        }
        switch (byte) {
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case ',':
        // Lets negative integers through; whether the sign is well placed is left to the parser.
        case '-':
            break;
        case ':':
            ++colons;
            break;
        case '{':
            ++opens;
            break;
        case '}':
            ++closes;
            break;
        case '"':
            inText = true;
            break;
        default:
            if (byte < '0' || byte > '9')
                return false;
        }
    }
    return !inText && !escaped && opens == 1 && closes == 1 && colons == keyCount;
}

bool allowed(std::string_view state, const ServiceTradeAction& action)
{
    // These two states may answer every action, so they are left out of the sets below.
    if (state == "owed-elsewhere" || state == "legacy-debt")
        return true;
    // One set per alternative, in the order the variant declares them: request, accept, collected,
    // decline, cancel, poll. The lookup is by variant index, so reordering the variant means
    // reordering these rows. A commit may answer each action but collected, even a decline or
    // cancel.
    static const std::array<std::set<std::string_view>, 6> byAction { {
        { "requested", "commit", "away", "busy", "slow_down" },
        { "commit", "expired", "wrong-game", "away", "busy" },
        { "idle" },
        { "declined", "commit" },
        { "cancelled", "commit" },
        { "idle", "commit", "incoming", "waiting", "declined" },
    } };
    return byAction[action.value.index()].contains(state);
}

ServiceTradeReply decode(std::span<const std::uint8_t> body, const ServiceTradeContext& context,
    const ServiceTradeAction& action, const std::string& player, std::uint64_t revision)
{
    requireReply(!body.empty() && body.size() <= maximumBytes);
    const Json root = platform::parseJson(body);
    // `is_object` comes first so that `size` counts members, which flatShape compares with the
    // colons.
    requireReply(root.is_object() && flatShape(body, root.size()));
    // The service repeats the context; a reply for another ROM or lineage is refused.
    requireReply(text(root, "rom") == context.romSHA1 && text(root, "lineage") == context.lineage);
    const std::string& state = text(root, "state");
    std::set<std::string> expected { "state", "rom", "lineage" };
    // A state with members of its own widens the expected set: "waiting" needs four keys,
    // "incoming" seven, while a plain state keeps the basic three.
    if (const auto extra = stateMembers.find(state); extra != stateMembers.end())
        expected.insert(extra->second.begin(), extra->second.end());
    else
        requireReply(plainStates.contains(state));
    std::set<std::string> present;
    for (const auto& [key, value] : root.items())
        present.insert(key);
    // Equality refuses a missing member as well as an unknown extra one.
    requireReply(present == expected && allowed(state, action));

    // The revision comes from the caller, not from the body. The idle state is a placeholder that
    // one of the branches below replaces.
    Reply reply { context, player, revision, Reply::Plain::idle };
    if (state == "requested") {
        reply.state = Reply::Requested { hexID(root, "request") };
    } else if (state == "waiting") {
        reply.state = Reply::Waiting { hexID(root, "request") };
    } else if (state == "incoming") {
        const std::string& from = text(root, "from");
        requireReply(identifier(from) && from != player);
        reply.state = Reply::Incoming { from, mon(root, "mon"), want(root), hexID(root, "request") };
    } else if (state == "commit") {
        Reply::Commit commit { mon(root, "mon"), mon(root, "gave"), hexID(root, "trade"),
            hexID(root, "request") };
        // A commit that answers an accept must name the request that was accepted. For other
        // actions the id is only checked for its form.
        if (const auto* accepted = std::get_if<Action::Accept>(&action.value))
            requireReply(commit.requestID == accepted->requestID);
        reply.state = std::move(commit);
    } else {
        // The lookup cannot miss: a state without members of its own was already required to be in
        // this table.
        reply.state = plainStates.find(state)->second;
    }
    return reply;
}

} // namespace ServiceTradeCodec

} // namespace pryltrade
