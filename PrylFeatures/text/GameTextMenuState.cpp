/*
 * Decides which screen is showing and hands over to the reader for it. The main callback stored in
 * game memory identifies the screen: it is compared with the addresses in the layout, and the
 * battle menu is tried when none of them match. The same layout and callback also answer whether a
 * known menu screen is open, without reading that screen's contents. Without a layout or a
 * readable callback there is no menu.
 */
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>
#include <array>

namespace prylfeatures {
namespace {

constexpr std::uint8_t closedWindow = 0xFF;
constexpr std::uint8_t lastStartMenuRow = 8;
constexpr std::int64_t startMenuRows = 9;
constexpr std::uint32_t startMenuActionSize = 8;
constexpr std::uint32_t startMenuDescriptionSize = 4;
constexpr std::int64_t startMenuTextLength = 120;
constexpr std::uint8_t questLogPlayback = 2;

} // namespace

std::optional<MenuState> GameTextReader::currentMenuState() const
{
    const auto* menus = menuLayout();
    const auto callback = menus ? currentCallback(*menus) : std::nullopt;
    if (!callback)
        return std::nullopt;
    // The Pokédex reader gets the callback itself and decides whether the screen is its own, so it
    // has no row in the table below.
    if (auto dex = pokedexState(*menus, *callback))
        return dex;
    const auto c = *callback;
    if (c == menus->cbOverworld)
        return startMenuState(*menus);
    using Screen = std::optional<MenuState> (GameTextReader::*)(const MenuLayout&) const;
    // The first match wins. Both option menu callbacks lead to one reader, so the menu is also
    // read during its setup.
    const std::array<std::pair<std::uint32_t, Screen>, 9> screens { {
        { menus->cbTrainerCard, &GameTextReader::trainerCardState },
        { menus->cbParty, &GameTextReader::partyMenuState },
        { menus->cbSummary, &GameTextReader::summaryState },
        { menus->cbPokeStorage, &GameTextReader::storageState },
        { menus->cbMainMenu, &GameTextReader::mainMenuState },
        { menus->cbBag, &GameTextReader::bagState },
        { menus->cbNamingScreen, &GameTextReader::namingScreenState },
        { menus->cbOptionMenu, &GameTextReader::optionMenuState },
        { menus->cbOptionMenuSetup, &GameTextReader::optionMenuState },
    } };
    if (const auto screen = std::ranges::find(screens, c, &std::pair<std::uint32_t, Screen>::first);
        screen != screens.end())
        return (this->*screen->second)(*menus);
    return isBattleActive() ? battleMenuState(*menus) : std::nullopt;
}

// The cursor counts visible rows, and the order table turns a row into an action number. If the
// table starts 0, 1, 3, cursor 2 means action 3, whose label pointer is 24 bytes into the actions
// and whose description pointer is 12 bytes into the descriptions.
std::optional<MenuState> GameTextReader::startMenuState(const MenuLayout& menus) const
{
    const auto window = byteAt(menus.startMenuWindowId);
    const auto cursor = byteAt(menus.startMenuCursorPos);
    const auto count = byteAt(menus.startMenuCount);
    // The cursor has to be below the row count and also within the nine bytes read from the order
    // table.
    if (!window || *window == closedWindow || !cursor || !count || *count == 0 || *cursor > lastStartMenuRow
        || *cursor >= *count)
        return std::nullopt;
    const auto order = read(menus.startMenuOrder, startMenuRows);
    if (!order)
        return std::nullopt;
    const std::int64_t action = (*order)[*cursor];
    if (action >= menus.startMenuActionCount)
        return std::nullopt;
    // On these rows the label is the player's own name, with "Player" as a substitute when it
    // can't be read.
    auto label = menus.startMenuPlayerRows.contains(action)
        ? playerName(menus).value_or("Player")
        : romString(
            menus.startMenuActions + std::uint32_t(action) * startMenuActionSize, startMenuTextLength);
    if (!label)
        return std::nullopt;
    if (menus.startMenuDescriptions != 0) {
        auto description
            = romString(menus.startMenuDescriptions + std::uint32_t(action) * startMenuDescriptionSize,
                startMenuTextLength);
        if (description && !description->empty()) {
            std::ranges::replace(*description, '\n', ' ');
            *label += ". " + *description;
        }
    }
    // The key uses the action, not the row, so an entry keeps its key when the menu gains or loses
    // rows.
    return MenuState { "startMenu", "start-" + std::to_string(action), std::move(*label) };
}

bool GameTextReader::isKnownMenuScreen() const
{
    const auto* menus = menuLayout();
    const auto callback = menus ? currentCallback(*menus) : std::nullopt;
    if (!callback)
        return false;
    const std::uint32_t screens[] { menus->cbBag, menus->cbParty, menus->cbPokedex, menus->cbTrainerCard,
        menus->cbSummary, menus->cbOptionMenu, menus->cbOptionMenuSetup, menus->cbPokeStorage,
        menus->cbMainMenu, menus->cbNamingScreen };
    // Skipping zero keeps a screen that the layout leaves unset from matching a callback of 0.
    return std::ranges::any_of(
        screens, [&](std::uint32_t screen) { return screen != 0 && screen == *callback; });
}

bool GameTextReader::isQuestLogPlayback() const
{
    const auto* menus = menuLayout();
    const auto state = menus && menus->questLogState ? byteAt(menus->questLogState) : std::nullopt;
    // Masking bit 0 accepts both 2 and 3.
    return state && (*state & ~1) == questLogPlayback;
}

} // namespace prylfeatures
