/*
 * Reads battle state from game memory: the action or move menu being used, whether a text is a
 * battler's nameplate, and the level of a battler that a message introduces. Menu reading first
 * finds the battler whose controller is choosing, then uses its index to pick the cursor and the
 * record. Nameplate and level matching compare nicknames stripped to letters and numbers, ignoring
 * case. A failed read leads to no answer, a shorter label or a skipped battler.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace prylfeatures {
namespace {

constexpr std::uint32_t battlerRecordSize = 88;
// Records lie 88 bytes apart, but only the first 60 are read: enough for the last field used, the
// PP bonuses at offset 59. Using a later field means raising this.
constexpr std::int64_t battlerRecordRead = 60;
constexpr std::size_t battlerMoves = 12;
constexpr std::size_t battlerPP = 36;
constexpr std::size_t battlerLevelByte = 42;
constexpr std::size_t battlerNickname = 48;
constexpr std::int64_t nicknameLength = 11;
constexpr std::size_t battlerPPBonuses = 59;
constexpr int mostBattlers = 4;
constexpr int lastCursor = 3;
constexpr std::uint32_t battleMoveSize = 12;
// Five bytes reach the base PP at offset 4, the last field used.
constexpr std::int64_t battleMoveRead = 5;
constexpr std::size_t battleMoveType = 2;
constexpr std::size_t battleMoveBasePP = 4;
constexpr int highestLevel = 100;
constexpr std::array<const char*, 4> actionLabels { "Fight", "Bag", "Pokémon", "Run" };

// The runs of letters and numbers in `text`, in order.
std::vector<QString> alphanumericRuns(std::string_view text)
{
    // Starts with one empty run to append to. A separator opens a new run only after a filled one,
    // so "GO! MEW!" gives GO and MEW, and the empty run left at the end is dropped.
    std::vector<QString> runs(1);
    for (const auto& character : prylreading::characters(prylreading::fromUtf8(text))) {
        if (prylreading::isLetter(character) || prylreading::isNumber(character))
            runs.back() += character;
        else if (!runs.back().isEmpty())
            runs.emplace_back();
    }
    if (runs.back().isEmpty())
        runs.pop_back();
    return runs;
}

QString alphanumeric(std::string_view text)
{
    QString joined;
    for (const auto& run : alphanumericRuns(text))
        joined += run;
    return joined;
}

// A battler's nickname, letters and numbers alone.
QString nickname(std::span<const std::uint8_t> record)
{
    std::string text;
    for (const auto& page : GameTextReader::decodePages(record.subspan(battlerNickname, nicknameLength)))
        text += page.text;
    return alphanumeric(text);
}

} // namespace

std::optional<int> GameTextReader::battlerCount(const MenuLayout& menus) const
{
    const auto count = menus.battlersCount ? read(menus.battlersCount, 1) : std::nullopt;
    if (!count)
        return std::nullopt;
    // The cap keeps an out-of-range byte in memory from sending the callers' loops past the fourth
    // record.
    return std::min(int((*count)[0]), mostBattlers);
}

std::optional<std::vector<std::uint8_t>> GameTextReader::battlerRecord(
    const MenuLayout& menus, int battler) const
{
    return read(menus.battleMons + std::uint32_t(battler) * battlerRecordSize, battlerRecordRead);
}

std::optional<GameTextReader::ChoosingBattler> GameTextReader::choosingBattler(const MenuLayout& menus) const
{
    const auto count = menus.battlerControllers ? battlerCount(menus) : std::nullopt;
    for (int battler = 0; battler < count.value_or(0); ++battler) {
        const auto word = read(menus.battlerControllers + std::uint32_t(battler) * 4, 4);
        // Bit 0 of a stored function pointer marks Thumb code, so it is cleared before comparing
        // with the layout's addresses. A failed read becomes 0, and the test of the word below
        // keeps that from matching a callback that is 0 in the layout.
        const auto controller = word ? littleEndianWord(*word) & ~std::uint32_t(1) : 0;
        if (word && (controller == menus.cbChooseAction || controller == menus.cbChooseMove))
            return ChoosingBattler { battler, controller };
    }
    return std::nullopt;
}

bool GameTextReader::isBattleMoveMenuOpen() const
{
    const auto* menus = menuLayout();
    const auto choosing = menus ? choosingBattler(*menus) : std::nullopt;
    return choosing && choosing->controller == menus->cbChooseMove;
}

std::optional<MenuState> GameTextReader::battleMenuState(const MenuLayout& menus) const
{
    const auto choosing = choosingBattler(menus);
    if (!choosing)
        return std::nullopt;
    const auto battler = std::uint32_t(choosing->index);
    if (choosing->controller == menus.cbChooseAction) {
        const auto cursor = read(menus.actionCursor + battler, 1);
        // The same bound keeps the index inside the four action labels here and inside the four
        // move slots below.
        if (!cursor || (*cursor)[0] > lastCursor)
            return std::nullopt;
        return MenuState { "battleAction", "action-" + std::to_string((*cursor)[0]),
            actionLabels[(*cursor)[0]] };
    }
    // Only the two callbacks are ever returned as choosing, so this point is reached for the move
    // menu alone.
    const auto slotByte = read(menus.moveCursor + battler, 1);
    if (!slotByte || (*slotByte)[0] > lastCursor)
        return std::nullopt;
    const auto slot = (*slotByte)[0];
    const auto record = battlerRecord(menus, choosing->index);
    if (!record)
        return std::nullopt;
    const std::span<const std::uint8_t> fields = *record;
    // Move numbers are 16-bit, low byte first: slot 2 is read from bytes 16 and 17.
    const auto move = fields[battlerMoves + 2 * slot] | fields[battlerMoves + 2 * slot + 1] << 8;
    auto name = moveName(menus, move);
    if (!name)
        return std::nullopt;
    const int pp = fields[battlerPP + slot];
    const auto details
        = menus.battleMoves ? read(menus.battleMoves + move * battleMoveSize, battleMoveRead) : std::nullopt;
    // Type and PP are extras: without the move's data the label is the move name alone.
    if (details) {
        const auto type = (*details)[battleMoveType];
        const auto typeName = menus.typeNames && type <= lastType
            ? tableName(menus.typeNames + std::uint32_t(type * typeNameLength), typeNameLength)
            : std::nullopt;
        if (typeName)
            *name += ". " + *typeName;
        const int base = (*details)[battleMoveBasePP];
        // The bonus byte packs two bits per slot, and each step adds a fifth of the base. With a
        // byte of 8, slot 1 has bonus 2, so a base of 35 gives 35 + 70 / 5 = 49. Multiplying
        // before dividing keeps the rounding to one step.
        const int bonus = (fields[battlerPPBonuses] >> (slot * 2)) & 3;
        if (const auto maxPP = base + base * bonus / 5; maxPP != 0)
            *name += ". " + std::to_string(pp) + " of " + std::to_string(maxPP) + " PP";
    }
    // The key includes the PP left, so the same move in the same slot gets a new key once its PP
    // changes.
    return MenuState { "battleMove",
        "move-" + std::to_string(slot) + "-" + std::to_string(move) + "-" + std::to_string(pp), *name };
}

bool GameTextReader::isBattlerNameplate(std::string_view text) const
{
    const auto* menus = menuLayout();
    if (!menus || menus->battleMons == 0)
        return false;
    const auto count = battlerCount(*menus);
    // The whole text must equal the nickname: "PIKA" matches, while "PIKA Lv5" becomes "pikalv5"
    // and does not. A text without letters or numbers matches nothing.
    const auto key = alphanumeric(text).toLower();
    if (!count || key.isEmpty())
        return false;
    for (int battler = 0; battler < *count; ++battler)
        if (const auto record = battlerRecord(*menus, battler))
            if (const auto name = nickname(*record).toLower(); !name.isEmpty() && name == key)
                return true;
    return false;
}

std::optional<int> GameTextReader::battlerLevel(std::string_view introducedBy) const
{
    const auto* menus = menuLayout();
    if (!menus || menus->battleMons == 0)
        return std::nullopt;
    const auto upper = prylreading::fromUtf8(introducedBy).toUpper();
    const bool sendingOut = upper.startsWith(u"GO! ");
    if (!upper.contains(u"APPEARED") && !upper.contains(u"SENT OUT") && !sendingOut)
        return std::nullopt;
    const auto count = battlerCount(*menus);
    if (!count)
        return std::nullopt;
    // Whole words are compared, so a battler named MEW is not found in a message about MEWTWO.
    std::set<QString> words;
    for (const auto& run : alphanumericRuns(introducedBy))
        words.insert(run.toUpper());
    // The player's battlers have even indices: one sent out is searched for among them first.
    std::vector<int> candidates;
    for (int battler = 0; battler < *count; ++battler)
        candidates.push_back(battler);
    // Being stable, this keeps index order within each side: of four battlers, "Go! " gives 0, 2,
    // 1, 3 and the other messages 1, 3, 0, 2. When both sides share a nickname, the order decides
    // whose level is returned.
    std::stable_partition(
        candidates.begin(), candidates.end(), [&](int battler) { return (battler % 2 == 0) == sendingOut; });
    for (const auto battler : candidates) {
        const auto record = battlerRecord(*menus, battler);
        if (!record)
            continue;
        const int level = (*record)[battlerLevelByte];
        const auto name = nickname(*record).toUpper();
        // A level outside 1 to 100 or a name under two characters rules the record out, and the
        // search goes on to the next battler.
        if (level != 0 && level <= highestLevel && name.size() >= 2 && words.contains(name))
            return level;
    }
    return std::nullopt;
}

} // namespace prylfeatures
