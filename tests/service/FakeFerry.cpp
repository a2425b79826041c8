/*
 * Plays the service that moves a character from one region's game to another, with its state in
 * memory. handle checks the envelope and dispatch the owner, then one method per action does the
 * work. A trip runs from quote to begin, which opens a journey, and ends with arrive or cancel; a
 * first visit also needs stage before it arrives, while a return goes into the save already held
 * there. Saves are looked up through the callbacks sourceImage_ and saveHead_. Actions that change
 * a journey keep the request's text, so that a repeat of the same bytes gets an answer and changes
 * nothing.
 */
#include "tests/service/FakeFerry.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "Platform/JsonInteger.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include "Platform/JsonReading.hpp"
#include "tests/service/FakeFerrySaves.hpp"
#include "tests/service/FakeRandom.hpp"
#include "tests/service/FakeRefusal.hpp"
#include "tests/service/FakeSaveCustody.hpp"

#include <algorithm>

namespace fakeservice {
// Named, not anonymous: unity builds share one translation unit among the fake's files.
namespace ferry {

using Json = nlohmann::json;

// The reader for members that must be strings: a missing member or another type ends the request
// with status 400. Callers therefore need no check of their own.
std::string text(const Json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        refuseRequest(400, "bad_request");
    return found->get<std::string>();
}

// Accepts lowercase digits alone, so "AB" fails where "ab" passes. Identifiers are compared as
// text, and one spelling per value keeps that exact.
bool isHex(const std::string& text, std::size_t digits)
{
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// For identifiers of 32 digits, the form in which operations, transfers and nonces are given.
std::string hexField(const Json& body, const char* key)
{
    std::string value = text(body, key);
    if (!isHex(value, 32))
        refuseRequest(400, "bad_request");
    return value;
}

// Hashes the canonical text, so two values that are equal have the same digest however they were
// built.
std::string digestOf(const Json& value)
{
    return platform::sha256Hex(platform::canonicalJson(value));
}

// The save image the body carries under "image": 131,072 bytes in base64.
std::vector<std::uint8_t> saveImage(const Json& body)
{
    // The size is exact: text that is not base64 and an image one byte short are refused alike.
    // Later steps that decode a stored request again pass through the same check.
    auto image = prylcore::base64Decoded(text(body, "image"));
    if (!image || image->size() != 131072)
        refuseRequest(400, "bad_request");
    return std::move(*image);
}

QByteArray byteArray(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A save receipt of the service for the traveller's save in the destination.
Json receipt(const Json& scope, const std::string& purpose, const std::string& digest,
    std::int64_t baseRevision, const Json& baseDigest, std::uint32_t counter)
{
    // The new revision is one above its base. An enrollment on base 0 is revision 1, and an
    // arrival on base 7 is revision 8.
    return Json { { "scope", scope }, { "transaction", randomHex(16) }, { "purpose", purpose },
        { "trade", nullptr }, { "digest", digest }, { "base_revision", baseRevision },
        { "revision", baseRevision + 1 }, { "counter", counter }, { "base_digest", baseDigest } };
}

// An image answer: the journey's transfer, the image's SHA-256 and the image in base64.
Json imageResult(const std::string& transfer, const std::vector<std::uint8_t>& image)
{
    return Json { { "transfer", transfer }, { "digest", platform::sha256Hex(image) },
        { "image", prylcore::base64Encoded(image) } };
}

// How saves of the cartridge `rom` keep what the ferry carries; none for a cartridge no profile describes.
std::optional<FerrySaveLayout> layoutOf(const std::string& rom)
{
    // Both lookups must know the cartridge: the layout needs the lengths of the save's payloads
    // and the place of the party count.
    const prylruntime::GameSaveProfile* save = prylruntime::GameSaveProfile::matching(rom);
    const auto partyCount = prylruntime::FireRedSavedParty::countOffset(rom);
    if (!save || !partyCount)
        return std::nullopt;
    return FerrySaveLayout { save->payloadLengths(), *partyCount };
}

// Names two operations: the cancelling request's own, and the begin operation it ended.
Json cancellation(const std::string& operation, const std::string& target, const std::string& transfer)
{
    return Json { { "kind", "cancel" }, { "state", "cancelled" }, { "operation", operation },
        { "target_operation", target }, { "transfer", transfer } };
}

} // namespace ferry

FakeFerry::Answer FakeFerry::handle(const std::string& body, const FakeServiceState::Session* caller)
{
    Answer answer;
    try {
        // Refusals leave by exception, from any depth, and become an error body with their status
        // in the handler below. The lack of a caller is checked before the body is looked at.
        if (!caller)
            refuseRequest(401, "unauthorized");
        const Json root = platform::parseJson(body);
        // parseJson does not throw on bad text but gives a value that is no object. The body must
        // also be in canonical form, and a missing "schema" reads as null, which is not 1.
        if (!root.is_object() || platform::canonicalJson(root) != body
            || platform::jsonInteger<int>(root.value("schema", Json())) != 1)
            refuseRequest(400, "bad_request");
        const Json result = dispatch(root, body, caller->account);
        // dispatch has by now required the four echoed members to be present, which indexing a
        // const object relies on. The echo lets a client match the answer to its request.
        answer.body = platform::canonicalJson(
            Json { { "schema", 1 }, { "nonce", root["nonce"] }, { "account", root["account"] },
                { "profile", root["profile"] }, { "action", root["action"] }, { "result", result } });
        // The action has already taken effect when its answer is marked as dropped, so a client
        // that repeats the request meets the changed state. Refused requests do not use up a drop.
        if (drops_ > 0) {
            --drops_;
            answer.dropped = true;
        }
    } catch (const FakeRefusal& refusal) {
        answer.status = refusal.status;
        answer.body = platform::canonicalJson(Json { { "error", refusal.code } });
    } catch (const nlohmann::json::exception&) {
        answer.status = 400;
        answer.body = R"({"error":"bad_request"})";
    }
    return answer;
}

FakeFerry::Json FakeFerry::dispatch(const Json& body, const std::string& text, const std::string& account)
{
    // The parameter text hides the function of that name, hence the qualified calls. The account
    // in the body must be the session's own.
    if (ferry::text(body, "account") != account)
        refuseRequest(403, "forbidden");
    ferry::hexField(body, "nonce");
    const std::string profile = ferry::text(body, "profile");
    const auto character = state_.characters.find(profile);
    // A character of another account is answered like one that does not exist.
    if (character == state_.characters.end() || character->second.owner != account)
        refuseRequest(404, "profile_not_found");
    const std::string action = ferry::text(body, "action");
    // Each entry refuses one request of its action and is then removed; an action listed twice is
    // refused twice. This happens before the action runs, so its state is untouched and a retry
    // can succeed.
    if (const auto refused = std::ranges::find(refusedOnce_, action); refused != refusedOnce_.end()) {
        refusedOnce_.erase(refused);
        refuseRequest(503, "service_unavailable");
    }
    if (action == "register_identity")
        return registerIdentity(character->second, body);
    if (action == "register_pc")
        return registerPC(character->second, body);
    if (action == "quote")
        return quote(character->second, body);
    if (action == "begin")
        return begin(character->second, body, text);
    if (action == "status")
        return status(profile, body);
    if (action == "cancel")
        return cancel(profile, body, text);
    if (action == "context")
        return context(profile, body);
    if (action == "stage")
        return stage(profile, body, text);
    if (action == "arrive")
        return arrive(character->second, body, text);
    if (action == "initialization")
        return initialization(profile, body);
    if (action == "first_candidate")
        return firstCandidate(profile, body);
    if (action == "download")
        return download(profile, body);
    refuseRequest(400, "unsupported_action");
}

// The checks shared by both registrations. The result refers into body and must be copied if it is
// to outlive the request.
const nlohmann::json& FakeFerry::registrable(const FakeServiceState::Character& character, const Json& body)
{
    const auto source = prylferry::ferryRegion(character.region);
    if (!source)
        refuseRequest(409, "region_not_ferried");
    const Json& expected = body.at("expected");
    // The save being registered must be of the cartridge that belongs to the region the character
    // is in now.
    if (!expected.is_object() || expected.value("rom", Json()) != prylferry::rom(*source))
        refuseRequest(409, "source_mismatch");
    // Indexing creates the entry with 0, and the next line raises it to 1, the revision of a
    // character that has not travelled. The request must name the present value, so after one
    // arrival it has to say 2.
    std::int64_t& revision = regionRevisions_[character.id];
    revision = std::max<std::int64_t>(revision, 1);
    if (platform::getJsonInteger<std::int64_t>(body.at("region_revision")) != revision)
        refuseRequest(409, "region_revision_mismatch");
    return expected;
}

FakeFerry::Json FakeFerry::registerIdentity(const FakeServiceState::Character& character, const Json& body)
{
    // A later registration replaces the earlier one, and registerPC then compares against the new
    // head.
    identities_[character.id] = registrable(character, body);
    return Json { { "state", "registered" } };
}

FakeFerry::Json FakeFerry::registerPC(const FakeServiceState::Character& character, const Json& body)
{
    const Json& expected = registrable(character, body);
    const auto identity = identities_.find(character.id);
    // The PC must be registered with exactly the head that was registered as the identity, member
    // for member.
    if (identity == identities_.end() || identity->second != expected)
        refuseRequest(409, "identity_not_registered");
    // Looked up before the entry is indexed below, which would create it and make a first
    // registration look like a second. Revisions run 1, 2, 3 over repeated registrations.
    const auto earlier = pcs_.find(character.id);
    const std::int64_t revision
        = earlier == pcs_.end() ? 1 : earlier->second.at("revision").get<std::int64_t>() + 1;
    Json& pc = pcs_[character.id];
    // The revision is part of what is hashed, so registering the same head again still gives a new
    // digest.
    pc = Json { { "head", expected }, { "revision", revision },
        { "digest", ferry::digestOf(Json { { "head", expected }, { "revision", revision } }) } };
    // The PC as the save it registers holds it; a save the custody does not hold shows the service none.
    const auto held = heldSave(character.id, expected);
    const auto layout = ferry::layoutOf(expected.value("rom", ""));
    // Without a matching save or a known layout there is no cargo, and the count of occupied
    // places is given as 0 instead of the request being refused.
    const auto cargo = held && layout ? ferryCargo(ferry::byteArray(*held), *layout) : std::nullopt;
    return Json { { "profile", character.id }, { "revision", revision }, { "digest", pc["digest"] },
        { "capacity", pcCapacity }, { "occupied", cargo ? std::ssize(cargo->boxes) : 0 },
        { "projection", expected }, { "region_revision", body.at("region_revision") } };
}

FakeFerry::Json FakeFerry::quote(const FakeServiceState::Character& character, const Json& body)
{
    const auto source = prylferry::ferryRegion(character.region);
    const auto destination = prylferry::ferryRegion(ferry::text(body, "destination"));
    if (!source || !destination)
        refuseRequest(409, "region_not_ferried");
    if (source == destination)
        refuseRequest(409, "same_region");
    // Made at the first quote and then kept, so that later quotes for this character describe the
    // same source.
    std::string& campaign = campaigns_[character.id];
    if (campaign.empty())
        campaign = randomHex(16);
    std::int64_t& revision = regionRevisions_[character.id];
    revision = std::max<std::int64_t>(revision, 1);
    const auto pc = pcs_.find(character.id);
    // The head registered with the PC is the source when there is one. Otherwise a head is made up
    // from the campaign: its first eight digits serve as the lineage, and the digest is that of
    // the campaign's text, not of an image.
    const Json head = pc != pcs_.end() ? pc->second["head"]
                                       : Json { { "rom", prylferry::rom(*source) }, { "campaign", campaign },
                                             { "lineage", campaign.substr(0, 8) }, { "revision", 1 },
                                             { "digest", platform::sha256Hex(campaign) }, { "counter", 1 } };
    // An empty result means a first visit: the intent's target is then null, which stage, arrive
    // and journeyResult test later. Otherwise the pair holds the target's head and the image
    // prepared for it.
    const auto back = returnTo(character.id, prylferry::rom(*destination), head);
    // Refuses here, before a quote is stored, when something aboard could not make the trip.
    requireCarried(character.id, head, prylferry::rom(*destination), !back);
    Json plan { { "fare", 0 },
        { "candidate_digest", back ? Json(platform::sha256Hex(back->second)) : Json() },
        { "native_identity_digest", identityDigest(character.id, head) } };
    if (pc != pcs_.end())
        plan["shared_pc"]
            = Json { { "revision", pc->second["revision"] }, { "digest", pc->second["digest"] } };
    const Json intent { { "profile", character.id }, { "source_region", character.region },
        { "destination", prylferry::rawValue(*destination) }, { "region_revision", revision },
        { "source", head }, { "target", back ? back->first : Json() }, { "policy", "standard" } };
    // One quote is kept per character and a new one replaces it; begin accepts no other intent.
    quotes_[character.id] = intent;
    if (back)
        quotedCandidates_[character.id] = prylcore::base64Encoded(back->second);
    else
        quotedCandidates_.erase(character.id);
    return Json { { "intent", intent }, { "intent_digest", ferry::digestOf(intent) }, { "plan", plan } };
}

FakeFerry::Json FakeFerry::begin(
    const FakeServiceState::Character& character, const Json& body, const std::string& text)
{
    const std::string operation = ferry::hexField(body, "operation");
    // A known operation with the same text is a repeat and gets the journey as it stands now,
    // which may be its cancellation or arrival. The same operation with other text is refused.
    // This comes before the quote is compared, so a newer quote does not spoil a repeat.
    if (const auto found = journeys_.find(operation); found != journeys_.end()) {
        if (found->second.request != text)
            refuseRequest(409, "operation_reused");
        return journeyResult(operation, found->second, false);
    }
    const auto quoted = quotes_.find(character.id);
    // The intent must equal the latest quote in full; a client that changed a member, or that
    // holds an older and different quote, has to ask again.
    if (quoted == quotes_.end() || body.value("intent", Json()) != quoted->second)
        refuseRequest(409, "quote_mismatch");
    // quote accepted this destination already, so the region is known and can be dereferenced.
    const auto destination = prylferry::ferryRegion(quoted->second["destination"].get<std::string>());
    if (ferry::text(body, "destination_rom") != prylferry::rom(*destination))
        refuseRequest(409, "destination_rom_mismatch");
    // One journey at a time per character: a second can begin once the first was cancelled or has
    // arrived.
    for (const auto& [_, journey] : journeys_) {
        if (journey.profile == character.id && !journey.cancelled && journey.arrival.is_null())
            refuseRequest(409, "journey_in_progress");
    }
    const auto candidate = quotedCandidates_.find(character.id);
    Journey& journey = journeys_[operation];
    // The values are given by position and must follow the order of Journey's members, as they
    // must in restore. The two empty strings after "false" are for a cancellation, and the quoted
    // image goes in as base64.
    journey = Journey { character.owner, character.id, text, randomHex(16), quoted->second, false, {}, {}, {},
        {}, candidate != quotedCandidates_.end() ? candidate->second : std::string(), {}, {} };
    return journeyResult(operation, journey, false);
}

FakeFerry::Json FakeFerry::status(const std::string& profile, const Json& body) const
{
    const Json& selector = body.at("selector");
    // The selector names exactly one of the two keys; an object with both is refused instead of
    // one being preferred.
    if (!selector.is_object() || selector.size() != 1)
        refuseRequest(400, "bad_request");
    const std::string key = selector.begin().key();
    if (key != "operation" && key != "transfer")
        refuseRequest(400, "bad_request");
    const auto* found = find(profile, key, ferry::hexField(selector, key.c_str()));
    if (!found)
        refuseRequest(404, "journey_not_found");
    return journeyResult(found->first, found->second, true);
}

FakeFerry::Json FakeFerry::context(const std::string& profile, const Json& body) const
{
    // Serves a journey that is still under way, with the digests that quote gave in its plan
    // worked out again from the stored intent.
    const auto* found = find(profile, "transfer", ferry::hexField(body, "transfer"));
    if (!found)
        refuseRequest(404, "journey_not_found");
    const Journey& journey = found->second;
    if (journey.cancelled || !journey.arrival.is_null())
        refuseRequest(409, "journey_ended");
    return Json { { "transfer", journey.transfer }, { "begin_operation", found->first },
        { "intent", journey.intent }, { "intent_digest", ferry::digestOf(journey.intent) },
        { "candidate_digest",
            journey.candidate.empty() ? Json() : Json(platform::sha256Hex(candidateOf(journey))) },
        { "native_identity_digest", identityDigest(profile, journey.intent["source"]) } };
}

std::vector<std::uint8_t> FakeFerry::candidateOf(const Journey& journey)
{
    // Wraps the stored text as a request body so that saveImage decodes it. Callers first make
    // sure that the journey has a candidate, since empty text would be refused as a bad request.
    return ferry::saveImage(Json { { "image", journey.candidate } });
}

std::optional<std::vector<std::uint8_t>> FakeFerry::heldSave(
    const std::string& profile, const Json& head) const
{
    // The callback may be unset, which counts as no save held.
    const auto held = sourceImage_ ? sourceImage_(profile, head.value("rom", "")) : std::nullopt;
    if (!held)
        return std::nullopt;
    std::vector<std::uint8_t> image(held->begin(), held->end());
    // The custody answers by cartridge, not by revision, so the digest decides whether its image
    // is the one the head names. Once another save has taken its place, the result is empty.
    if (platform::sha256Hex(image) != head.value("digest", ""))
        return std::nullopt;
    return image;
}

// Has three outcomes: nothing when the destination has no save of this character, a head and an
// image when the party could be put into that save, and a refusal when a save exists but no
// candidate can be made.
std::optional<std::pair<nlohmann::json, std::vector<std::uint8_t>>> FakeFerry::returnTo(
    const std::string& profile, const std::string& rom, const Json& source) const
{
    const auto receipt = saveHead_ ? saveHead_(profile, rom) : std::nullopt;
    if (!receipt)
        return std::nullopt;
    const auto target = sourceImage_ ? sourceImage_(profile, rom) : std::nullopt;
    const auto departing = heldSave(profile, source);
    const auto into = ferry::layoutOf(rom);
    const auto from = ferry::layoutOf(source.value("rom", ""));
    // The four conditions guard the dereferences in the call; lacking one of them, the candidate
    // stays empty and the request is refused below.
    const auto candidate = target && departing && into && from
        ? ferryCandidate(*target, ferry::byteArray(*departing), *into, *from)
        : std::nullopt;
    // The party travels in the save the source names, which the custody must hold as its newest, into a
    // save of a known layout.
    if (!candidate)
        refuseRequest(409, "candidate_unavailable");
    // The head's digest is that of the save as it is held before the trip, while the returned
    // image already contains the travellers. arrive uses the former as the base of its receipt.
    const std::vector<std::uint8_t> targetImage(target->begin(), target->end());
    return std::pair(
        Json { { "rom", rom }, { "campaign", receipt->at("campaign") }, { "lineage", receipt->at("lineage") },
            { "revision", receipt->at("revision") }, { "digest", platform::sha256Hex(targetImage) },
            { "counter", receipt->at("counter") } },
        std::vector<std::uint8_t>(candidate->begin(), candidate->end()));
}

void FakeFerry::requireCarried(
    const std::string& profile, const Json& source, const std::string& rom, bool firstVisit) const
{
    const auto departing = heldSave(profile, source);
    // With no save to look into, nothing can be checked, and the quote goes ahead.
    if (!departing)
        return;
    const std::string sourceROM = source.value("rom", "");
    const auto from = ferry::layoutOf(sourceROM);
    const auto cargo = from ? ferryCargo(ferry::byteArray(*departing), *from) : std::nullopt;
    const auto fromGame = prylfeatures::GameProfile::forROM(sourceROM);
    const auto intoGame = prylfeatures::GameProfile::forROM(rom);
    // From here on a save is held, so an unreadable cargo or an unknown game is a refusal and not
    // a reason to skip the checks.
    if (!cargo || !fromGame || !intoGame || !ferry::layoutOf(rom))
        refuseRequest(409, "candidate_unavailable");
    // The boxes are checked as well as the party: one record the destination cannot hold stops the
    // trip.
    for (const auto* records : { &cargo->party, &cargo->boxes })
        for (const QByteArray& record : *records)
            if (!ferryCanHold(*intoGame, *fromGame, record))
                refuseRequest(409, "ferry_species_unavailable");
    // On a first visit the party is moved into the PC, so there must be room for it: a party of 4
    // with 3 free slots is refused. A return has no such need.
    if (firstVisit && cargo->freeSlots < cargo->party.size())
        refuseRequest(409, "ferry_pc_full");
}

// Prefers the identity read from the save itself, so the digest can stay the same while the head
// changes from one revision to the next.
std::string FakeFerry::identityDigest(const std::string& profile, const Json& head) const
{
    const auto held = heldSave(profile, head);
    const prylruntime::GameSaveProfile* layout
        = prylruntime::GameSaveProfile::matching(head.value("rom", ""));
    if (held && layout) {
        try {
            return platform::sha256Hex(layout->travellerIdentity(*held));
        } catch (const std::exception&) {
        }
    }
    // A save the custody does not hold, or of no known game, is known by its head alone.
    return ferry::digestOf(Json { { "identity", head } });
}

// For actions that need a journey still under way. The code in ended is what a caller gets for one
// that is over, apart from the 404 for one not found.
FakeFerry::Journey& FakeFerry::pendingJourney(const std::string& profile, const Json& body, const char* ended)
{
    const auto* found = find(profile, "transfer", ferry::hexField(body, "transfer"));
    if (!found)
        refuseRequest(404, "journey_not_found");
    // find gives a const entry, so the journey is fetched again by its operation to be changed.
    Journey& journey = journeys_.at(found->first);
    if (journey.cancelled || !journey.arrival.is_null())
        refuseRequest(409, ended);
    return journey;
}

FakeFerry::Json FakeFerry::stage(const std::string& profile, const Json& body, const std::string& text)
{
    // Compared before the checks for a pending journey, so that a repeat is answered even after
    // the journey has ended or been initialized.
    const auto* found = find(profile, "transfer", ferry::hexField(body, "transfer"));
    if (found && found->second.stageRequest == text)
        return found->second.initialization;
    Journey& journey = pendingJourney(profile, body, "journey_ended");
    // A return already has a save to go into, and a first save has no base, so both the target and
    // the base digest must be null.
    if (!journey.intent["target"].is_null() || !body.at("base_digest").is_null())
        refuseRequest(409, "not_a_first_visit");
    if (!journey.initialization.is_null())
        refuseRequest(409, "already_initialized");
    const auto image = ferry::saveImage(body);
    // The operation is read while the record is being built, so a bad one throws before the
    // assignment and the journey can still be staged.
    journey.initialization
        = Json { { "kind", "initialization" }, { "operation", ferry::hexField(body, "operation") },
              { "transfer", journey.transfer }, { "sequence", 1 }, { "digest", platform::sha256Hex(image) },
              { "phase", "awaiting_verified_native_intro" }, { "policy", journey.intent["policy"] },
              { "counter", FakeSaveCustody::saveCounter(ferry::byteArray(image)) },
              { "starter_species", nullptr }, { "starter_story_markers", false },
              { "native_execution_verified", false }, { "arrival_available", false } };
    // Serves twice: to recognize a repeat, and as the one place the staged image is kept.
    // initialization and firstCandidate decode it from here.
    journey.stageRequest = text;
    return journey.initialization;
}

FakeFerry::Json FakeFerry::arrive(
    FakeServiceState::Character& character, const Json& body, const std::string& text)
{
    // As in stage, a repeat is recognized first; after the arrival pendingJourney would refuse it
    // as ended.
    const auto* found = find(character.id, "transfer", ferry::hexField(body, "transfer"));
    if (found && found->second.arriveRequest == text)
        return found->second.arrival;
    Journey& journey = pendingJourney(character.id, body, "journey_ended");
    const bool firstVisit = journey.intent["target"].is_null();
    // What the body must say under "initialization": the operation and digest of the staged save
    // on a first visit, and null on a return.
    const Json expected = firstVisit && !journey.initialization.is_null()
        ? Json { { "operation", journey.initialization["operation"] },
              { "digest", journey.initialization["digest"] } }
        : Json();
    // A first visit that was never staged is refused by the first test, whatever the body says.
    if ((firstVisit && journey.initialization.is_null()) || body.at("initialization") != expected)
        refuseRequest(409, "initialization_mismatch");
    const auto image = ferry::saveImage(body);
    const std::string destination = journey.intent["destination"];
    std::int64_t& revision = regionRevisions_[character.id];
    // The move itself raises the revision: a character that has not travelled goes from 1 to 2, so
    // registrations that still name 1 are refused afterwards.
    revision = std::max<std::int64_t>(revision, 1) + 1;
    // A first visit's new game takes the source's trainer ID, so its campaign keeps the source's lineage; a
    // return continues the target's campaign.
    const Json& target = journey.intent["target"];
    // The scope is shared by the arrival's receipt and, on a first visit, by that of the baseline,
    // which puts both in one campaign.
    const Json scope { { "account", journey.account }, { "player", character.id },
        { "rom", prylferry::rom(*prylferry::ferryRegion(destination)) },
        { "campaign", firstVisit ? Json(randomHex(16)) : target["campaign"] },
        { "lineage", firstVisit ? journey.intent["source"]["lineage"] : target["lineage"] } };
    const std::uint32_t counter = FakeSaveCustody::saveCounter(ferry::byteArray(image));
    // On a first visit the staged save counts as revision 1 and the arrival as 2. On a return to a
    // save at revision 7 the base is 7 and the arrival is 8.
    journey.arrival = Json { { "kind", "arrival" }, { "operation", ferry::hexField(body, "operation") },
        { "transfer", journey.transfer }, { "state", "arrived" }, { "profile", character.id },
        { "region", destination }, { "region_revision", revision }, { "fare", 0 },
        { "receipt",
            ferry::receipt(scope, "ferry-arrival", platform::sha256Hex(image),
                firstVisit ? 1 : target["revision"].get<std::int64_t>(),
                firstVisit ? journey.initialization["digest"] : target["digest"], counter) } };
    if (firstVisit) {
        journey.arrival["initialization"] = expected;
        // The receipt for the staged save itself, revision 1 on base 0 with no base digest; the
        // arrival's receipt names its digest as the base.
        journey.arrival["baseline"] = ferry::receipt(scope, "enrollment", journey.initialization["digest"], 0,
            nullptr, journey.initialization["counter"]);
    }
    journey.arriveRequest = text;
    // From now on the character's next quote departs from here, and registrations expect this
    // region's cartridge.
    character.region = destination;
    // Hands the receipt and image to whoever set the callback, after the journey has been updated.
    if (arrived_)
        arrived_(journey.arrival["receipt"], ferry::byteArray(image));
    return journey.arrival;
}

FakeFerry::Json FakeFerry::cancel(const std::string& profile, const Json& body, const std::string& text)
{
    const std::string operation = ferry::hexField(body, "operation");
    const auto* found = find(profile, "operation", ferry::hexField(body, "target_operation"));
    if (!found)
        refuseRequest(404, "journey_not_found");
    Journey& journey = journeys_.at(found->first);
    // The client has to show that it means this journey's intent and not merely its operation.
    if (ferry::text(body, "intent_digest") != ferry::digestOf(journey.intent))
        refuseRequest(409, "intent_mismatch");
    // An arrival is final: it can no longer be cancelled.
    if (!journey.arrival.is_null())
        refuseRequest(409, "journey_ended");
    if (journey.cancelled) {
        // The same bytes again get the first cancellation's answer; a second, different request to
        // cancel is refused and does not replace the first.
        if (journey.cancelRequest != text)
            refuseRequest(409, "already_cancelled");
    } else {
        journey.cancelled = true;
        journey.cancelOperation = operation;
        journey.cancelRequest = text;
    }
    return journeyResult(found->first, journey, false);
}

// The order of the tests decides the answer: a cancellation first, then an arrival, then the
// pending state. With progress set, a pending journey is described in full for status; without it,
// in the short form that begin returns.
FakeFerry::Json FakeFerry::journeyResult(const std::string& operation, const Journey& journey, bool progress)
{
    if (journey.cancelled)
        return ferry::cancellation(journey.cancelOperation, operation, journey.transfer);
    if (!journey.arrival.is_null())
        return journey.arrival;
    // A return has no initialization to wait for.
    const char* phase
        = journey.intent["target"].is_null() ? "awaiting_initialization" : "awaiting_arrival_validation";
    if (progress) {
        Json record { { "transfer", journey.transfer }, { "state", "pending" },
            { "source_region", journey.intent["source_region"] },
            { "destination", journey.intent["destination"] },
            { "region_revision", journey.intent["region_revision"] }, { "phase", phase }, { "fare", 0 },
            { "arrival_available", false } };
        // A staged first visit has moved on from waiting for its initialization, so the phase
        // chosen above is replaced.
        if (!journey.initialization.is_null()) {
            record["initialization"] = journey.initialization;
            record["phase"] = "awaiting_verified_native_intro";
        }
        return record;
    }
    return Json { { "kind", "begin" }, { "operation", operation }, { "transfer", journey.transfer },
        { "state", "pending" }, { "phase", phase } };
}

// Any key other than "operation" is taken as a transfer, which status makes sure of beforehand.
// Journeys of another profile do not match, so they look unknown to the caller. The pointer leads
// into the stored map and must not be kept across restore.
const std::pair<const std::string, FakeFerry::Journey>* FakeFerry::find(
    const std::string& profile, const std::string& key, const std::string& id) const
{
    for (const auto& entry : journeys_) {
        if (entry.second.profile == profile
            && (key == "operation" ? entry.first : entry.second.transfer) == id)
            return &entry;
    }
    return nullptr;
}

std::size_t FakeFerry::journeys(const std::string& profile) const
{
    // Counts cancelled and completed journeys as well as one under way.
    return static_cast<std::size_t>(std::count_if(journeys_.begin(), journeys_.end(),
        [&](const auto& entry) { return entry.second.profile == profile; }));
}

// In contrast to pendingJourney, accepts journeys that are over, so their images can still be
// fetched.
const FakeFerry::Journey& FakeFerry::journeyOf(const std::string& profile, const Json& body) const
{
    const auto* found = find(profile, "transfer", ferry::hexField(body, "transfer"));
    if (!found)
        refuseRequest(404, "journey_not_found");
    return found->second;
}

FakeFerry::Json FakeFerry::initialization(const std::string& profile, const Json& body) const
{
    const Journey& journey = journeyOf(profile, body);
    // The null test must come first, as the two others read members of the record.
    if (journey.initialization.is_null()
        || ferry::hexField(body, "operation") != journey.initialization["operation"]
        || ferry::text(body, "digest") != journey.initialization["digest"])
        refuseRequest(404, "initialization_not_found");
    // The image is decoded from the stored request; the journey has no separate copy.
    return ferry::imageResult(
        journey.transfer, ferry::saveImage(platform::parseJsonOrThrow(journey.stageRequest)));
}

FakeFerry::Json FakeFerry::firstCandidate(const std::string& profile, const Json& body)
{
    const Journey& journey = pendingJourney(profile, body, "journey_ended");
    // Binds the request to the staged save, since the image below is built from that one.
    if (journey.initialization.is_null()
        || ferry::hexField(body, "initialization_operation") != journey.initialization["operation"]
        || ferry::text(body, "initialization_digest") != journey.initialization["digest"])
        refuseRequest(409, "initialization_mismatch");
    // The traveller starts from the destination's staged first save, the party it departed with moved into
    // the PC that follows it. A journey quoted from no save the custody holds carries nothing into it.
    const auto fresh = ferry::saveImage(platform::parseJsonOrThrow(journey.stageRequest));
    const Json& source = journey.intent["source"];
    const auto departing = heldSave(profile, source);
    if (!departing)
        return ferry::imageResult(journey.transfer, fresh);
    const auto into = ferry::layoutOf(
        prylferry::rom(*prylferry::ferryRegion(journey.intent["destination"].get<std::string>())));
    const auto from = ferry::layoutOf(source.value("rom", ""));
    const auto candidate = into && from
        ? ferryFirstCandidate(ferry::byteArray(fresh), ferry::byteArray(*departing), *into, *from)
        : std::nullopt;
    if (!candidate)
        refuseRequest(409, "candidate_unavailable");
    // The result comes as a Qt byte array while the answer takes a vector of unsigned bytes, hence
    // the casts and the copy.
    return ferry::imageResult(journey.transfer,
        std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(candidate->constData()),
            reinterpret_cast<const std::uint8_t*>(candidate->constData()) + candidate->size()));
}

FakeFerry::Json FakeFerry::download(const std::string& profile, const Json& body) const
{
    const Journey& journey = journeyOf(profile, body);
    const std::string kind = ferry::text(body, "kind");
    if (kind == "source") {
        // The source is the save the custody held when the journey began, named by the intent.
        const Json& source = journey.intent["source"];
        const auto held = heldSave(profile, source);
        // If the custody has since taken a newer save, the source can no longer be served and the
        // answer is 404.
        if (!held || ferry::text(body, "digest") != source.value("digest", ""))
            refuseRequest(404, "image_not_found");
        return ferry::imageResult(journey.transfer, *held);
    }
    const bool candidate = kind == "candidate" && !journey.candidate.empty();
    // What passes is a candidate that exists or an arrival that took place. A first visit has no
    // stored candidate, so asking for one ends here, as does an unknown kind.
    if (!candidate && (kind != "arrival" || journey.arrival.is_null()))
        refuseRequest(404, "image_not_found");
    const auto image = candidate ? candidateOf(journey)
                                 : ferry::saveImage(platform::parseJsonOrThrow(journey.arriveRequest));
    // The digest must name the very image found, so a client with an outdated one gets 404 and not
    // different bytes.
    if (ferry::text(body, "digest") != platform::sha256Hex(image))
        refuseRequest(404, "image_not_found");
    return ferry::imageResult(journey.transfer, image);
}

std::optional<std::pair<std::string, std::string>> FakeFerry::travelling(const std::string& profile) const
{
    // begin allows one open journey per profile, so the first match is the one there is.
    for (const auto& [_, journey] : journeys_)
        if (journey.profile == profile && !journey.cancelled && journey.arrival.is_null())
            return std::pair(journey.transfer, journey.intent["destination"].get<std::string>());
    return std::nullopt;
}

std::int64_t FakeFerry::regionRevision(const std::string& character) const
{
    const auto found = regionRevisions_.find(character);
    // Reads without creating an entry, and gives 1 for a character without one, in line with the
    // minimum the other methods apply.
    return found == regionRevisions_.end() ? 1 : std::max<std::int64_t>(found->second, 1);
}

// restore reads these names back, so a member added to Journey has to be added in both. Pending
// drops, one-time refusals and callbacks are not part of the saved state.
nlohmann::json FakeFerry::state() const
{
    Json journeys = Json::object();
    for (const auto& [operation, journey] : journeys_)
        journeys[operation] = Json { { "account", journey.account }, { "profile", journey.profile },
            { "request", journey.request }, { "transfer", journey.transfer }, { "intent", journey.intent },
            { "cancelled", journey.cancelled }, { "cancel_operation", journey.cancelOperation },
            { "cancel_request", journey.cancelRequest }, { "initialization", journey.initialization },
            { "stage_request", journey.stageRequest }, { "candidate", journey.candidate },
            { "arrival", journey.arrival }, { "arrive_request", journey.arriveRequest } };
    return Json { { "journeys", journeys }, { "quotes", quotes_ }, { "quoted_candidates", quotedCandidates_ },
        { "campaigns", campaigns_ }, { "region_revisions", regionRevisions_ }, { "identities", identities_ },
        { "pcs", pcs_ } };
}

void FakeFerry::restore(const nlohmann::json& state)
{
    journeys_.clear();
    // Values are given in the order of Journey's members. Those read with value() may be absent
    // and then get a default; one read with at() must be present, or the call throws.
    for (const auto& [operation, journey] : state.at("journeys").items())
        journeys_[operation] = Journey { journey.at("account"), journey.at("profile"), journey.at("request"),
            journey.at("transfer"), journey.at("intent"), journey.at("cancelled"),
            journey.at("cancel_operation"), journey.at("cancel_request"),
            journey.value("initialization", Json()), journey.value("stage_request", ""),
            journey.value("candidate", ""), journey.value("arrival", Json()),
            journey.value("arrive_request", "") };
    quotes_ = state.at("quotes").get<std::map<std::string, Json>>();
    quotedCandidates_
        = state.value("quoted_candidates", Json::object()).get<std::map<std::string, std::string>>();
    campaigns_ = state.at("campaigns").get<std::map<std::string, std::string>>();
    regionRevisions_ = state.at("region_revisions").get<std::map<std::string, std::int64_t>>();
    identities_ = state.at("identities").get<std::map<std::string, Json>>();
    pcs_ = state.at("pcs").get<std::map<std::string, Json>>();
}

} // namespace fakeservice
