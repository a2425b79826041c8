/*
 * Turns polls, command results and native decisions into JSON for the outside driver and reads
 * them back. Writers put down the fields that must be there, then add optional ones that hold a
 * value, so absence shows as a missing key. Readers go through `Fields` and build the whole value
 * before assigning it, so a read that throws leaves the target as it was. A poll nests a result
 * and a result nests a native decision, and nlohmann finds the matching pair of functions here for
 * each.
 */
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJsonReading.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpPoll.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpText.hpp"

#include <array>

namespace prylfeatures {
namespace {

using nlohmann::json;
using nuzlockejson::Fields;
using nuzlockejson::putIfPresent;
using PollStatus = NuzlockePumpPoll::Status;

// Serves both directions, so a status without a row would be written as an empty text that the
// reader then refuses.
constexpr std::array<std::pair<PollStatus, std::string_view>, 5> statusTexts { {
    { PollStatus::idle, "idle" },
    { PollStatus::pending, "pending" },
    { PollStatus::request, "request" },
    { PollStatus::result, "result" },
    { PollStatus::error, "error" },
} };

// Byte strings need their own writer because nlohmann would turn the vector into an array of
// numbers. The test is for presence, not size: a present vector with no bytes still gets its key.
void putPumpBytes(json& out, const char* key, const std::optional<std::vector<std::uint8_t>>& bytes)
{
    if (bytes)
        out[key] = prylcore::base64Encoded(*bytes);
}

std::optional<std::vector<std::uint8_t>> optionalPumpBytes(const Fields& fields, const char* key)
{
    return fields.optional(key) ? std::optional(fields.base64(key)) : std::nullopt;
}

// `textCase` takes a plain function pointer, so the table lookup is wrapped here. The match is
// exact: "Idle" gives nullopt.
std::optional<NuzlockePumpPoll::Status> nuzlockePumpPollStatus(std::string_view rawValue)
{
    return nuzlockepump::caseOf(statusTexts, rawValue);
}

} // namespace

std::string_view rawValue(NuzlockePumpPoll::Status status)
{
    return nuzlockepump::textOf(statusTexts, status);
}

void to_json(json& out, const NuzlockePumpNativeDecision& decision)
{
    // This assignment replaces whatever `out` held, so it has to come before the optional key is
    // added.
    out = { { "requestSave", decision.requestSave }, { "runEnded", decision.runEnded } };
    putIfPresent(out, "captureAllowed", decision.captureAllowed);
}

void from_json(const json& in, NuzlockePumpNativeDecision& decision)
{
    const Fields fields(in);
    // The values are positional and follow the declared field order; the last two are both flags,
    // so swapping them would still compile.
    decision
        = { fields.optionalGet<bool>("captureAllowed"), fields.flag("requestSave"), fields.flag("runEnded") };
}

void to_json(json& out, const NuzlockePumpResult& result)
{
    // Without this, a result with no fields set would leave a fresh `out` null, and a poll reader
    // would take that null for no result at all.
    out = json::object();
    putIfPresent(out, "state", result.state);
    putIfPresent(out, "binding", result.binding);
    putPumpBytes(out, "seed", result.seed);
    putIfPresent(out, "saveRevision", result.saveRevision);
    putIfPresent(out, "serverSequence", result.serverSequence);
    putIfPresent(out, "reconciledSequence", result.reconciledSequence);
    putIfPresent(out, "terminal", result.terminal);
    putIfPresent(out, "pendingCleanup", result.pendingCleanup);
    putIfPresent(out, "acquisitionRequired", result.acquisitionRequired);
    putIfPresent(out, "recovery", result.recovery);
    putIfPresent(out, "nativeDecision", result.nativeDecision);
}

void from_json(const json& in, NuzlockePumpResult& result)
{
    const Fields fields(in);
    // Designated initialisers must keep the declaration order of the struct. Integers have their
    // own reader because nlohmann's plain `get` would quietly convert a fraction such as 1.5 to 1.
    result = {
        .state = fields.optionalGet<NuzlockeRunState>("state"),
        .binding = fields.optionalGet<NuzlockeBinding>("binding"),
        .seed = optionalPumpBytes(fields, "seed"),
        .saveRevision = fields.optionalInteger<std::int64_t>("saveRevision"),
        .serverSequence = fields.optionalInteger<std::int64_t>("serverSequence"),
        .reconciledSequence = fields.optionalInteger<std::int64_t>("reconciledSequence"),
        .terminal = fields.optionalGet<bool>("terminal"),
        .pendingCleanup = fields.optionalGet<bool>("pendingCleanup"),
        .acquisitionRequired = fields.optionalGet<bool>("acquisitionRequired"),
        .recovery = fields.optionalGet<NuzlockeRecoveryRecord>("recovery"),
        .nativeDecision = fields.optionalGet<NuzlockePumpNativeDecision>("nativeDecision"),
    };
}

void to_json(json& out, NuzlockePumpPoll::Status status)
{
    out = rawValue(status);
}

void from_json(const json& in, NuzlockePumpPoll::Status& status)
{
    // A value that is no string and a string outside the table both end in nlohmann's type_error.
    status = nuzlockepump::textCase(in, &nuzlockePumpPollStatus, "poll status");
}

void to_json(json& out, const NuzlockePumpPoll& poll)
{
    // The status passes through its own `to_json` and becomes text. An idle poll of generation 3
    // with no optional fields therefore has just three keys: the profile, 3 and "idle".
    out = { { "profile", poll.profile }, { "generation", poll.generation }, { "status", poll.status } };
    putIfPresent(out, "command", poll.command);
    putIfPresent(out, "request", poll.request);
    putPumpBytes(out, "body", poll.body);
    putIfPresent(out, "result", poll.result);
    putIfPresent(out, "error", poll.error);
}

void from_json(const json& in, NuzlockePumpPoll& poll)
{
    const Fields fields(in);
    // Profile, generation and status are required; the other five may be missing.
    poll = {
        .profile = fields.text("profile"),
        .generation = fields.integer<std::int64_t>("generation"),
        .command = fields.optionalGet<std::string>("command"),
        .status = fields.get<PollStatus>("status"),
        .request = fields.optionalGet<std::string>("request"),
        .body = optionalPumpBytes(fields, "body"),
        .result = fields.optionalGet<NuzlockePumpResult>("result"),
        .error = fields.optionalGet<NuzlockePumpFailure::Case>("error"),
    };
}

} // namespace prylfeatures
