/*
 * Turns the JSON events of a peers frame into a Frame without keeping the rest of the document. A
 * stack of places records which open container the next value belongs to: starting a container
 * pushes the place its contents go to, ending it pops one, and the last key seen at that level
 * decides where a value lands. Containers that are not read are pushed as ignored, so the nesting
 * stays balanced while their contents are dropped. A handler method that returns false refuses the
 * whole frame, whereas a member of an unexpected kind is stored for the caller to judge.
 */
#include "PrylPresenceNetwork/RosterReader.hpp"

#include "PrylPresenceNetwork/JsonEventReader.hpp"

#include <cmath>
#include <limits>

namespace prylpresence::rosterreader {

namespace {

// Where the reader is: which container the next value belongs to.
enum class Place : std::uint8_t { frame, peers, entry, list, follower, ignored };

// A member name as the frame, an entry or a follower names it; `other` for any the roster does not read.
enum class Name : std::uint8_t { other, type, peers, money, party, partyDetails, follower, member };

struct Key {
    Name name = Name::other;
    Member member = Member::count;
};

Key frameKey(std::string_view key)
{
    if (key == "t")
        return { Name::type };
    if (key == "peers")
        return { Name::peers };
    if (key == "money")
        return { Name::money };
    return {};
}

// The same key means different things at different levels, such as "f", which is the facing here
// and the form in a follower, so each level has its own lookup.
Key entryKey(std::string_view key)
{
    static constexpr std::pair<std::string_view, Member> members[]
        = { { "o", Member::online }, { "id", Member::id }, { "rom", Member::rom }, { "g", Member::mapGroup },
              { "m", Member::mapNum }, { "x", Member::x }, { "y", Member::y }, { "f", Member::facing },
              { "tn", Member::trainerName }, { "name", Member::name }, { "pr", Member::priority },
              { "gd", Member::gender }, { "av", Member::avatar }, { "aw", Member::wheelie },
              { "nuzlocke", Member::nuzlocke }, { "money", Member::money } };
    if (key == "pt")
        return { Name::party };
    if (key == "pd")
        return { Name::partyDetails };
    if (key == "fl")
        return { Name::follower };
    for (const auto& [name, member] : members)
        if (key == name)
            return { Name::member, member };
    return {};
}

Key followerKey(std::string_view key)
{
    static constexpr std::pair<std::string_view, Member> members[] = { { "s", Member::species },
        { "f", Member::form }, { "sh", Member::shiny }, { "fe", Member::female } };
    for (const auto& [name, member] : members)
        if (key == name)
            return { Name::member, member };
    return {};
}

std::optional<std::int64_t> integralValue(double number)
{
    // 2^63 itself is already too large for the result, so the upper comparison includes it; 5.0
    // gives 5, and 5.5 gives nothing.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -0x1p63 || number >= 0x1p63)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// The text's events, kept only where the roster reads them. Returning false refuses the frame.
class Handler : public jsonevents::Events {
public:
    Frame frame;

    bool null() override { return scalar(OtherValue {}); }
    bool boolean(bool value) override { return scalar(value); }
    bool integer(std::int64_t value) override { return scalar(value); }
    bool unsignedInteger(std::uint64_t value) override
    {
        // 9223372036854775807 is the largest value accepted; one more refuses the frame, even
        // inside a member that is not read.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        return scalar(static_cast<std::int64_t>(value));
    }
    bool floating(double value) override
    {
        auto integral = integralValue(value);
        return integral && scalar(*integral);
    }
    bool text(std::string& value) override
    {
        // Only texts directly inside "pt" or "pd" are collected here, and the seventh and later
        // ones are dropped without refusing the frame. Other values in such a list go through
        // place(), which ignores them.
        if (!m_places.empty() && m_places.back() == Place::list) {
            if (m_list->size() < 6)
                m_list->push_back(std::move(value));
            return true;
        }
        return scalar(std::move(value));
    }
    bool startObject() override { return open(true); }
    bool startArray() override { return open(false); }
    bool endObject() override { return close(); }
    bool endArray() override { return close(); }
    bool key(std::string& key) override
    {
        // The stack is not empty here, since a key arrives only inside an object that open() has
        // pushed.
        switch (m_places.back()) {
        case Place::frame:
            m_frameKey = frameKey(key);
            break;
        case Place::entry:
            m_entryKey = entryKey(key);
            break;
        case Place::follower:
            m_followerKey = followerKey(key);
            break;
        default:
            break;
        }
        return true;
    }

private:
    Entry& entry() { return frame.entries.back(); }

    // Takes an entry of the frame's (last) "peers" array; those past the kept ones are only counted. True
    // when its members are to be read.
    bool addEntry(bool isObject)
    {
        frame.entryCount += 1;
        // The 256th entry raises the count to 256 but is not stored, so a caller can tell an
        // overlong roster from a full one.
        if (frame.entryCount > keptEntries)
            return false;
        frame.entries.emplace_back();
        frame.entries.back().isObject = isObject;
        return isObject;
    }

    // A value of the given kind where the frame's current key names it; returns where its contents go.
    Place placeInFrame(bool isArray, Value value)
    {
        switch (m_frameKey.name) {
        case Name::type:
            frame.type = std::move(value);
            break;
        case Name::money:
            frame.money = std::move(value);
            break;
        case Name::peers:
            // A repeated "peers" starts afresh: after an array of 300 entries and then one of 2,
            // the count is 2 and only those two are kept.
            frame.peersIsArray = isArray;
            frame.entryCount = 0;
            frame.entries.clear();
            return isArray ? Place::peers : Place::ignored;
        default:
            break;
        }
        return Place::ignored;
    }

    Place placeInEntry(bool isArray, bool isObject, Value value)
    {
        Entry& current = entry();
        switch (m_entryKey.name) {
        case Name::party:
        case Name::partyDetails:
            m_list = m_entryKey.name == Name::party ? &current.party : &current.partyDetails;
            // Cleared whatever the new value's kind, so a later "pt" that is not an array leaves
            // the list empty instead of keeping the earlier texts.
            m_list->clear();
            return isArray ? Place::list : Place::ignored;
        case Name::follower:
            // A null "fl" records false, which differs from an absent one: the codec drops the
            // entry for the first and reads no follower for the second.
            current.followerIsObject = isObject;
            // The follower's members share the entry's array. Without this reset, a repeated "fl"
            // holding only "s" would keep the form of the one before.
            for (Member member : { Member::species, Member::form, Member::shiny, Member::female })
                current.members[std::size_t(member)] = std::monostate {};
            return isObject ? Place::follower : Place::ignored;
        case Name::member:
            current.members[std::size_t(m_entryKey.member)] = std::move(value);
            break;
        default:
            break;
        }
        return Place::ignored;
    }

    // Any value: where it lands, and where its contents go when it is an object or an array.
    Place place(bool isArray, bool isObject, Value value)
    {
        switch (m_places.back()) {
        case Place::frame:
            return placeInFrame(isArray, std::move(value));
        case Place::peers:
            return addEntry(isObject) ? Place::entry : Place::ignored;
        case Place::entry:
            return placeInEntry(isArray, isObject, std::move(value));
        case Place::follower:
            if (m_followerKey.name == Name::member)
                entry().members[std::size_t(m_followerKey.member)] = std::move(value);
            return Place::ignored;
        default:
            return Place::ignored;
        }
    }

    bool scalar(Value value)
    {
        if (m_places.empty())
            return false; // the frame is no object
        place(false, false, std::move(value));
        return true;
    }

    bool open(bool isObject)
    {
        if (m_places.empty()) {
            if (!isObject)
                return false;
            m_places.push_back(Place::frame);
            return true;
        }
        // place() runs before the push, so the parent container decides. An object given for "x",
        // for example, is stored as OtherValue and its contents are ignored.
        m_places.push_back(place(!isObject, isObject, OtherValue {}));
        return true;
    }

    bool close()
    {
        m_places.pop_back();
        return true;
    }

    std::vector<Place> m_places;
    Key m_frameKey;
    Key m_entryKey;
    Key m_followerKey;
    // Points into the last entry. It is used only while that entry's list is open, when no entry
    // can be added, so growth of the vector cannot move its target meanwhile.
    std::vector<std::string>* m_list = nullptr;
};

} // namespace

std::optional<bool> boolean(const Value& value)
{
    const bool* held = std::get_if<bool>(&value);
    return held ? std::optional<bool>(*held) : std::nullopt;
}

std::optional<std::int64_t> integer(const Value& value)
{
    const std::int64_t* held = std::get_if<std::int64_t>(&value);
    return held ? std::optional<std::int64_t>(*held) : std::nullopt;
}

std::optional<std::string> text(const Value& value)
{
    const std::string* held = std::get_if<std::string>(&value);
    return held ? std::optional<std::string>(*held) : std::nullopt;
}

std::optional<Frame> read(std::string_view text)
{
    Handler handler;
    if (!jsonevents::read(text, handler))
        return std::nullopt;
    return std::move(handler.frame);
}

} // namespace prylpresence::rosterreader
