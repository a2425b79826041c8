/*
 * Writes the outgoing presence frames and reads the roster that comes back. Outgoing frames have
 * their identifiers, names, overworld positions and size checked, and a breach throws instead of
 * being repaired. Incoming data is judged at two levels: a frame of the wrong shape is refused as
 * a whole, while an entry with a bad required member is left out and several optional members are
 * cut, clamped or given defaults. roster() passes each entry the reader kept through readPeer(),
 * sharing one set of IDs so that a player appears at most once.
 */
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"

#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/PresenceJson.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"
#include "PrylPresenceNetwork/RosterReader.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>
#include <set>

namespace prylpresence {

namespace {

using presencejson::Json;

constexpr std::int64_t largestMoney = 999999;
constexpr std::size_t largestRoster = 255;
// The reader counts all entries but stores no more than keptEntries. With a larger limit here,
// roster() would accept frames whose last entries had been silently dropped.
static_assert(largestRoster <= rosterreader::keptEntries);

[[noreturn]] void refuseFrame()
{
    throw PresenceError(PresenceError::invalidMessage);
}

bool within(std::int64_t value, std::int64_t lowest, std::int64_t highest)
{
    return value >= lowest && value <= highest;
}

Json header(std::string_view type, std::string_view playerID, std::string_view name, std::string_view romID)
{
    // The ROM ID only has to be a valid identifier here; the 40-digit form is not demanded of our
    // own.
    if (!validID(playerID) || !validID(romID) || !validText(name, 32))
        refuseFrame();
    return Json { { "t", type }, { "id", playerID }, { "name", name }, { "rom", romID } };
}

std::string encodeFrame(const Json& frame)
{
    auto text = presencejson::encode(frame, TLSPresenceCodec::maximumOutgoingBytes);
    if (!text)
        refuseFrame();
    return *text;
}

bool validPartyDetail(const std::string& detail)
{
    return !detail.empty() && detail.size() <= 64 && std::all_of(detail.begin(), detail.end(), [](char byte) {
        return (byte >= '0' && byte <= '9') || byte == '.' || byte == ':';
    });
}

void checkPosition(const PresencePosition& position)
{
    // The text limits count characters, not bytes. An empty trainer name or party text passes, but
    // an empty party detail does not.
    bool valid = within(position.mapGroup, -1, 65535) && within(position.mapNum, -1, 65535)
        && within(position.x, -32768, 32767) && within(position.y, -32768, 32767)
        && within(position.facing, 0, 255) && within(position.priority, 0, 3) && within(position.gender, 0, 1)
        && (!position.avatar || within(*position.avatar, 0, 65535)) && validText(position.trainerName, 12)
        && position.party.size() <= 6 && position.partyDetails.size() <= 6
        && std::all_of(position.party.begin(), position.party.end(),
            [](const std::string& entry) { return validText(entry, 12); })
        && std::all_of(position.partyDetails.begin(), position.partyDetails.end(), validPartyDetail);
    if (!valid)
        refuseFrame();
}

std::string firstCharacters(const std::string& text, std::size_t count)
{
    // Plain ASCII no longer than the cut is kept whole without the grapheme search: each of its characters
    // is at least one byte.
    auto ascii = [](char byte) { return static_cast<unsigned char>(byte) < 0x80; };
    if (text.size() <= count && std::all_of(text.begin(), text.end(), ascii))
        return text;
    // Cuts by characters, so the result may hold more than `count` bytes; when no cut can be made,
    // the text becomes empty.
    return prylservices::unicodetext::firstCharacters(text, count).value_or(std::string());
}

std::vector<std::string> cutTexts(const std::vector<std::string>& texts, std::size_t characters)
{
    std::vector<std::string> cut;
    cut.reserve(texts.size());
    for (const auto& text : texts)
        cut.push_back(firstCharacters(text, characters));
    return cut;
}

// Absent: no follower. A follower that is there but wrong drops the whole entry.
struct FollowerReading {
    bool valid = true;
    std::optional<PresenceFollower> follower;
};

FollowerReading readFollower(const rosterreader::Entry& entry)
{
    using rosterreader::Member;
    if (!entry.followerIsObject)
        return {};
    auto species = rosterreader::integer(entry[Member::species]);
    auto form = rosterreader::integer(entry[Member::form]);
    auto shiny = rosterreader::boolean(entry[Member::shiny]);
    auto female = rosterreader::boolean(entry[Member::female]);
    // All four members must be there with their exact kinds: a "sh" of 1 instead of true makes the
    // follower invalid.
    if (!*entry.followerIsObject || !species || !form || !shiny || !female)
        return { false, std::nullopt };
    auto follower = PresenceFollower::make(*species, *form, *shiny, *female);
    return { follower.has_value(), follower };
}

std::optional<PresencePeer> readPeer(const rosterreader::Entry& entry, std::string_view playerID,
    std::string_view romID, std::set<std::string, std::less<>>& takenIDs)
{
    using rosterreader::Member;
    const auto integer = [&](Member member) { return rosterreader::integer(entry[member]); };
    const auto boolean = [&](Member member) { return rosterreader::boolean(entry[member]); };
    const auto text = [&](Member member) { return rosterreader::text(entry[member]); };
    // An absent "o", or one of another kind, gives an empty optional, which also differs from
    // true.
    if (!entry.isObject || boolean(Member::online) != true)
        return std::nullopt;
    auto id = text(Member::id);
    if (!id || !validID(*id) || *id == playerID)
        return std::nullopt;
    auto rom = text(Member::rom);
    // A peer with our own ROM ID passes whatever its form; any other must be a 40-digit hash.
    if (!rom || (*rom != romID && !validROM(*rom)))
        return std::nullopt;
    auto mapGroup = integer(Member::mapGroup);
    auto mapNum = integer(Member::mapNum);
    auto x = integer(Member::x);
    auto y = integer(Member::y);
    if (!mapGroup || !mapNum || !x || !y || !within(*mapGroup, -1, 65535) || !within(*mapNum, -1, 65535)
        || !within(*x, -32768, 32767) || !within(*y, -32768, 32767))
        return std::nullopt;
    // An ID is taken only once the checks above pass, so an offline entry does not block a later
    // good one. The first entry to get here wins, and it keeps the ID even if a check below drops
    // it.
    if (!takenIDs.insert(*id).second)
        return std::nullopt;
    auto nuzlocke = boolean(Member::nuzlocke);
    // Absent counts as false, but a member that is there must be a boolean; null or 1 drops the
    // entry.
    if (!std::holds_alternative<std::monostate>(entry[Member::nuzlocke]) && !nuzlocke)
        return std::nullopt;
    auto follower = readFollower(entry);
    if (!follower.valid)
        return std::nullopt;

    PresencePosition position;
    position.mapGroup = *mapGroup;
    position.mapNum = *mapNum;
    position.x = *x;
    position.y = *y;
    position.facing = integer(Member::facing).value_or(1);
    position.inOverworld = true;
    position.trainerName = firstCharacters(text(Member::trainerName).value_or(""), 12);
    position.party = cutTexts(entry.party, 12);
    position.partyDetails = cutTexts(entry.partyDetails, 64);
    // Without a number the priority is 2; 7 becomes 3 and -4 becomes 0.
    position.priority = std::clamp<std::int64_t>(integer(Member::priority).value_or(2), 0, 3);
    position.gender = integer(Member::gender) == 1 ? 1 : 0;
    auto avatar = integer(Member::avatar);
    // An avatar outside the range is left unset and the entry stays.
    if (avatar && within(*avatar, 0, 65535))
        position.avatar = avatar;
    position.wheelie = boolean(Member::wheelie).value_or(false);
    position.follower = follower.follower;

    auto name = firstCharacters(text(Member::name).value_or(""), 32);
    // The trainer name stands in for an empty name, and "Player" for both, so a peer's name is not
    // empty.
    if (name.empty())
        name = position.trainerName.empty() ? "Player" : position.trainerName;
    return PresencePeer { *id, name, *rom, std::move(position), nuzlocke.value_or(false),
        peerMoney(integer(Member::money)) };
}

} // namespace

std::optional<std::int64_t> peerMoney(std::optional<std::int64_t> money)
{
    // 0 and 999999 pass, while 1000000 gives nothing instead of being clamped.
    return money && within(*money, 0, largestMoney) ? money : std::nullopt;
}

namespace TLSPresenceCodec {

std::string hello(std::string_view playerID, std::string_view name, std::string_view romID)
{
    auto frame = header("hi", playerID, name, romID);
    frame["chat"] = 1;
    frame["follower_max"] = 493;
    return encodeFrame(frame);
}

std::string position(const std::optional<PresencePosition>& position, std::string_view playerID,
    std::string_view name, std::string_view romID)
{
    auto frame = header("p", playerID, name, romID);
    // No position and one outside the overworld give the same frame; the position's own values are
    // neither checked nor sent.
    if (!position || !position->inOverworld) {
        frame.update(Json { { "g", -1 }, { "m", -1 }, { "x", 0 }, { "y", 0 }, { "f", 1 }, { "o", false } });
        return encodeFrame(frame);
    }
    checkPosition(*position);
    frame.update(Json { { "g", position->mapGroup }, { "m", position->mapNum }, { "x", position->x },
        { "y", position->y }, { "f", position->facing }, { "o", true }, { "tn", position->trainerName },
        { "pt", position->party }, { "pd", position->partyDetails }, { "pr", position->priority },
        { "gd", position->gender } });
    // The wheelie flag is sent only together with an avatar.
    if (position->avatar) {
        frame["av"] = *position->avatar;
        frame["aw"] = position->wheelie;
    }
    if (const auto& follower = position->follower) {
        frame["fl"] = Json { { "s", follower->species }, { "f", follower->form }, { "sh", follower->shiny },
            { "fe", follower->female } };
    }
    return encodeFrame(frame);
}

std::string goodbye(std::string_view playerID)
{
    if (!validID(playerID))
        refuseFrame();
    return encodeFrame(Json { { "t", "bye" }, { "id", playerID } });
}

PresenceRoster roster(std::string_view text, std::string_view playerID, std::string_view romID)
{
    // Checked before the text is parsed, so an oversized frame costs no parsing.
    if (text.size() > maximumIncomingBytes)
        refuseFrame();
    auto frame = rosterreader::read(text);
    // A missing or non-text "t" gives an empty optional, which is unequal to "peers" and so
    // refuses the frame. Testing `frame` first guards the reads after it.
    if (!frame || rosterreader::text(frame->type) != "peers" || !frame->peersIsArray
        || frame->entryCount > largestRoster)
        refuseFrame();
    PresenceRoster result;
    std::set<std::string, std::less<>> takenIDs;
    for (const auto& entry : frame->entries) {
        if (auto peer = readPeer(entry, playerID, romID, takenIDs))
            result.peers.push_back(std::move(*peer));
    }
    result.money = peerMoney(rosterreader::integer(frame->money));
    return result;
}

} // namespace TLSPresenceCodec

} // namespace prylpresence
