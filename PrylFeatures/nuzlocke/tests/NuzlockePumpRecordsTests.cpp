/*
 * Checks which pump commands pass validation, which JSON texts the pump's records read and write,
 * and which pump failure each kind of error becomes. The validation tests start from a minimal
 * command that passes, alter it, and sort the outcome by whether the command's own rules or a
 * nested native record refused it. The JSON tests go from text to record and back without calling
 * validate(), so a text may decode here and still be no command the pump would accept. The last
 * test pairs failure names with their cases and wraps exceptions of several types to see how they
 * map.
 */
#include "PrylCore/NuzlockeNativeJson.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionError.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpPoll.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"

#include <filesystem>
#include <functional>

using namespace prylfeatures;
using namespace nuzlocketest;
using Command = NuzlockePumpCommand;
using Kind = NuzlockePumpCommand::Kind;
using PumpCase = NuzlockePumpFailure::Case;
using NativeKind = prylcore::NuzlockeNativeEvent::Kind;

namespace {

// Has 32 characters: the cases below take one away to get 31, or add one to get 33, and expect
// both to be refused.
const std::string commandID = identifier('1');
const std::string sampleDigest = std::string(64, 'd');

// Keeps apart the two sources of a refusal: invalidCommand comes from the command's own rules,
// invalidNative from a native record nested in it.
enum class Verdict { passes, invalidCommand, invalidNative };

// Turns the outcome of validate() into a value a table can hold. An exception of another type is
// not caught here, so it fails the running test instead of passing for a refusal.
Verdict verdictOf(const Command& command)
{
    try {
        command.validate();
        return Verdict::passes;
    } catch (const NuzlockePumpFailure& failure) {
        // The returned verdict drops the error case, so this is where a pump failure with a case
        // other than invalidCommand shows up.
        EXPECT_EQ(failure.errorCase(), PumpCase::invalidCommand);
        return Verdict::invalidCommand;
    } catch (const prylcore::NuzlockeNativeEventError&) {
        return Verdict::invalidNative;
    }
}

// Only the kind differs from nativeEvent(17); the other fields stay as that helper sets them,
// whichever kind is asked for.
prylcore::NuzlockeNativeEvent eventOf(NativeKind kind)
{
    prylcore::NuzlockeNativeEvent event = nativeEvent(17);
    event.kind = kind;
    return event;
}

// A command of `kind` that carries exactly what the kind needs.
Command wellFormed(Kind kind)
{
    // Fields not named here keep their defaults, so the optional ones start empty and each case
    // below adds just what its kind needs.
    Command command { .id = commandID, .kind = kind };
    // Kinds that need only an id and a kind, such as state, open and flush, fall through to
    // default. A new kind that needs more also lands there until it gets a case, and then fails
    // the test that walks every kind.
    switch (kind) {
    case Kind::reconcile:
    case Kind::verifyRecovery:
    case Kind::prepareColdOwner:
        command.revision = 0;
        break;
    case Kind::seed:
    case Kind::replayColdEncounters:
        command.rom = fireRed;
        break;
    case Kind::prepareAcquisitions:
        command.revision = 3;
        command.event = eventOf(NativeKind::wildStart);
        command.recovered = prylcoretests::sampleRecoveredSave();
        break;
    case Kind::projectRecovery:
        command.recovered = prylcoretests::sampleRecoveredSave();
        break;
    case Kind::sealRecovery:
        command.recovered = prylcoretests::sampleRecoveredSave();
        // One byte is the shortest request that passes, as an empty one is refused.
        command.sealedRequest = std::vector<std::uint8_t> { 1 };
        break;
    case Kind::attachDriver:
        command.romPath = "/roms/fire-red.gba";
        command.ownerToken = identifier('a');
        // Generations start at 1; the case with 0 is refused.
        command.ownerGeneration = 1;
        break;
    case Kind::processNative:
        command.revision = 3;
        // A caught event does not go with an authorization, so cases that need one must first swap
        // in a wild start.
        command.event = eventOf(NativeKind::caught);
        break;
    default:
        break;
    }
    return command;
}

// Builds a fresh command for every call and applies one change to it. Since the unchanged command
// passes, a refusal can only come from that change, and no case affects another.
Command changed(Kind kind, const std::function<void(Command&)>& change)
{
    Command command = wellFormed(kind);
    change(command);
    return command;
}

TEST(NuzlockePumpCommandTest, EveryKindPassesWithWhatItNeedsAndNothingElse)
{
    // Walks the enumerators by number, which needs them to run from 0 without gaps and
    // processNative to stay last; a kind placed after it would not be visited.
    for (int raw = 0; raw <= static_cast<int>(Kind::processNative); ++raw) {
        const auto kind = static_cast<Kind>(raw);
        EXPECT_EQ(verdictOf(wellFormed(kind)), Verdict::passes) << rawValue(kind);
    }
    // make() gives the same command as setting the fields by hand, and it validates as well:
    // leaving out the revision that reconcile needs throws at once.
    EXPECT_EQ(Command::make(commandID, Kind::reconcile, 0), wellFormed(Kind::reconcile));
    EXPECT_THROW(Command::make(commandID, Kind::reconcile), NuzlockePumpFailure);
}

TEST(NuzlockePumpCommandTest, FieldsOutsideTheirKindOrFormAreRefused)
{
    // The slash counts towards the limit, so 1 + 4,095 characters make exactly 4,096 bytes, the
    // longest path that passes. The next case appends one more character.
    const std::string longestPath = "/" + std::string(Command::maximumRomPathBytes - 1, 'r');
    const prylcore::NuzlockeNativeEvent wild = eventOf(NativeKind::wildStart);
    // Where a limit matters, rows sit on both sides of it, so a check that is off by one fails in
    // one of them. The path with a zero byte is built with an explicit length of 9, because a
    // string made from the bare literal would end at the zero and be the valid path "/roms/a".
    const struct {
        const char* name;
        Command command;
        Verdict verdict;
    } cases[] = {
        { "state with revision 0", changed(Kind::state, [](Command& c) { c.revision = 0; }),
            Verdict::invalidCommand },
        { "reconcile with revision -1", changed(Kind::reconcile, [](Command& c) { c.revision = -1; }),
            Verdict::invalidCommand },
        { "reconcile without revision", changed(Kind::reconcile, [](Command& c) { c.revision.reset(); }),
            Verdict::invalidCommand },
        { "id with an uppercase letter",
            changed(Kind::state, [](Command& c) { c.id = "A" + std::string(31, '0'); }),
            Verdict::invalidCommand },
        { "id of 31 characters", changed(Kind::state, [](Command& c) { c.id.pop_back(); }),
            Verdict::invalidCommand },
        { "id of 33 characters", changed(Kind::state, [](Command& c) { c.id += "0"; }),
            Verdict::invalidCommand },
        { "seed of a cartridge without runs",
            changed(Kind::seed, [](Command& c) { c.rom = std::string(40, '0'); }), Verdict::invalidCommand },
        { "seed of a replacement cartridge", changed(Kind::seed, [](Command& c) { c.rom = radicalRed; }),
            Verdict::passes },
        { "rom on a state command", changed(Kind::state, [](Command& c) { c.rom = fireRed; }),
            Verdict::invalidCommand },
        { "rom path of 4,096 bytes",
            changed(Kind::attachDriver, [&](Command& c) { c.romPath = longestPath; }), Verdict::passes },
        { "rom path of 4,097 bytes",
            changed(Kind::attachDriver, [&](Command& c) { c.romPath = longestPath + "r"; }),
            Verdict::invalidCommand },
        { "relative rom path", changed(Kind::attachDriver, [](Command& c) { c.romPath = "roms/a.gba"; }),
            Verdict::invalidCommand },
        { "rom path with a zero byte",
            changed(Kind::attachDriver, [](Command& c) { c.romPath = std::string("/roms/a\0b", 9); }),
            Verdict::invalidCommand },
        { "owner generation 0", changed(Kind::attachDriver, [](Command& c) { c.ownerGeneration = 0; }),
            Verdict::invalidCommand },
        { "owner token on an open command",
            changed(Kind::open, [](Command& c) { c.ownerToken = identifier('a'); }),
            Verdict::invalidCommand },
        { "empty sealed request",
            changed(Kind::sealRecovery, [](Command& c) { c.sealedRequest = std::vector<std::uint8_t> {}; }),
            Verdict::invalidCommand },
        { "sealed request of 180,224 bytes",
            changed(Kind::sealRecovery,
                [](Command& c) {
                    // Fills the request with zeros up to the limit. It passes, so validation looks
                    // at the length and not at what the bytes say.
                    c.sealedRequest = std::vector<std::uint8_t>(Command::maximumSealedRequestBytes);
                }),
            Verdict::passes },
        { "sealed request of 180,225 bytes",
            changed(Kind::sealRecovery,
                [](Command& c) {
                    c.sealedRequest = std::vector<std::uint8_t>(Command::maximumSealedRequestBytes + 1);
                }),
            Verdict::invalidCommand },
        { "receipt sampleDigest without operation",
            changed(Kind::reconcile, [&](Command& c) { c.receiptDigest = sampleDigest; }),
            Verdict::invalidCommand },
        { "both receipt fields",
            changed(Kind::reconcile,
                [&](Command& c) {
                    // The digest and the operation belong together: the digest alone is refused in
                    // the case before, and the pair passes.
                    c.receiptDigest = sampleDigest;
                    c.receiptOperation = identifier('2');
                }),
            Verdict::passes },
        { "receipt fields on a state command",
            changed(Kind::state,
                [&](Command& c) {
                    // The same pair that passes on reconcile, so what is refused here is its
                    // presence on a state command.
                    c.receiptDigest = sampleDigest;
                    c.receiptOperation = identifier('2');
                }),
            Verdict::invalidCommand },
        { "authorization with a caught event",
            changed(Kind::processNative, [](Command& c) { c.authorization = identifier('3'); }),
            Verdict::invalidCommand },
        { "authorization with a wild start",
            changed(Kind::processNative,
                [&](Command& c) {
                    // Replaces the caught event from wellFormed; with that one left in place the
                    // authorization would be refused, as in the case before.
                    c.event = wild;
                    c.authorization = identifier('3');
                }),
            Verdict::passes },
        { "checkpoint of the event",
            changed(Kind::processNative, [&](Command& c) { c.checkpoint = nativeCheckpoint(*c.event); }),
            Verdict::passes },
        { "checkpoint of another cartridge",
            changed(Kind::processNative,
                [&](Command& c) {
                    // The checkpoint is first made to match the event and then given another
                    // cartridge, so the cartridge is its only mismatch. The refusal comes from the
                    // native record's check, hence invalidNative and not invalidCommand.
                    c.checkpoint = nativeCheckpoint(*c.event);
                    c.checkpoint->rom = radicalRed;
                }),
            Verdict::invalidNative },
        { "checkpoint without an event",
            changed(Kind::state, [&](Command& c) { c.checkpoint = nativeCheckpoint(wild); }),
            Verdict::invalidCommand },
        { "malformed recovered save",
            changed(Kind::projectRecovery, [](Command& c) { c.recovered->image.pop_back(); }),
            Verdict::invalidNative },
        { "recovered save on a flush",
            changed(Kind::flush, [](Command& c) { c.recovered = prylcoretests::sampleRecoveredSave(); }),
            Verdict::invalidCommand },
        { "event on a state command", changed(Kind::state, [&](Command& c) { c.event = wild; }),
            Verdict::invalidCommand },
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdictOf(c.command), c.verdict) << c.name;
}

TEST(NuzlockePumpCommandTest, CommandsAreEqualOnlyWhenEveryFieldIs)
{
    const Command sealing = wellFormed(Kind::sealRecovery);
    // A copy with its own bytes, so flipping a bit in it leaves the first command alone. The byte
    // goes from 1 to 0 while the length stays 1, which means equality has to compare contents and
    // not just sizes.
    Command other = sealing;
    EXPECT_EQ(sealing, other);
    (*other.sealedRequest)[0] ^= 1;
    EXPECT_NE(sealing, other);
}

// Decodes `text` as a Record and encodes it again.
template <typename Record> std::string roundTrip(const std::string& text)
{
    // nlohmann::json keeps object keys sorted and dump() writes no spaces. A text therefore comes
    // back unchanged only if its keys are in alphabetical order and it has no spaces, which is how
    // the expected texts below are written.
    return nlohmann::json(nlohmann::json::parse(text).get<Record>()).dump();
}

// Tells only whether the text can be read; validate() is not called. The two caught types are the
// JSON reader's own and that of the nested native records, and anything else escapes and fails the
// test.
template <typename Record> bool decodes(const std::string& text)
{
    try {
        (void)nlohmann::json::parse(text).get<Record>();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    } catch (const prylcore::NuzlockeNativeEventError&) {
        return false;
    }
}

// Carries its own quotation marks, so it goes into a text as a complete JSON value.
const std::string id = "\"" + identifier('1') + "\"";
// A key with its value but without commas, which the texts around it must supply. It sorts after
// "generation" and before "request", "result" and "status".
const std::string owner = "\"profile\":\"" + profile + "\"";

TEST(NuzlockePumpJsonTest, RecordsHaveExactlyTheirKeysAndKeepThemOnTheWayBack)
{
    NuzlockePumpPoll idle { .profile = profile, .generation = 3 };
    // The optional fields of an idle poll are empty and leave no key behind, not even one with
    // null.
    EXPECT_EQ(nlohmann::json(idle).dump(), "{\"generation\":3," + owner + ",\"status\":\"idle\"}");
    EXPECT_EQ(nlohmann::json(NuzlockePumpResult {}).dump(), "{}");
    // runEnded is written even when false, while captureAllowed is left out because it was not
    // set; a reader can thus tell "not allowed" from "not said".
    EXPECT_EQ(nlohmann::json(NuzlockePumpNativeDecision { .requestSave = true }).dump(),
        "{\"requestSave\":true,\"runEnded\":false}");

    // The revision is the largest signed 64-bit number and the owner generation the largest
    // unsigned one, so a detour through a double would change both. "AQID" is Base64 for the bytes
    // 1, 2, 3. The seal_recovery text has no recovered save, which wellFormed gives that kind, yet
    // it reads: decoding does not ask for a kind's fields.
    const std::string canonical[] = {
        "{\"id\":" + id + ",\"kind\":\"state\"}",
        "{\"id\":" + id + ",\"kind\":\"reconcile\",\"receiptDigest\":\"" + sampleDigest
            + "\",\"receiptOperation\":\"" + identifier('2') + "\",\"revision\":9223372036854775807}",
        "{\"id\":" + id
            + ",\"kind\":\"attach_driver\",\"ownerGeneration\":18446744073709551615,\"ownerToken\":\""
            + identifier('a') + "\",\"romPath\":\"/roms/a.gba\"}",
        "{\"id\":" + id + ",\"kind\":\"seal_recovery\",\"sealedRequest\":\"AQID\"}",
    };
    for (const std::string& text : canonical)
        EXPECT_EQ(roundTrip<Command>(text), text);
    // A null optional reads as absent and is not written back.
    EXPECT_EQ(roundTrip<Command>("{\"id\":" + id + ",\"kind\":\"replay_cold_encounters\",\"rom\":null}"),
        "{\"id\":" + id + ",\"kind\":\"replay_cold_encounters\"}");
    // Unknown keys are ignored on reading and so are gone from the text written afterwards.
    EXPECT_EQ(roundTrip<Command>("{\"id\":" + id + ",\"kind\":\"state\",\"extra\":1}"),
        "{\"id\":" + id + ",\"kind\":\"state\"}");

    // Here captureAllowed is false and must stay in the text, as against the decision above where
    // it was never set. The body is Base64 for "{}", the seed for the bytes 0 and 1, and the
    // server sequence may be negative.
    const std::string polls[] = {
        "{\"body\":\"e30=\",\"command\":" + id + ",\"generation\":1," + owner + ",\"request\":\""
            + identifier('5') + "\",\"status\":\"request\"}",
        "{\"command\":" + id + ",\"error\":\"credentialRejected\",\"generation\":1," + owner
            + ",\"status\":\"error\"}",
        "{\"command\":" + id + ",\"generation\":2," + owner
            + ",\"result\":{\"nativeDecision\":{\"captureAllowed\":false,\"requestSave\":false,\"runEnded\":"
              "true},"
              "\"pendingCleanup\":true,\"seed\":\"AAE=\",\"serverSequence\":-4},\"status\":\"result\"}",
    };
    for (const std::string& text : polls)
        EXPECT_EQ(roundTrip<NuzlockePumpPoll>(text), text);
    EXPECT_EQ(roundTrip<NuzlockePumpResult>("{}"), "{}");
    EXPECT_EQ(roundTrip<NuzlockePumpNativeDecision>("{\"requestSave\":false,\"runEnded\":false}"),
        "{\"requestSave\":false,\"runEnded\":false}");
}

TEST(NuzlockePumpJsonTest, MalformedRecordsDoNotDecode)
{
    // Each text fails while being read, before any command rule applies. Kind names must match
    // exactly, so the camel-case form of replay_cold_encounters is refused. 9223372036854775808 is
    // one past the signed range and a plain conversion would wrap it to a negative revision;
    // 18446744073709551616 no longer fits 64 bits and nlohmann reads it as a floating-point
    // number. "AQI" lacks the padding that Base64 needs for two bytes.
    const std::string refusedCommands[] = {
        "{\"kind\":\"state\"}",
        "{\"id\":null,\"kind\":\"state\"}",
        "{\"id\":" + id + "}",
        "{\"id\":" + id + ",\"kind\":\"State\"}",
        "{\"id\":" + id + ",\"kind\":\"replayColdEncounters\"}",
        "{\"id\":" + id + ",\"kind\":\"reconcile\",\"revision\":1.5}",
        "{\"id\":" + id + ",\"kind\":\"reconcile\",\"revision\":9223372036854775808}",
        "{\"id\":" + id + ",\"kind\":\"reconcile\",\"revision\":\"1\"}",
        "{\"id\":" + id + ",\"kind\":\"attach_driver\",\"ownerGeneration\":-1}",
        "{\"id\":" + id + ",\"kind\":\"attach_driver\",\"ownerGeneration\":18446744073709551616}",
        "{\"id\":" + id + ",\"kind\":\"seal_recovery\",\"sealedRequest\":\"AQI\"}",
        "{\"id\":" + id + ",\"kind\":\"process_native\",\"event\":{}}",
        "{\"id\":1,\"kind\":\"state\"}",
        "[]",
    };
    for (const std::string& text : refusedCommands)
        EXPECT_FALSE(decodes<Command>(text)) << text;

    // 1.0 is refused although it is whole, because JSON numbers with a fraction part are read as
    // floating point. "e30" is the body accepted above without its padding, and 1 does not count
    // as a boolean for "terminal".
    const std::string refusedPolls[] = {
        "{\"generation\":1," + owner + ",\"status\":\"waiting\"}",
        "{\"generation\":1," + owner + "}",
        "{\"generation\":1," + owner + ",\"status\":\"error\",\"error\":\"timeout\"}",
        "{\"generation\":1.0," + owner + ",\"status\":\"idle\"}",
        "{\"generation\":1," + owner + ",\"status\":\"request\",\"body\":\"e30\"}",
        "{\"generation\":1," + owner + ",\"status\":\"result\",\"result\":{\"terminal\":1}}",
    };
    for (const std::string& text : refusedPolls)
        EXPECT_FALSE(decodes<NuzlockePumpPoll>(text)) << text;

    // requestSave has no default: leaving it out fails the read. In the next line a null runEnded
    // fails too, unlike the null rom of a command, since only optional fields accept null.
    EXPECT_FALSE(decodes<NuzlockePumpNativeDecision>("{\"runEnded\":false}"));
    EXPECT_FALSE(decodes<NuzlockePumpNativeDecision>("{\"requestSave\":true,\"runEnded\":null}"));
    const auto withoutCapture = nlohmann::json::parse("{\"requestSave\":true,\"runEnded\":false}")
                                    .get<NuzlockePumpNativeDecision>();
    // A missing captureAllowed must stay empty and not turn into false, which would read as a
    // refusal.
    EXPECT_FALSE(withoutCapture.captureAllowed.has_value());
}

TEST(NuzlockePumpJsonTest, NativeRecordsTravelInTheirOwnForms)
{
    Command command = wellFormed(Kind::processNative);
    command.event = eventOf(NativeKind::wildStart);
    // Made from the command's event, so it has to come after the event is replaced; otherwise it
    // would describe the caught event.
    command.checkpoint = nativeCheckpoint(*command.event);
    command.authorization = identifier('3');
    const nlohmann::json encoded = command;
    // The command must embed the same JSON the native records produce by themselves, so there is
    // one form of each record wherever it travels.
    EXPECT_EQ(encoded.at("event"), nlohmann::json(*command.event));
    EXPECT_EQ(encoded.at("checkpoint"), nlohmann::json(*command.checkpoint));
    EXPECT_TRUE(encoded.at("event").at("pokemon").is_array());
    EXPECT_TRUE(encoded.at("checkpoint").at("data").is_string());
    EXPECT_EQ(encoded.get<Command>(), command);
}

TEST(NuzlockePumpFailureTest, TextsAreTheCaseNamesAndErrorsMapByMeaning)
{
    // Turns each case into its name and back. It needs the cases to be numbered from 0 without
    // gaps, with runEnded last.
    for (int raw = 0; raw <= static_cast<int>(PumpCase::runEnded); ++raw) {
        const auto failure = static_cast<PumpCase>(raw);
        EXPECT_EQ(nuzlockePumpFailure(rawValue(failure)), failure);
    }
    // The loop would accept any names that can be read back, so this pins one actual spelling.
    EXPECT_EQ(rawValue(PumpCase::credentialRejected), "credentialRejected");
    // Names are matched by exact letters; an unknown one gives an empty result and does not throw.
    EXPECT_FALSE(nuzlockePumpFailure("CANCELLED"));

    // A pump failure keeps its own case, and session and rule errors are sorted by what their case
    // means. The recovery conflict, the malformed native record and the file system error all end
    // as connectionFailed; storageFailed is reached here through corrupt metadata and a full
    // journal, not through the file system error.
    const struct {
        const char* name;
        // Holds exceptions of unrelated types in one column, with their real type intact for the
        // mapping to find.
        std::exception_ptr error;
        PumpCase failure;
    } cases[] = {
        { "pump failure", std::make_exception_ptr(NuzlockePumpFailure(PumpCase::wrongRequest)),
            PumpCase::wrongRequest },
        { "cancellation", std::make_exception_ptr(platform::CancellationError()), PumpCase::cancelled },
        { "session busy",
            std::make_exception_ptr(NuzlockeSessionError(NuzlockeSessionError::Case::operationInProgress)),
            PumpCase::busy },
        { "session not connected",
            std::make_exception_ptr(NuzlockeSessionError(NuzlockeSessionError::Case::notConnected)),
            PumpCase::recoveryRequired },
        { "session reply",
            std::make_exception_ptr(NuzlockeSessionError(NuzlockeSessionError::Case::invalidResponse)),
            PumpCase::invalidResponse },
        { "session metadata",
            std::make_exception_ptr(NuzlockeSessionError(NuzlockeSessionError::Case::corruptMetadata)),
            PumpCase::storageFailed },
        { "journal full", std::make_exception_ptr(NuzlockeError(NuzlockeError::Case::journalFull)),
            PumpCase::storageFailed },
        { "run ended", std::make_exception_ptr(NuzlockeError(NuzlockeError::Case::runEnded)),
            PumpCase::runEnded },
        { "invalid event", std::make_exception_ptr(NuzlockeError(NuzlockeError::Case::invalidEvent)),
            PumpCase::recoveryRequired },
        { "recovery conflict",
            std::make_exception_ptr(NuzlockeRecoveryError(NuzlockeRecoveryError::Case::conflict)),
            PumpCase::connectionFailed },
        { "native record",
            std::make_exception_ptr(
                prylcore::NuzlockeNativeEventError(prylcore::NuzlockeNativeEventError::Case::invalid)),
            PumpCase::connectionFailed },
        { "file system",
            std::make_exception_ptr(
                std::filesystem::filesystem_error("read", std::make_error_code(std::errc::io_error))),
            PumpCase::connectionFailed },
    };
    for (const auto& c : cases)
        EXPECT_EQ(nuzlockePumpFailureOf(c.error), c.failure) << c.name;
}

} // namespace
