#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Reads a "peers" frame straight from its text into the members the roster uses, without building the JSON
// tree: a full roster is half a megabyte. Where a member repeats, its last value counts, as in the tree.
namespace prylpresence::rosterreader {

// A member of any other kind (null, an object or an array where none is read).
struct OtherValue {
    bool operator==(const OtherValue&) const = default;
};
// Absent, another kind, a boolean, a number (always an integer: any other number refuses the frame) or a
// text.
using Value = std::variant<std::monostate, OtherValue, bool, std::int64_t, std::string>;

std::optional<bool> boolean(const Value& value);
std::optional<std::int64_t> integer(const Value& value);
std::optional<std::string> text(const Value& value);

// The members of a roster entry, and of its follower object.
enum class Member : std::uint8_t {
    online,
    id,
    rom,
    mapGroup,
    mapNum,
    x,
    y,
    facing,
    trainerName,
    name,
    priority,
    gender,
    avatar,
    wheelie,
    nuzlocke,
    money,
    species,
    form,
    shiny,
    female,
    count,
};

struct Entry {
    bool isObject = false;
    std::array<Value, std::size_t(Member::count)> members;
    // The first six texts of "pt" and "pd" when they are arrays; empty otherwise.
    std::vector<std::string> party;
    std::vector<std::string> partyDetails;
    // "fl": absent (nothing), an object (true; its members are read into `members`) or another kind.
    std::optional<bool> followerIsObject;

    const Value& operator[](Member member) const { return members[std::size_t(member)]; }
};

struct Frame {
    Value type;
    Value money;
    bool peersIsArray = false;
    std::size_t entryCount = 0;
    std::vector<Entry> entries; // the first `keptEntries` of them
};

inline constexpr std::size_t keptEntries = 255;

// Nothing when the text is no JSON object in which every number is an integer (of 64 signed bits; an
// integral float in range counts).
std::optional<Frame> read(std::string_view text);

} // namespace prylpresence::rosterreader
