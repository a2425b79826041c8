/*
 * Turns a friendship value and a roll into a finished reply. message() lets tier() choose a row of
 * the shared table, takes the entry at the roll modulo that row's size, and fills the placeholders
 * in its own copy, so the table keeps its placeholders for the next call. That table is the only
 * state: it is built on first use and not written afterwards.
 */
#include "PrylFeatures/world/FollowerTalkLines.hpp"

namespace prylfeatures::FollowerTalkLines {

namespace {

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search resumes behind the inserted value, so a name that itself contains the placeholder
    // is not expanded again and the loop ends. The placeholder must not be empty, as an empty one
    // would be found at every position.
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

const std::vector<std::vector<Message>>& tiers()
{
    // Rows run in the order of tier()'s results and differ in length: 10, 12, 12, 9 and 8
    // messages. A message listed twice, as in the first row, comes up for twice as many rolls.
    static const std::vector<std::vector<Message>> table {
        {
            { "{mon} is loafing around." },
            { "{mon} does not look happy with you." },
            { "{mon} faced the other way in defiance." },
            { "{mon} glares at you..." },
            { "{mon} turned away..." },
            { "{mon} tries to intimidate you..." },
            { "{mon} is loafing around." },
            { "{mon} looks angry for some reason..." },
            { "{mon} doesn't seem used to its own name yet..." },
            { "{mon} tries to chew on your shoe..." },
        },
        {
            { "{mon} seems a bit uneasy." },
            { "{mon} seems unhappy somehow." },
            { "{mon} seems a bit tired." },
            { "{mon} surveyed the area..." },
            { "{mon} stares at your feet." },
            { "{mon} is somehow fighting off sleep..." },
            { "{mon} is staring off into space." },
            { "{mon} seems a bit nervous." },
            { "{mon} seems intent at looking at your footprints." },
            { "{mon} is making an unhappy face." },
            { "{mon} was caught playing with a screw from a Bicycle." },
            { "{mon} seems to be a little hesitant..." },
        },
        {
            { "{mon} stares at you in anticipation..." },
            { "{mon} is happy but shy." },
            { "{mon} nodded slightly." },
            { "{mon} is standing guard." },
            { "{mon} is looking this way and smiling." },
            { "{mon} roared." },
            { "{mon} looked off into the distance and barked." },
            { "{mon} stops to sniff at some flowers." },
            { "{mon} poked you..." },
            { "{mon} stomped on the ground to get your attention." },
            { "{mon} seems a little hungry." },
            { "{mon} yawned loudly!" },
        },
        {
            { "{mon} seems quite happy!" },
            { "{mon} looks like it wants to lead!" },
            { "{mon} is looking around, taking in all of the sights!" },
            { "{mon} is calm and composed!" },
            { "{mon} shouts out with glee!" },
            { "{mon} could stare at you all day!" },
            { "{mon} seems to be feeling great about walking with you!" },
            { "{mon} is eager to keep on going!" },
            { "{mon} is full of life!" },
        },
        {
            { "{mon} gives you a hug!" },
            { "{mon} faced you and grinned." },
            { "{mon} is excited about their next adventure." },
            { "{mon} is feeling playful.", "{player} tickled {mon}!" },
            { "{mon} happily follows along behind you." },
            { "{mon} is keeping close to you!" },
            { "{mon} looks very happy!" },
            { "{mon} is jumping for joy!" },
        },
    };
    return table;
}

int tier(std::int64_t friendship)
{
    // Each bound belongs to the tier above it: 99 gives 0, 100 gives 1, 249 gives 3 and 250 gives
    // 4. A negative value falls into tier 0.
    if (friendship < 100)
        return 0;
    if (friendship < 150)
        return 1;
    if (friendship < 200)
        return 2;
    if (friendship < 250)
        return 3;
    return 4;
}

FollowerTalkMessage message(
    std::int64_t friendship, std::uint32_t roll, const std::string& name, const std::string& player)
{
    const auto& messages = tiers()[static_cast<std::size_t>(tier(friendship))];
    // A copy, because the lines are edited below. Friendship 120 with roll 25 lands in tier 1,
    // whose 12 messages make the index 1: "{mon} seems unhappy somehow." No row may be empty, or
    // the modulo would divide by zero.
    Message lines = messages[roll % static_cast<std::uint32_t>(messages.size())];
    for (auto& line : lines) {
        replaceAll(line, "{mon}", name);
        replaceAll(line, "{player}", player);
    }
    return { name, std::move(lines) };
}

} // namespace prylfeatures::FollowerTalkLines
