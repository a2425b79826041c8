/*
 * Relays two-player matches held in memory: `dispatch` checks the request and that the caller owns
 * the profile, then a handler per action reads or changes a match and answers through `reply`. An
 * offered match becomes running, declined, expired or aborted, and a running one ends finished or
 * aborted. No timer drives this: `age` works out expiry and silence when `newest` or `named` looks
 * a match up, so handlers must get their match through those. Players upload their own key words
 * and read the other's, while `settle` compares their checkpoints. `matches_` holds the matches by
 * id and `order_` their order of creation, so the two must grow together.
 */
#include "tests/service/FakeBattleService.hpp"

#include "Platform/JsonInteger.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include "tests/service/FakeRandom.hpp"
#include "tests/service/FakeRefusal.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

namespace fakeservice {
namespace {

using Json = nlohmann::json;

// Bounds the frame numbers in requests and, through `exchange`, the number of key words stored for
// a player.
constexpr std::int64_t lastFrame = 108000;
// Caps one upload as well as one page of words sent back.
constexpr std::size_t mostKeyWords = 600;
// A, B and the four directions.
constexpr std::int64_t battleKeys = 0xF3;

// The body has exactly the common keys and `names`.
void requireBattleKeys(const Json& body, std::set<std::string> names)
{
    names.insert({ "v", "action", "profile", "nonce" });
    // Equal size plus membership of every key means the sets are the same, so a missing key is
    // refused as surely as an extra one.
    if (body.size() != names.size())
        refuseRequest(400, "bad_request");
    for (const auto& [key, value] : body.items())
        if (!names.contains(key))
            refuseRequest(400, "bad_request");
}

std::string battleTextField(const Json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string())
        refuseRequest(400, "bad_request");
    return found->get<std::string>();
}

std::string identifierField(const Json& body, const char* key)
{
    std::string value = battleTextField(body, key);
    if (!platform::isLowercaseHex(value, 32))
        refuseRequest(400, "bad_request");
    return value;
}

// Both bounds are inclusive. A missing field and a value that is no integer are refused like one
// out of range.
std::int64_t battleIntegerField(const Json& body, const char* key, std::int64_t low, std::int64_t high)
{
    const auto found = body.find(key);
    const auto number = found == body.end() ? std::nullopt : platform::jsonInteger<std::int64_t>(*found);
    if (!number || *number < low || *number > high)
        refuseRequest(400, "bad_request");
    return *number;
}

// A word with a bit outside the mask is refused: 0x11 passes, 0x04 does not. An empty array is
// valid, which lets `exchange` fetch without sending.
std::vector<std::int64_t> keyWordsField(const Json& body)
{
    const auto found = body.find("keys");
    if (found == body.end() || !found->is_array() || found->size() > mostKeyWords)
        refuseRequest(400, "bad_request");
    std::vector<std::int64_t> words;
    for (const auto& item : *found) {
        const auto word = platform::jsonInteger<std::int64_t>(item);
        if (!word || *word < 0 || (*word & ~battleKeys) != 0)
            refuseRequest(400, "bad_request");
        words.push_back(*word);
    }
    return words;
}

std::string hashField(const Json& body)
{
    std::string hash = battleTextField(body, "hash");
    if (!platform::isLowercaseHex(hash, 16))
        refuseRequest(400, "bad_request");
    return hash;
}

// A user name in the games' encoding: letters and digits kept, everything else left out.
std::vector<std::uint8_t> displayName(const std::string& username)
{
    // The limit counts kept characters, not those left out. "A-b1" becomes BB D6 A2.
    std::vector<std::uint8_t> name;
    for (const char c : username) {
        if (name.size() == 24)
            break;
        if (c >= 'A' && c <= 'Z')
            name.push_back(std::uint8_t(0xBB + (c - 'A')));
        else if (c >= 'a' && c <= 'z')
            name.push_back(std::uint8_t(0xD5 + (c - 'a')));
        else if (c >= '0' && c <= '9')
            name.push_back(std::uint8_t(0xA1 + (c - '0')));
    }
    // A name with nothing to keep becomes a single "A", so the field is not left blank.
    if (name.empty())
        name.push_back(0xBB);
    return name;
}

std::int64_t battleSecondsNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Anyone who is not the first player gets slot 1, so the caller must already know that `profile`
// plays in this match.
std::size_t slotOf(const std::array<std::string, 2>& players, const std::string& profile)
{
    return players[0] == profile ? 0 : 1;
}

} // namespace

FakeBattleService::FakeBattleService(const FakeServiceState& state)
    : state_(state)
    , clock_(battleSecondsNow)
{
}

// Builds the packet both players start from, without real parties. The sender's region must be a
// known one, as its ROM hash is read without a check; `challenge` admits only players of the same
// region, so one hash serves both.
FakeBattleService::Setup FakeBattleService::defaultSetup(
    const FakeServiceState::Character& sender, const FakeServiceState::Character& recipient)
{
    std::vector<std::uint8_t> packet(1336, 0);
    std::memcpy(packet.data(), "REZUVED2", 8);
    // Bytes 8 and 9 are the party counts of slots 0 and 1, which `partySetup` replaces when it
    // finds a party.
    packet[8] = 1;
    packet[9] = 1;
    // The random seed is stored low byte first: 0x12345678 becomes 78 56 34 12 at offsets 34 to
    // 37.
    const auto seed = std::stoul(randomHex(4), nullptr, 16);
    for (std::size_t byte = 0; byte < 4; ++byte)
        packet[34 + byte] = std::uint8_t(seed >> (8 * byte));
    // The fill must come before the names, so that what follows a short name stays 0xFF. The two
    // name fields are 49 bytes each and end exactly at the packet's end: 1238 + 2 * 49 = 1336.
    std::fill(packet.begin() + 1238, packet.end(), 0xFF);
    for (const auto& [offset, username] :
        { std::pair { 1238, sender.username }, { 1287, recipient.username } }) {
        const auto name = displayName(username);
        std::copy(name.begin(), name.end(), packet.begin() + offset);
    }
    return { prylservices::ServiceGameRegion::fromRawValue(sender.region)->romSHA1(), std::move(packet), 4,
        120 };
}

// Starts from the default packet and copies in the parties found in the saves. A player without a
// stored party keeps the default bytes.
FakeBattleService::Setup FakeBattleService::partySetup(
    const FakeServiceState::Character& sender, const FakeServiceState::Character& recipient) const
{
    constexpr std::size_t partyOffset = 38;
    constexpr std::size_t recordBytes = 100;
    Setup setup = defaultSetup(sender, recipient);
    for (const auto& [slot, character] :
        { std::pair<std::size_t, const FakeServiceState::Character*> { 0, &sender }, { 1, &recipient } }) {
        const auto save = state_.ledger.saves.find(character->id);
        if (save == state_.ledger.saves.end() || !save->second.contains("party"))
            continue;
        std::size_t count = 0;
        // Copying stops at the first unusable record instead of skipping it, so the count always
        // covers records without gaps. Six records of 100 bytes fill a slot's 600, and slot 1 ends
        // at 38 + 1200 = 1238, where the names begin.
        for (const auto& record : save->second.at("party")) {
            if (!record.is_string() || count == 6)
                break;
            const auto bytes = prylcore::base64Decoded(record.get<std::string>());
            if (!bytes || bytes->size() != recordBytes)
                break;
            std::copy(bytes->begin(), bytes->end(),
                setup.packet.begin() + std::ptrdiff_t(partyOffset + slot * 600 + count * recordBytes));
            ++count;
        }
        // With no usable record the default count stays, rather than becoming zero.
        if (count > 0)
            setup.packet[8 + slot] = std::uint8_t(count);
    }
    return setup;
}

FakeBattleService::Answer FakeBattleService::handle(
    const std::string& text, const FakeServiceState::Session* caller)
{
    return answerSignedInJson<Answer>(text, caller,
        [this](const Json& body, const std::string& account) { return dispatch(body, account); });
}

FakeBattleService::Json FakeBattleService::dispatch(const Json& body, const std::string& account)
{
    // A missing "v" reads as null, which is no integer, and is refused like a wrong version.
    if (platform::jsonInteger<int>(body.value("v", Json())) != 2)
        refuseRequest(400, "bad_request");
    identifierField(body, "nonce");
    const std::string profile = battleTextField(body, "profile");
    const auto character = state_.characters.find(profile);
    // Past this check the profile is known to exist, which the handlers rely on when they look it
    // up with `at`. An unknown profile and someone else's get the same refusal.
    if (character == state_.characters.end() || character->second.owner != account)
        refuseRequest(403, "forbidden");
    const std::string action = battleTextField(body, "action");
    if (action == "poll") {
        requireBattleKeys(body, {});
        return reply(body, profile, newest(profile));
    }
    if (action == "challenge")
        return challenge(body, profile);
    if (action == "accept" || action == "decline" || action == "cancel" || action == "leave")
        return control(body, profile, action);
    if (action == "setup")
        return setup(body, profile);
    if (action == "history")
        return history(body, profile);
    if (action == "exchange")
        return exchange(body, profile);
    if (action == "report")
        return report(body, profile);
    if (action == "finish")
        return finish(body, profile);
    refuseRequest(400, "bad_request");
}

// Echoes the request's nonce and action. Without a match the "match" key is left out, not set to
// null.
FakeBattleService::Json FakeBattleService::reply(
    const Json& body, const std::string& profile, const Match* match) const
{
    Json answer { { "v", 2 }, { "nonce", body.at("nonce") }, { "profile", profile },
        { "action", body.at("action") } };
    if (match)
        answer["match"] = matchJson(*match, profile);
    return answer;
}

FakeBattleService::Json FakeBattleService::matchJson(const Match& match, const std::string& profile) const
{
    Json json { { "id", match.id }, { "state", match.state }, { "sender", match.players[0] },
        { "recipient", match.players[1] }, { "names", match.names },
        { "slot", slotOf(match.players, profile) }, { "expires", match.expires } };
    if (match.result)
        json["result"] = *match.result;
    if (match.state != "offered") {
        Json frames = Json::array();
        // The latest checkpoint frame of each slot, or 0 before the first. Finals are not counted
        // here.
        for (const auto& reports : match.reports)
            frames.push_back(reports.empty() ? 0 : reports.rbegin()->first);
        json["frames"] = frames;
    }
    return json;
}

// Runs `change` at most once for an operation id that succeeds. The whole body is compared, so a
// retry must repeat the nonce too, and it gets the stored answer even if the match has moved on
// since. A refusal leaves `change` before anything is stored, so the same id can be tried again.
template <typename Change> FakeBattleService::Json FakeBattleService::once(const Json& body, Change change)
{
    const std::string operation = identifierField(body, "operation");
    if (const auto found = operations_.find(operation); found != operations_.end()) {
        if (found->second.first != body)
            refuseRequest(409, "operation_reused");
        return found->second.second;
    }
    Json answer = change();
    operations_[operation] = { body, answer };
    return answer;
}

// The match a player should see: the latest active one, or the latest of all if none is active.
// With one finished, then one active, then one declined, the active one is returned. Looking here
// does not refresh `lastSeen`, so a player who only polls still counts as silent.
const FakeBattleService::Match* FakeBattleService::newest(const std::string& profile)
{
    const Match* latest = nullptr;
    for (const auto& id : order_) {
        Match& match = matches_.at(id);
        if (std::find(match.players.begin(), match.players.end(), profile) == match.players.end())
            continue;
        // Must come before the `active` tests, so that they see the state as of now.
        age(match);
        if (!latest || match.active() || !latest->active())
            latest = &match;
    }
    return latest;
}

FakeBattleService::Json FakeBattleService::challenge(const Json& body, const std::string& profile)
{
    requireBattleKeys(body, { "peer", "operation" });
    const std::string peer = battleTextField(body, "peer");
    // The checks run inside `once`, so a retry gets its first answer instead of being weighed
    // against the match it created itself.
    return once(body, [&] {
        const auto recipient = state_.characters.find(peer);
        if (peer == profile || recipient == state_.characters.end())
            refuseRequest(404, "battle_player_offline");
        const auto& sender = state_.characters.at(profile);
        if (recipient->second.region != sender.region)
            refuseRequest(409, "battle_same_game_required");
        if (const auto* mine = newest(profile); mine && mine->active())
            refuseRequest(409, "battle_in_progress");
        if (const auto* theirs = newest(peer); theirs && theirs->active())
            refuseRequest(409, "battle_player_busy");
        Match match;
        match.id = randomHex(16);
        match.state = "offered";
        match.players = { profile, peer };
        match.names = { sender.username, recipient->second.username };
        match.expires = now() + offerSeconds;
        match.lastSeen = { now(), now() };
        // The id must be copied before the next line moves the match away; the answer is then
        // built from the stored element.
        order_.push_back(match.id);
        const auto& stored = matches_[match.id] = std::move(match);
        return reply(body, profile, &stored);
    });
}

// The four actions that change a match's state by request. Leaving needs a running match, the
// other three an offered one.
FakeBattleService::Json FakeBattleService::control(
    const Json& body, const std::string& profile, const std::string& action)
{
    requireBattleKeys(body, { "match", "operation" });
    return once(body, [&] {
        Match& match = named(body, profile);
        const std::size_t slot = slotOf(match.players, profile);
        const bool offered = match.state == "offered";
        if (action == "leave" ? match.state != "running" : !offered)
            refuseRequest(409, "battle_not_running");
        // Slot 1 is the challenged player, who alone may accept or decline; slot 0 made the offer
        // and alone may cancel it. Either may leave.
        if ((action == "accept" || action == "decline") && slot != 1)
            refuseRequest(403, "forbidden");
        if (action == "cancel" && slot != 0)
            refuseRequest(403, "forbidden");
        if (action == "accept") {
            const auto& characters = state_.characters;
            // Made once and kept with the match, because the packet holds a random seed and both
            // players must get the same one.
            match.setup = setupMaker_(characters.at(match.players[0]), characters.at(match.players[1]));
            match.state = "running";
        } else {
            // Cancelling an offer and leaving a running match both end as "aborted", with no
            // result.
            match.state = action == "decline" ? "declined" : "aborted";
        }
        return reply(body, profile, &match);
    });
}

FakeBattleService::Match& FakeBattleService::named(const Json& body, const std::string& profile)
{
    const auto found = matches_.find(identifierField(body, "match"));
    // A match between other players is answered like one that does not exist.
    if (found == matches_.end()
        || std::find(found->second.players.begin(), found->second.players.end(), profile)
            == found->second.players.end())
        refuseRequest(404, "battle_not_found");
    Match& match = found->second;
    // The caller is marked as seen before `age` runs, so a request cannot time out its own sender;
    // only the other player's silence can end the match here.
    match.lastSeen[slotOf(match.players, profile)] = now();
    age(match);
    return match;
}

// `age` may have ended the match during this very lookup, in which case the request is refused.
FakeBattleService::Match& FakeBattleService::running(const Json& body, const std::string& profile)
{
    Match& match = named(body, profile);
    if (match.state != "running")
        refuseRequest(409, "battle_not_running");
    return match;
}

// Brings a match up to the present time. An offer still stands in the second of `expires` and
// lapses after it; states other than offered and running are left alone.
void FakeBattleService::age(Match& match)
{
    if (match.state == "offered" && now() > match.expires) {
        match.state = "expired";
        return;
    }
    if (match.state != "running")
        return;
    const auto silent = [&](std::size_t slot) { return now() - match.lastSeen[slot] > peerTimeout; };
    // If one player falls silent after the other has sent a final, that final decides. With slot 1
    // silent and slot 0's final saying "0", the match finishes with "0".
    for (std::size_t slot = 0; slot < 2; ++slot) {
        if (const auto& other = match.finals[slot ^ 1]; silent(slot) && other) {
            match.state = "finished";
            match.result = other->result;
            return;
        }
    }
    // Silence without a final from the other side gives no result, even if the silent player had
    // sent one.
    if (silent(0) || silent(1))
        match.state = "aborted";
}

// Called after each new checkpoint or final. It compares everything again from both sides, and a
// frame that only one player has reported is passed over until the other reports it too.
void FakeBattleService::settle(Match& match)
{
    // Two checkpoints of the same frame must agree; a final is the checkpoint of its frame too.
    for (std::size_t slot = 0; slot < 2; ++slot) {
        // A copy, so that adding the final does not change the stored checkpoints, which
        // `matchJson` reads for its frames.
        auto reports = match.reports[slot];
        if (match.finals[slot])
            reports[match.finals[slot]->frame] = match.finals[slot]->hash;
        for (const auto& [frame, hash] : reports) {
            const auto other = match.reports[slot ^ 1].find(frame);
            const auto& otherFinal = match.finals[slot ^ 1];
            // A checkpoint is held against the other's checkpoints and final alike. If slot 0
            // reported one hash for frame 120 and slot 1's final gives another for it, the match
            // is aborted.
            if ((other != match.reports[slot ^ 1].end() && other->second != hash)
                || (otherFinal && otherFinal->frame == frame && otherFinal->hash != hash)) {
                match.state = "aborted";
                return;
            }
        }
    }
    // A single final leaves the match running, to be ended by the second one or by `age`. Two
    // finals that do not compare equal give no result.
    if (match.finals[0] && match.finals[1]) {
        match.state = *match.finals[0] == *match.finals[1] ? "finished" : "aborted";
        if (match.state == "finished")
            match.result = match.finals[0]->result;
    }
}

FakeBattleService::Json FakeBattleService::setup(const Json& body, const std::string& profile)
{
    requireBattleKeys(body, { "match" });
    const Match& match = running(body, profile);
    Json answer = reply(body, profile, &match);
    // `match.setup` is set here because `control` fills it before it makes a match running.
    answer.update(
        Json { { "packet", prylcore::base64Encoded(match.setup->packet) }, { "rom", match.setup->rom },
            { "input_delay", match.setup->inputDelay }, { "report_every", match.setup->reportEvery } });
    return answer;
}

// Reads back the stored words of either player, the caller's own included, chosen by slot in `of`.
FakeBattleService::Json FakeBattleService::history(const Json& body, const std::string& profile)
{
    requireBattleKeys(body, { "match", "from", "of" });
    const auto from = battleIntegerField(body, "from", 0, lastFrame);
    const auto of = battleIntegerField(body, "of", 0, 1);
    const Match& match = running(body, profile);
    const auto& words = match.keys[std::size_t(of)];
    // A start past the end gives an empty page, not a refusal. With 1500 words stored, `from` 1200
    // returns 300 of them and `from` 0 the first 600; `total` tells the caller whether to go on.
    const auto first = std::min(std::size_t(from), words.size());
    const auto count = std::min(words.size() - first, mostKeyWords);
    Json answer = reply(body, profile, &match);
    answer.update(Json { { "of", of }, { "from", from },
        { "keys",
            std::vector<std::int64_t>(
                words.begin() + std::ptrdiff_t(first), words.begin() + std::ptrdiff_t(first + count)) },
        { "total", words.size() } });
    return answer;
}

// Stores the caller's new key words and returns the other player's from `want` on. The upload is
// checked in full before anything is stored, so a refused one leaves the words as they were.
FakeBattleService::Json FakeBattleService::exchange(const Json& body, const std::string& profile)
{
    requireBattleKeys(body, { "match", "from", "keys", "want" });
    const auto from = std::size_t(battleIntegerField(body, "from", 0, lastFrame));
    const auto words = keyWordsField(body);
    const auto want = std::size_t(battleIntegerField(body, "want", 0, lastFrame));
    Match& match = running(body, profile);
    const std::size_t slot = slotOf(match.players, profile);
    auto& mine = match.keys[slot];
    // An upload may start at or before the end of the stored words, but not beyond it, as that
    // would leave frames without keys.
    if (from > mine.size() || from + words.size() > std::size_t(lastFrame))
        refuseRequest(409, "battle_keys_gap");
    // Words sent again must equal the stored ones: a repeat is harmless, but a frame's keys cannot
    // be changed afterwards.
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (from + index < mine.size() && mine[from + index] != words[index])
            refuseRequest(409, "battle_keys_conflict");
    }
    // Appends just the new tail. With 100 words stored, 15 words from 90 have their first 10
    // compared and the last 5 appended, which makes 105.
    if (from + words.size() > mine.size())
        mine.insert(mine.end(), words.begin() + std::ptrdiff_t(mine.size() - from), words.end());
    const auto& theirs = match.keys[slot ^ 1];
    const auto first = std::min(want, theirs.size());
    const auto count = std::min(theirs.size() - first, mostKeyWords);
    std::vector<std::int64_t> relayed(
        theirs.begin() + std::ptrdiff_t(first), theirs.begin() + std::ptrdiff_t(first + count));
    const auto position = std::size_t(std::ranges::find(order_, match.id) - order_.begin());
    // The fault flips the lowest bit of one frame's word, in the match at that position in
    // `order_` and only on the way to slot 1. It alters the relayed copy, so the stored words and
    // `history` stay correct.
    if (relayFault_ && relayFault_->first == position && slot == 1 && relayFault_->second >= first
        && relayFault_->second < first + count)
        relayed[relayFault_->second - first] ^= 0x0001;
    Json answer = reply(body, profile, &match);
    // "mine" is the number of words now stored for the caller, which is where its next upload can
    // start.
    answer.update(Json { { "mine", mine.size() },
        { "peer", { { "from", want }, { "keys", relayed }, { "total", theirs.size() } } } });
    return answer;
}

FakeBattleService::Json FakeBattleService::report(const Json& body, const std::string& profile)
{
    requireBattleKeys(body, { "match", "frame", "hash" });
    const auto frame = battleIntegerField(body, "frame", 1, lastFrame);
    const auto hash = hashField(body);
    Match& match = running(body, profile);
    // A second report for the same frame replaces the first. The reply is built after `settle`, so
    // it may already show the match as aborted.
    match.reports[slotOf(match.players, profile)][frame] = hash;
    settle(match);
    return reply(body, profile, &match);
}

FakeBattleService::Json FakeBattleService::finish(const Json& body, const std::string& profile)
{
    requireBattleKeys(body, { "match", "frame", "hash", "result" });
    const auto frame = battleIntegerField(body, "frame", 1, lastFrame);
    const auto hash = hashField(body);
    const auto result = battleTextField(body, "result");
    // The result names the winning slot or a draw; `ratedRecords` reads "0" as a win for the first
    // player.
    if (result != "0" && result != "1" && result != "draw")
        refuseRequest(400, "bad_request");
    Match& match = running(body, profile);
    // The final must be in place before `settle`, which reads it both as a checkpoint and as a
    // claim to the result.
    match.finals[slotOf(match.players, profile)] = Final { frame, hash, result };
    settle(match);
    return reply(body, profile, &match);
}

// The matches are written in order of creation, from which `restore` rebuilds `order_`. The clock,
// the setup maker and the relay fault are not part of the snapshot.
nlohmann::json FakeBattleService::state() const
{
    Json matches = Json::array();
    for (const auto& id : order_) {
        const Match& match = matches_.at(id);
        Json json { { "id", match.id }, { "state", match.state }, { "players", match.players },
            { "names", match.names }, { "expires", match.expires }, { "keys", match.keys },
            { "last_seen", match.lastSeen } };
        if (match.result)
            json["result"] = *match.result;
        if (match.setup)
            json["setup"] = { { "rom", match.setup->rom },
                { "packet", prylcore::base64Encoded(match.setup->packet) },
                { "input_delay", match.setup->inputDelay }, { "report_every", match.setup->reportEvery } };
        for (std::size_t slot = 0; slot < 2; ++slot) {
            Json reports = Json::array();
            for (const auto& [frame, hash] : match.reports[slot])
                reports.push_back({ frame, hash });
            json["reports"].push_back(reports);
            const auto& final = match.finals[slot];
            // A null stands for a missing final, so that the array index remains the slot.
            json["finals"].push_back(final
                    ? Json { { "frame", final->frame }, { "hash", final->hash }, { "result", final->result } }
                    : Json());
        }
        matches.push_back(std::move(json));
    }
    Json operations = Json::object();
    for (const auto& [operation, exchange] : operations_)
        operations[operation] = { exchange.first, exchange.second };
    return { { "matches", matches }, { "operations", operations } };
}

// Replaces what is held rather than adding to it, and expects a complete snapshot as `state`
// writes it: apart from "result" and "setup", a missing key throws.
void FakeBattleService::restore(const nlohmann::json& state)
{
    matches_.clear();
    order_.clear();
    operations_.clear();
    for (const auto& json : state.at("matches")) {
        Match match;
        match.id = json.at("id");
        match.state = json.at("state");
        match.players = json.at("players");
        match.names = json.at("names");
        match.expires = json.at("expires");
        match.keys = json.at("keys");
        match.lastSeen = json.at("last_seen");
        if (json.contains("result"))
            match.result = json.at("result");
        if (json.contains("setup")) {
            const auto& setup = json.at("setup");
            match.setup = Setup { setup.at("rom"),
                prylcore::base64Decoded(setup.at("packet").get<std::string>()).value(),
                setup.at("input_delay"), setup.at("report_every") };
        }
        for (std::size_t slot = 0; slot < 2; ++slot) {
            for (const auto& row : json.at("reports").at(slot))
                match.reports[slot][row.at(0)] = row.at(1);
            if (const auto& final = json.at("finals").at(slot); !final.is_null())
                match.finals[slot] = Final { final.at("frame"), final.at("hash"), final.at("result") };
        }
        // As in `challenge`, the id is copied before the match is moved.
        order_.push_back(match.id);
        matches_[match.id] = std::move(match);
    }
    for (const auto& [operation, exchange] : state.at("operations").items())
        operations_[operation] = { exchange.at(0), exchange.at(1) };
}

// Lists matches in the order they were created, not the order they ended. It does not call `age`,
// so a match that only a timeout can finish appears after the next lookup has aged it.
std::vector<FakeBattleService::Settled> FakeBattleService::settled() const
{
    std::vector<Settled> finished;
    for (const auto& id : order_) {
        const auto& match = matches_.at(id);
        if (match.state == "finished" && match.result)
            finished.push_back(Settled { match.players, *match.result });
    }
    return finished;
}

// Adds a finished match that was never played, with no setup, keys or checkpoints. Both ids must
// be known characters, or `at` throws. The result is not checked here, and `ratedRecords` counts
// anything but "0" and "1" as a draw.
void FakeBattleService::recordFinished(
    const std::string& sender, const std::string& recipient, const std::string& result)
{
    Match match;
    match.id = randomHex(16);
    match.state = "finished";
    match.players = { sender, recipient };
    match.names = { state_.characters.at(sender).username, state_.characters.at(recipient).username };
    match.result = result;
    match.lastSeen = { now(), now() };
    order_.push_back(match.id);
    matches_[match.id] = std::move(match);
}

} // namespace fakeservice
