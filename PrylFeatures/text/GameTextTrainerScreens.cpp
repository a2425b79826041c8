/*
 * Reads the trainer card and the title menu out of game memory and words them as a MenuState ready
 * to be spoken. Both state readers take their addresses and flag numbers from the MenuLayout and
 * give nullopt when the expected screen is not recognised or a read they depend on fails. Smaller
 * pieces that cannot be read, such as a name, are left out of the sentence instead. The title
 * menu's "Continue" row adds saveFileSummary, which shares the badge count and the play time
 * wording with the front of the card.
 */
#include "PrylFeatures/profiles/GameProfileLayouts.hpp"
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::int64_t cardStateSize = 32;
// Compared after bit 0 of the state byte is cleared, so 10 and 11 both count as shown.
constexpr std::uint8_t cardShown = 10;
constexpr std::size_t cardBack = 8;
constexpr std::size_t cardHallOfFame = 11;
constexpr std::size_t cardLinkBattles = 12;
constexpr std::size_t cardTrades = 16;
constexpr std::int64_t cardTextLength = 70;
constexpr std::int64_t cardRecordSize = 100;
constexpr std::size_t cardName = 48;
constexpr std::size_t cardTrainerId = 14;
constexpr std::size_t cardMoney = 36;
constexpr std::size_t cardPokedex = 12;
constexpr std::uint32_t playTimeHours = profile::SaveBlocks::playTime;
constexpr std::uint32_t playTimeMinutes = profile::SaveBlocks::playTime + 2;
constexpr std::int64_t mostShownHours = 999;
constexpr std::int64_t mostShownMinutes = 59;
constexpr int badges = 8;
constexpr int screenTaskCount = 16;
constexpr std::size_t screenTaskSize = 40;
constexpr std::size_t screenTaskActive = 4;
constexpr std::size_t taskMenuType = 8;
constexpr std::size_t taskMenuItem = 10;
// Must reach past the last seen flag: number 386 sits in byte 40 + 385 / 8 = 88. The play time and
// dexMagicOffset are indexed in the same bytes, so they have to lie below 92 too.
constexpr std::int64_t saveSummaryRead = 92;
constexpr std::size_t saveSeenFlags = 40;
constexpr int nationalDexSize = 386;
constexpr int kantoDexSize = 151;

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ". ") + part;
    return text;
}

} // namespace

// Relies on the badge flags having consecutive numbers: a first flag of 100 means 100 to 107 are
// tested.
int GameTextReader::badgeCount(const MenuLayout& menus) const
{
    int count = 0;
    for (int badge = 0; badge < badges; ++badge)
        count += isFlagSet(menus, std::uint32_t(menus.flagBadge01 + badge));
    return count;
}

// Only the number 1 takes the singular, so 1 and 0 give "1 hour 0 minutes". Limits are left to the
// caller.
std::string GameTextReader::playTimePhrase(std::int64_t hours, std::int64_t minutes)
{
    return std::to_string(hours) + " hour" + (hours == 1 ? "" : "s") + " " + std::to_string(minutes)
        + " minute" + (minutes == 1 ? "" : "s");
}

std::optional<MenuState> GameTextReader::trainerCardState(const MenuLayout& menus) const
{
    const auto card = pointer(menus.trainerCardPointer);
    const auto state = card ? read(*card, cardStateSize) : std::nullopt;
    if (!state || ((*state)[0] & ~1) != cardShown)
        return std::nullopt;
    std::vector<std::string> parts;
    if ((*state)[cardBack] != 0) {
        if (menus.trainerCardStrings.empty())
            return std::nullopt;
        // An index beyond the layout's list gives nullopt just like a failed read, so a game with
        // fewer strings loses single lines and not the whole card.
        const auto string = [&](std::size_t index) -> std::optional<std::string> {
            if (index >= menus.trainerCardStrings.size())
                return std::nullopt;
            const auto bytes = read(*card + std::uint32_t(menus.trainerCardStrings[index]), cardTextLength);
            return bytes ? proseText(*bytes) : std::nullopt;
        };
        if (const auto first = string(0))
            parts.push_back(*first);
        if (const auto debut = string(1); (*state)[cardHallOfFame] != 0 && debut)
            parts.push_back("Hall of Fame debut " + *debut);
        // The three strings form one line, which is dropped if one is missing or the state byte is
        // zero. String 3 is not used.
        if (const auto title = string(2), wins = string(4), losses = string(5);
            (*state)[cardLinkBattles] != 0 && title && wins && losses)
            parts.push_back(*title + ": " + *wins + " wins, " + *losses + " losses");
        if (const auto title = string(6), count = string(7); (*state)[cardTrades] != 0 && title && count)
            parts.push_back(*title + ": " + *count);
        // The fallback keeps the speech from being empty when no line of the back applies.
        return MenuState { "trainerCard", "back", parts.empty() ? "Back of trainer card" : joined(parts) };
    }
    const auto record = read(*card + menus.trainerCardSnapshot, cardRecordSize);
    if (!record)
        return std::nullopt;
    const std::span<const std::uint8_t> fields = *record;
    parts.push_back("Trainer card");
    if (const auto name = nameText(fields.subspan(cardName, 8)))
        parts.push_back("Name: " + *name);
    parts.push_back("ID number " + std::to_string(littleEndianHalf(fields.subspan(cardTrainerId))));
    parts.push_back("Money: " + std::to_string(littleEndianWord(fields.subspan(cardMoney))));
    parts.push_back("Pokédex: " + std::to_string(littleEndianHalf(fields.subspan(cardPokedex))));
    // The time comes from the save block, not from the card's record, so failing to read it costs
    // only this part.
    const auto block = saveBlock2(menus);
    // Three bytes cover the 16-bit hours and the minutes byte after them. The limits apply
    // separately: 1200 hours 75 minutes is spoken as "999 hours 59 minutes".
    if (const auto time = block ? read(*block + playTimeHours, 3) : std::nullopt)
        parts.push_back("Time: "
            + playTimePhrase(std::min<std::int64_t>(littleEndianHalf(*time), mostShownHours),
                std::min<std::int64_t>((*time)[2], mostShownMinutes)));
    const auto count = badgeCount(menus);
    parts.push_back(count == 1 ? "1 badge" : std::to_string(count) + " badges");
    return MenuState { "trainerCard", "front", joined(parts) };
}

std::optional<MenuState> GameTextReader::mainMenuState(const MenuLayout& menus) const
{
    const auto tasks = menus.tasks ? read(menus.tasks, screenTaskCount * screenTaskSize) : std::nullopt;
    if (!tasks)
        return std::nullopt;
    for (int index = 0; index < screenTaskCount; ++index) {
        const auto task = std::span(*tasks).subspan(std::size_t(index) * screenTaskSize, screenTaskSize);
        // Pointers to Thumb code carry bit 0, while the layout's addresses have it clear.
        const auto function = littleEndianWord(task) & ~std::uint32_t(1);
        // The zero test matters: without it, a layout lacking the highlight task would match an
        // active task whose function word is 0.
        if (task[screenTaskActive] == 0
            || (function != menus.taskMainMenuInput
                && (menus.taskMainMenuHighlight == 0 || function != menus.taskMainMenuHighlight)))
            continue;
        const auto type = littleEndianHalf(task.subspan(taskMenuType));
        const auto item = littleEndianHalf(task.subspan(taskMenuItem));
        // Type and item come straight from memory, so both are checked before indexing. A mismatch
        // ends the search; later tasks are not tried.
        if (type >= menus.mainMenuShapes.size() || item >= menus.mainMenuShapes[type].size())
            return std::nullopt;
        auto label = menus.mainMenuShapes[type][item];
        if (const auto summary = label == "Continue" ? saveFileSummary(menus) : std::nullopt)
            label += ". " + *summary;
        return MenuState { "mainMenu", "main-" + std::to_string(type) + "-" + std::to_string(item), label };
    }
    return std::nullopt;
}

std::optional<std::string> GameTextReader::saveFileSummary(const MenuLayout& menus) const
{
    const auto block = saveBlock2(menus);
    const auto save = block ? read(*block, saveSummaryRead) : std::nullopt;
    if (!save)
        return std::nullopt;
    const std::span<const std::uint8_t> fields = *save;
    std::vector<std::string> parts;
    if (const auto name = nameText(fields.first(8)))
        parts.push_back("Player " + *name);
    // Until this flag is set the summary has no Pokédex part, not even a zero.
    if (isFlagSet(menus, std::uint32_t(menus.flagPokedexGet))) {
        const bool national = fields[std::size_t(menus.dexMagicOffset)] == menus.dexMagicValue;
        int seen = 0;
        // Numbers start at 1 but bits at 0: number 10 is bit 1 of byte 40 + 1 = 41.
        for (int number = 1; number <= (national ? nationalDexSize : kantoDexSize); ++number)
            seen += (fields[saveSeenFlags + std::size_t(number - 1) / 8] >> ((number - 1) % 8)) & 1;
        parts.push_back("Pokédex " + std::to_string(seen));
    }
    parts.push_back(
        "Time " + playTimePhrase(littleEndianHalf(fields.subspan(playTimeHours)), fields[playTimeMinutes]));
    parts.push_back("Badges " + std::to_string(badgeCount(menus)));
    return joined(parts);
}

} // namespace prylfeatures
