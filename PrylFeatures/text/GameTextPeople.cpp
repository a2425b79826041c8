/*
 * Works out who is speaking and gathers the names currently in the player's save. A name written
 * in front of the dialogue is one source for the speaker; the other is the people on the map,
 * chosen by the game's own selection or by how near they stand and whether they face the player.
 * The two meet when a written name is not in the known list, since the person on the map then
 * supplies the kind. Map positions and names are read afresh on each call.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/text/SpeakerKinds.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <QtCore/QStringList>

#include <algorithm>
#include <cstdlib>

namespace prylfeatures {
namespace {

constexpr qsizetype longestSpeakerName = 14;
constexpr int objectEventCount = 16;
constexpr std::int64_t objectEventSize = 36;
constexpr std::int64_t playerAvatarSize = 8;
constexpr std::size_t avatarObjectEvent = 5;
constexpr std::size_t objectGraphics = 5;
constexpr std::size_t objectLocalId = 8;
constexpr std::size_t objectMapNumber = 9;
constexpr std::size_t objectMapGroup = 10;
constexpr std::size_t objectX = 16;
constexpr std::size_t objectY = 18;
constexpr std::size_t objectFacing = 24;
constexpr int nearestTalk = 1;
constexpr int farthestTalk = 2;
constexpr int partySize = 6;

// Every word with its first letter in upper case and the others in lower case.
std::string capitalized(std::string_view text)
{
    auto words = prylreading::fromUtf8(text);
    bool wordStart = true;
    for (auto& character : words) {
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = character.isSpace();
    }
    return words.toStdString();
}

// Keeps ordinary text before a colon from passing as a name: it needs two letters or more, all in
// upper case, at most 14 characters, and nothing beyond letters, digits and a few marks. "PROF.
// OAK" passes, "Note" and "10" do not.
bool namesASpeaker(const QString& name)
{
    const auto characters = prylreading::characters(name);
    const auto letters = prylreading::letters(name);
    if (letters.size() < 2 || qsizetype(characters.size()) > longestSpeakerName
        || !prylreading::isUpperCase(letters))
        return false;
    return std::ranges::all_of(characters, [](const QString& character) {
        return prylreading::isLetter(character) || prylreading::isNumber(character)
            || QStringList { " ", ".", "'", "-", "é" }.contains(character);
    });
}

// A raw object event with its fields decoded on demand. The accessors don't check the length, so
// bytes must hold a whole event of objectEventSize bytes.
struct ObjectEvent {
    std::vector<std::uint8_t> bytes;

    bool active() const { return (bytes[0] & 1) != 0; }
    int x() const { return std::int16_t(bytes[objectX] | bytes[objectX + 1] << 8); }
    int y() const { return std::int16_t(bytes[objectY] | bytes[objectY + 1] << 8); }
    int facing() const { return bytes[objectFacing] & 0x0F; }
    // Counts steps along the grid, so a diagonal neighbour is at distance 2, not 1.
    int distanceTo(const ObjectEvent& other) const
    {
        return std::abs(x() - other.x()) + std::abs(y() - other.y());
    }
    // True when the player is anywhere straight ahead, however far away; the caller limits the
    // distance. Y grows downwards, so direction 1 looks down, 2 up, 3 left and 4 right.
    bool faces(const ObjectEvent& player) const
    {
        switch (facing()) {
        case 1:
            return y() < player.y() && x() == player.x();
        case 2:
            return player.y() < y() && x() == player.x();
        case 3:
            return player.x() < x() && y() == player.y();
        case 4:
            return x() < player.x() && y() == player.y();
        default:
            return false;
        }
    }
};

// The texts of all decoded pages of `bytes`, trimmed, appended to `names`.
void appendPageTexts(std::vector<std::string>& names, std::span<const std::uint8_t> bytes)
{
    for (const auto& page : GameTextReader::decodePages(bytes))
        names.push_back(trimmedName(page.text, false));
}

} // namespace

// Takes the text before the first colon as the name, provided a space follows the colon. "PROF.
// OAK: Hello" gives the key "name-PROF. OAK" and the label "Prof. Oak", while "OAK:" with nothing
// after it gives none.
std::optional<GameTextReader::Speaker> GameTextReader::speaker(std::string_view forDialogue) const
{
    const auto dialogue = prylreading::fromUtf8(forDialogue).trimmed();
    const auto colon = dialogue.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const auto name = trimmedName(dialogue.left(colon).toStdString(), false);
    if (!namesASpeaker(QString::fromStdString(name)) || colon + 1 >= dialogue.size()
        || dialogue[colon + 1] != u' ')
        return std::nullopt;
    const auto key = "name-" + name;
    if (const auto known = namedSpeakers().find(name); known != namedSpeakers().end())
        return Speaker { key, known->second.graphics, known->second.kind, capitalized(name) };
    // A name outside the list gets graphics derived from it, such as "NAMED_PROF._OAK", and
    // borrows its kind from the person found on the map, or "male" if there is none.
    auto graphics = "NAMED_" + name;
    std::ranges::replace(graphics, ' ', '_');
    const auto facing = currentSpeaker();
    return Speaker { key, graphics, facing ? facing->kind : "male", capitalized(name) };
}

// Prefers the object the game has marked as selected and falls back to searching the surroundings.
// m_layout must be set before this is called; without a readable player there is nothing to
// measure from, so the result is none.
std::optional<GameTextReader::Speaker> GameTextReader::currentSpeaker() const
{
    const auto& layout = *m_layout;
    if (!layout.objectEvents || !layout.playerAvatar)
        return std::nullopt;
    const auto objectEvent = [&](int slot) -> std::optional<ObjectEvent> {
        auto bytes = read(*layout.objectEvents + std::uint32_t(slot * objectEventSize), objectEventSize);
        return bytes ? std::optional(ObjectEvent { std::move(*bytes) }) : std::nullopt;
    };
    const auto avatar = read(*layout.playerAvatar, playerAvatarSize);
    // An unreadable avatar gives 16, one past the last slot, and so fails the range test that
    // follows.
    const int playerSlot = avatar ? (*avatar)[avatarObjectEvent] : objectEventCount;
    const auto player = playerSlot < objectEventCount ? objectEvent(playerSlot) : std::nullopt;
    if (!player)
        return std::nullopt;
    const auto selectedByte
        = layout.selectedObjectEvent ? read(*layout.selectedObjectEvent, 1) : std::nullopt;
    if (const int selected = selectedByte ? (*selectedByte)[0] : objectEventCount;
        selected < objectEventCount && selected != playerSlot) {
        const auto chosen = objectEvent(selected);
        // The selection may be left over from earlier, so it counts only while that object is
        // active and within two steps. If it turns out to be scenery, the search below still runs.
        if (chosen && chosen->active() && chosen->distanceTo(*player) <= farthestTalk)
            if (auto found = speaker(chosen->bytes))
                return found;
    }
    std::optional<ObjectEvent> best;
    for (int slot = 0; slot < objectEventCount; ++slot) {
        const auto candidate = slot == playerSlot ? std::nullopt : objectEvent(slot);
        const auto distance = candidate ? candidate->distanceTo(*player) : 0;
        if (!candidate || !candidate->active() || distance < nearestTalk || distance > farthestTalk)
            continue;
        const bool faces = candidate->faces(*player);
        const bool bestFaces = best && best->faces(*player);
        // Facing the player outweighs being near: someone two steps away who faces the player
        // beats someone one step away who doesn't. Between equals the nearer wins, and at the same
        // distance the lower slot stays.
        if (!best || (faces && !bestFaces) || (faces == bestFaces && distance < best->distanceTo(*player)))
            best = candidate;
    }
    return best ? speaker(best->bytes) : std::nullopt;
}

// Scenery gives no speaker. An unlisted sprite still does: id 37 becomes "UNKNOWN_37", kind
// "male", label "Unknown 37".
std::optional<GameTextReader::Speaker> GameTextReader::speaker(
    std::span<const std::uint8_t> objectEvent) const
{
    const int graphicsId = objectEvent[objectGraphics];
    const bool kanto = m_layout->hasKantoSprites;
    if (kanto && scenerySprites().contains(graphicsId))
        return std::nullopt;
    // The sprite tables apply only to games with Kanto sprites; elsewhere the same ids are not
    // looked up and end up as unknown.
    const auto known = kanto ? spriteKinds().find(graphicsId) : spriteKinds().end();
    const auto kind = known != spriteKinds().end()
        ? known->second
        : SpeakerKind { "UNKNOWN_" + std::to_string(graphicsId), "male" };
    auto label = kind.graphics;
    std::ranges::replace(label, '_', ' ');
    // Map group, map number and local id together tell people apart even when they share a sprite.
    return Speaker { std::to_string(objectEvent[objectMapGroup]) + "-"
            + std::to_string(objectEvent[objectMapNumber]) + "-" + std::to_string(objectEvent[objectLocalId]),
        kind.graphics, kind.kind, capitalized(label) };
}

std::vector<std::string> GameTextReader::liveNames() const
{
    const auto menus = menuLayouts().find(m_gameCode);
    if (menus == menuLayouts().end())
        return {};
    std::vector<std::string> names;
    const auto block = read(menus->second.saveBlock2Pointer, 4);
    const auto address = block ? littleEndianWord(*block) : 0;
    // A pointer below 0x02000000, including the 0 used for a failed read, is not followed. The
    // shift leaves the top byte, so 0x02024000 gives 2 and passes.
    if (const auto player = address >> 24 >= 2 ? read(address, playerNameLength) : std::nullopt)
        appendPageTexts(names, *player);
    // The whole party is read in one go, so either all six slots are looked at or none.
    const auto party = menus->second.playerParty
        ? read(menus->second.playerParty, partySize * partyRecordSize)
        : std::nullopt;
    for (int slot = 0; party && slot < partySize; ++slot)
        appendPageTexts(
            names, std::span(*party).subspan(slot * partyRecordSize + monNicknameOffset, monNicknameLength));
    // Unused slots and stray bytes can decode to blanks or single signs; a name must have two
    // characters and at least one letter to stay.
    std::erase_if(names, [](const std::string& name) {
        const auto text = prylreading::fromUtf8(name);
        return prylreading::characters(text).size() < 2 || prylreading::letters(text).isEmpty();
    });
    return names;
}

} // namespace prylfeatures
