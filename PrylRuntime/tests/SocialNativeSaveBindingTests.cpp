/*
 * Tests a save binding from three sides: what it can be built from, which completed save it takes
 * as the next one, and which delivery request text it accepts for that save. The fixtures share
 * one target save with counter 40: binding() ties a profile, an exchange and a session generation
 * to it, and continuation() makes the proof that follows it, with counter 41. Refusal cases mostly
 * start from accepted values and alter one thing, so that the alteration is what lineageError
 * answers.
 */
#include "SaveFixtures.hpp"

#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylRuntime/session/SocialNativeSaveBinding.hpp"

#include "Platform/CanonicalJson.hpp"
#include "PrylCore/Base64.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace {

using namespace prylruntime;
using savefixtures::Bytes;

constexpr std::uint32_t bindingTrainerID = 0x1234ABCD;
constexpr std::uint32_t targetCounter = 40;
// The binding and its proofs must carry the same generation; the tests raise a proof's to 4 to
// have it refused.
constexpr std::uint64_t bindingGeneration = 3;
const std::string bindingProfile = "profile-1_A";
const std::string bindingExchange = "0123456789abcdef0123456789abcdef";
// Index 2 lies in the name and index 8 is the gender; the tests below change these two bytes.
const Bytes trainerName { 0xBB, 0xCC, 0xDD, 0xFF, 0, 0, 0, 0, 0x01 }; // name, then gender

// A FireRed save of the bound trainer, whose name and gender `name` may change.
Bytes trainerSave(std::uint32_t counter, int slot, const Bytes& name = trainerName,
    std::uint32_t trainerID = bindingTrainerID)
{
    // The name goes to the start of section 0 of the slot that holds the save, beside the trainer
    // ID.
    return savefixtures::gameSave(savefixtures::fireRed, counter, trainerID, slot,
        [&](testsupport::Gen3SaveImage& image) { image.setPayload(slot, 0, 0, name); });
}

// Built once and handed out by reference, so the binding, its digest and the proofs all rest on
// the same bytes.
const Bytes& targetBytes()
{
    static const Bytes bytes = trainerSave(targetCounter, 0);
    return bytes;
}

ValidatedSaveImage validated(const Bytes& bytes)
{
    return savefixtures::fireRed.validate(bytes);
}

SocialNativeSaveBinding binding()
{
    return SocialNativeSaveBinding(bindingProfile, bindingExchange, savefixtures::fireRed.romSHA1(),
        bindingGeneration, targetBytes(), validated(targetBytes()).digest);
}

// The default is counter 41 in slot 1, following the target's 40 in slot 0. The previous digest
// and lineage come from the target even when `bytes` belongs to another trainer, so such a case is
// refused for the save itself and not for a broken link.
CompletedGameSave continuation(const Bytes& bytes = trainerSave(targetCounter + 1, 1))
{
    const auto target = validated(targetBytes());
    return CompletedGameSave { validated(bytes), bindingGeneration, 900, target.digest, target.lineage };
}

// Gives nullopt when nothing is thrown, so comparing the result with an expected error then fails.
// An exception of another type is not caught here and fails the test by escaping from it.
template <typename Error> std::optional<Error> errorFrom(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

const SaveError lineageError(SaveError::Case::unexpectedLineage);

TEST(SocialNativeSaveBinding, RefusesMalformedIdentitiesAndAnotherSave)
{
    const std::string digest = validated(targetBytes()).digest;
    const struct {
        const char* name;
        std::string profile;
        std::string exchange;
        std::string rom;
        std::uint64_t generation;
        std::string digest;
    } refusals[] = {
        { "profile of 65 characters", std::string(65, 'a'), bindingExchange, savefixtures::fireRed.romSHA1(),
            3, digest },
        { "profile with a space", "two words", bindingExchange, savefixtures::fireRed.romSHA1(), 3, digest },
        { "profile with a dot", "a.b", bindingExchange, savefixtures::fireRed.romSHA1(), 3, digest },
        { "empty profile", "", bindingExchange, savefixtures::fireRed.romSHA1(), 3, digest },
        { "uppercase exchange", bindingProfile, "0123456789ABCDEF0123456789ABCDEF",
            savefixtures::fireRed.romSHA1(), 3, digest },
        { "uppercase digest", bindingProfile, bindingExchange, savefixtures::fireRed.romSHA1(), 3,
            "A" + digest.substr(1) },
        { "generation 0", bindingProfile, bindingExchange, savefixtures::fireRed.romSHA1(), 0, digest },
        { "unsupported cartridge", bindingProfile, bindingExchange, savefixtures::romA, 3, digest },
        { "another save's digest", bindingProfile, bindingExchange, savefixtures::fireRed.romSHA1(), 3,
            std::string(64, 'e') },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Constructing the temporary is the whole check: the constructor has to refuse, before
        // there is a binding to use.
        EXPECT_EQ(errorFrom<SaveError>([&] {
            SocialNativeSaveBinding(refusal.profile, refusal.exchange, refusal.rom, refusal.generation,
                targetBytes(), refusal.digest);
        }),
            lineageError);
    }
    // 62 letters and the two punctuation marks make 64 characters, the longest profile accepted;
    // the table refuses 65.
    const std::string longest = std::string(62, 'Z') + "-_";
    EXPECT_EQ(SocialNativeSaveBinding(
                  longest, bindingExchange, savefixtures::fireRed.romSHA1(), 3, targetBytes(), digest)
                  .profile(),
        longest);
    // As long as a real save, so its content and not its size makes it invalid.
    EXPECT_NE(errorFrom<SaveError>([&] {
        SocialNativeSaveBinding(bindingProfile, bindingExchange, savefixtures::fireRed.romSHA1(), 3,
            Bytes(targetBytes().size(), 0xFF), digest);
    }),
        lineageError)
        << "a save that does not validate keeps its own error";
}

TEST(SocialNativeSaveBinding, AcceptsOnlyTheNextSaveOfTheSameTrainerInTheSameSession)
{
    const auto bound = binding();
    EXPECT_NO_THROW(bound.validate(continuation()));

    Bytes otherName = trainerName;
    otherName[2] = 0xEE;
    Bytes otherGender = trainerName;
    otherGender[8] = 0x00;
    // A change either edits one field of a valid proof or replaces the proof with one made from
    // another save. Counters 40 and 42 are both refused, which leaves 41 as the only step accepted
    // around the target.
    const std::pair<const char*, std::function<void(CompletedGameSave&)>> changes[] = {
        { "another session", [](CompletedGameSave& save) { save.sessionGeneration += 1; } },
        { "no frame", [](CompletedGameSave& save) { save.frameSequence = 0; } },
        { "save counter plus two",
            [](CompletedGameSave& save) { save = continuation(trainerSave(targetCounter + 2, 1)); } },
        { "the same counter",
            [](CompletedGameSave& save) { save = continuation(trainerSave(targetCounter, 1)); } },
        { "no previous digest", [](CompletedGameSave& save) { save.previousDigest.reset(); } },
        { "another previous digest",
            [](CompletedGameSave& save) { save.previousDigest = std::string(64, 'a'); } },
        { "no previous lineage", [](CompletedGameSave& save) { save.previousLineage.reset(); } },
        { "another trainer ID",
            [](CompletedGameSave& save) {
                save = continuation(trainerSave(targetCounter + 1, 1, trainerName, bindingTrainerID + 1));
            } },
        { "another name",
            [&](CompletedGameSave& save) {
                save = continuation(trainerSave(targetCounter + 1, 1, otherName));
            } },
        { "another gender",
            [&](CompletedGameSave& save) {
                save = continuation(trainerSave(targetCounter + 1, 1, otherGender));
            } },
        { "another cartridge", [](CompletedGameSave& save) { save.image.romSHA1 = savefixtures::romB; } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // A fresh proof for each round, so that no change carries over into the next case.
        auto completed = continuation();
        change(completed);
        EXPECT_EQ(errorFrom<SaveError>([&] { bound.validate(completed); }), lineageError);
    }
}

nlohmann::json deliveryObject(const CompletedGameSave& proof)
{
    // The order written here does not matter, as nlohmann's default object keeps its keys sorted.
    return nlohmann::json { { "v", 1 }, { "profile", bindingProfile }, { "nonce", std::string(32, 'f') },
        { "action", "deliver" }, { "exchange", bindingExchange },
        { "candidate", prylcore::base64Encoded(proof.image.bytes) } };
}

TEST(SocialNativeSaveBinding, AcceptsOnlyTheCanonicalDeliveryRequestCarryingTheProof)
{
    const auto bound = binding();
    const auto proof = continuation();
    const auto object = deliveryObject(proof);
    const std::string request = platform::canonicalJson(object);
    EXPECT_NO_THROW(bound.validateDeliveryRequest(request, proof));

    // Alters a copy and writes it in canonical form again, so the value is at fault and not the
    // formatting.
    auto withValue = [&](const char* key, nlohmann::json value) {
        auto changed = object;
        changed[key] = std::move(value);
        return platform::canonicalJson(changed);
    };
    auto extraKey = object;
    extraKey["extra"] = 1;
    auto missingKey = object;
    missingKey.erase("nonce");
    // Still the same JSON value; only the text differs from the canonical form.
    std::string spaced = request;
    spaced.insert(spaced.find(':') + 1, " ");
    // The same members with "action", the first key, moved to the end.
    const std::string action = "\"action\":\"deliver\"";
    std::string unsorted = request;
    // The extra character is the comma after the member: {"action":"deliver","candidate":...}
    // becomes {"candidate":...,"action":"deliver"}, which is still valid JSON.
    unsorted.erase(unsorted.find(action), action.size() + 1);
    unsorted.insert(unsorted.size() - 1, "," + action);
    std::string candidate = prylcore::base64Encoded(proof.image.bytes);
    std::string wrapped = candidate;
    wrapped.insert(76, "\n");
    // One byte is dropped so that the encoding ends in padding, which is then cut off from the
    // first '='. Without any '=' erase() would throw, so the shortened length must not be a
    // multiple of three.
    std::string unpadded
        = prylcore::base64Encoded(Bytes(proof.image.bytes.begin(), proof.image.bytes.end() - 1));
    unpadded.erase(unpadded.find('='));
    // The value true matters because nlohmann's get<int>() turns it into 1. The long run of spaces
    // is no JSON, yet lineageError is expected and not a parse error, so the length has to be
    // checked before parsing.
    const std::pair<const char*, std::string> refusals[] = {
        { "an extra key", platform::canonicalJson(extraKey) },
        { "a key missing", platform::canonicalJson(missingKey) },
        { "spaces after a colon", spaced },
        { "keys not in order", unsorted },
        { "v as a string", withValue("v", "1") },
        { "v as true", withValue("v", true) },
        { "v as 2", withValue("v", 2) },
        { "another profile", withValue("profile", "someone-else") },
        { "another exchange", withValue("exchange", std::string(32, 'a')) },
        { "another action", withValue("action", "collect") },
        { "uppercase nonce", withValue("nonce", std::string(32, 'F')) },
        { "short nonce", withValue("nonce", std::string(31, 'f')) },
        { "candidate with line breaks", withValue("candidate", wrapped) },
        { "candidate without padding", withValue("candidate", unpadded) },
        { "another candidate", withValue("candidate", prylcore::base64Encoded(targetBytes())) },
        { "a JSON array", "[1]" },
        { "180,225 bytes", std::string(180'225, ' ') },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.first);
        EXPECT_EQ(errorFrom<SaveError>([&] { bound.validateDeliveryRequest(refusal.second, proof); }),
            lineageError);
    }
    EXPECT_TRUE(errorFrom<nlohmann::json::parse_error>([&] {
        bound.validateDeliveryRequest("{\"v\":", proof);
    })) << "a parse error is passed on";
    // The request has no generation in it, so its text still matches and only the proof can cause
    // the refusal.
    auto stale = proof;
    stale.sessionGeneration += 1;
    EXPECT_EQ(errorFrom<SaveError>([&] { bound.validateDeliveryRequest(request, stale); }), lineageError)
        << "the proof itself is checked first";
}

} // namespace
