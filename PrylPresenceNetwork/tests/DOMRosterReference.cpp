#include "DOMRosterReference.hpp"

#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/PresenceJson.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>
#include <set>

namespace prylpresence::testing {

namespace {

using presencejson::Json;

constexpr std::size_t largestRoster = 255;

[[noreturn]] void refuseFrame()
{
    throw PresenceError(PresenceError::invalidMessage);
}

bool within(std::int64_t value, std::int64_t lowest, std::int64_t highest)
{
    return value >= lowest && value <= highest;
}

// Readers of one roster entry's members.
std::optional<std::int64_t> integerMember(const Json& entry, std::string_view key)
{
    const Json* value = presencejson::member(entry, key);
    return value ? presencejson::integer(*value) : std::nullopt;
}

std::optional<bool> boolMember(const Json& entry, std::string_view key)
{
    const Json* value = presencejson::member(entry, key);
    return value && value->is_boolean() ? std::optional<bool>(value->get<bool>()) : std::nullopt;
}

std::optional<std::string> stringMember(const Json& entry, std::string_view key)
{
    const Json* value = presencejson::member(entry, key);
    return value && value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

std::string firstCharacters(const std::string& text, std::size_t count)
{
    // Plain ASCII no longer than the cut is kept whole without the grapheme search: each of its characters
    // is at least one byte.
    auto ascii = [](char byte) { return static_cast<unsigned char>(byte) < 0x80; };
    if (text.size() <= count && std::all_of(text.begin(), text.end(), ascii))
        return text;
    return prylservices::unicodetext::firstCharacters(text, count).value_or(std::string());
}

std::vector<std::string> stringList(const Json& entry, std::string_view key, std::size_t characters)
{
    std::vector<std::string> list;
    const Json* value = presencejson::member(entry, key);
    if (!value || !value->is_array())
        return list;
    for (const auto& element : *value) {
        if (list.size() == 6)
            break;
        if (element.is_string())
            list.push_back(firstCharacters(element.get<std::string>(), characters));
    }
    return list;
}

// Absent: no follower. A follower that is there but wrong drops the whole entry.
struct FollowerReading {
    bool valid = true;
    std::optional<PresenceFollower> follower;
};

FollowerReading readFollower(const Json& entry)
{
    const Json* value = presencejson::member(entry, "fl");
    if (!value)
        return {};
    auto species = integerMember(*value, "s");
    auto form = integerMember(*value, "f");
    auto shiny = boolMember(*value, "sh");
    auto female = boolMember(*value, "fe");
    if (!value->is_object() || !species || !form || !shiny || !female || !within(*species, 1, 493)
        || !within(*form, 0, 27))
        return { false, std::nullopt };
    return { true, PresenceFollower::make(*species, *form, *shiny, *female) };
}

const Json* rosterEntries(const Json& frame)
{
    const Json* type = presencejson::member(frame, "t");
    const Json* entries = presencejson::member(frame, "peers");
    if (!type || *type != "peers" || !entries || !entries->is_array() || entries->size() > largestRoster)
        return nullptr;
    return entries;
}

std::optional<Json> rosterFrame(std::string_view text)
{
    if (text.size() > TLSPresenceCodec::maximumIncomingBytes)
        return std::nullopt;
    auto frame = presencejson::parse(text);
    if (!frame || !rosterEntries(*frame))
        return std::nullopt;
    return frame;
}

std::optional<PresencePeer> readPeer(
    const Json& entry, std::string_view playerID, std::string_view romID, std::set<std::string>& takenIDs)
{
    if (!entry.is_object() || boolMember(entry, "o") != true)
        return std::nullopt;
    auto id = stringMember(entry, "id");
    if (!id || !validID(*id) || *id == playerID)
        return std::nullopt;
    auto rom = stringMember(entry, "rom");
    if (!rom || (*rom != romID && !validROM(*rom)))
        return std::nullopt;
    auto mapGroup = integerMember(entry, "g");
    auto mapNum = integerMember(entry, "m");
    auto x = integerMember(entry, "x");
    auto y = integerMember(entry, "y");
    if (!mapGroup || !mapNum || !x || !y || !within(*mapGroup, -1, 65535) || !within(*mapNum, -1, 65535)
        || !within(*x, -32768, 32767) || !within(*y, -32768, 32767))
        return std::nullopt;
    if (!takenIDs.insert(*id).second)
        return std::nullopt;
    auto nuzlocke = boolMember(entry, "nuzlocke");
    if (presencejson::member(entry, "nuzlocke") && !nuzlocke)
        return std::nullopt;
    auto follower = readFollower(entry);
    if (!follower.valid)
        return std::nullopt;

    PresencePosition position;
    position.mapGroup = *mapGroup;
    position.mapNum = *mapNum;
    position.x = *x;
    position.y = *y;
    position.facing = integerMember(entry, "f").value_or(1);
    position.inOverworld = true;
    position.trainerName = firstCharacters(stringMember(entry, "tn").value_or(""), 12);
    position.party = stringList(entry, "pt", 12);
    position.partyDetails = stringList(entry, "pd", 64);
    position.priority = std::clamp<std::int64_t>(integerMember(entry, "pr").value_or(2), 0, 3);
    position.gender = integerMember(entry, "gd") == 1 ? 1 : 0;
    auto avatar = integerMember(entry, "av");
    if (avatar && within(*avatar, 0, 65535))
        position.avatar = avatar;
    position.wheelie = boolMember(entry, "aw").value_or(false);
    position.follower = follower.follower;

    auto name = firstCharacters(stringMember(entry, "name").value_or(""), 32);
    if (name.empty())
        name = position.trainerName.empty() ? "Player" : position.trainerName;
    return PresencePeer { *id, name, *rom, std::move(position), nuzlocke.value_or(false),
        peerMoney(integerMember(entry, "money")) };
}

} // namespace

TLSPresenceCodec::PresenceRoster domRoster(
    std::string_view text, std::string_view playerID, std::string_view romID)
{
    auto frame = rosterFrame(text);
    if (!frame)
        refuseFrame();
    TLSPresenceCodec::PresenceRoster result;
    std::set<std::string> takenIDs;
    for (const auto& entry : *rosterEntries(*frame)) {
        if (auto peer = readPeer(entry, playerID, romID, takenIDs))
            result.peers.push_back(std::move(*peer));
    }
    result.money = peerMoney(integerMember(*frame, "money"));
    return result;
}

} // namespace prylpresence::testing
