/*
 * Checks what each menu screen reports for the thing under its cursor. A test fills the base
 * memory of a MenuScreens with what its cases have in common, then gives expectStates a reader
 * function and a table of cases, each with a story, a change to memory and the expected state. A
 * state holds a screen name, a key that identifies the item, and the phrase for it; no state means
 * there is nothing valid under the cursor. Offsets are written out as numbers here, so a change in
 * how a reader finds a field shows up as a failed case.
 */
#include "PrylFeatures/tests/MenuScreenFixture.hpp"

namespace prylfeatures {
namespace {

// A reference at namespace scope, so the lambdas below can use it without capturing it, even those
// with an empty capture list.
const auto& menus = fireRedMenuLayout();

// Turns a member function that needs only the layout into a plain function of the reader, the form
// expectStates takes. The Pokédex reader also needs the callback and so has its own lambda.
template <auto Screen> std::optional<MenuState> read(const GameTextReader& reader)
{
    return (reader.*Screen)(menus);
}

TEST(GameTextMenuScreens, SaysHeightsWeightsAndPlayTimes)
{
    // Inches are rounded first and then split into feet: 3 decimetres are 11.8 inches, rounded to
    // 12, which is 1 foot and not 0 feet 12 inches. Zero inches are left out, but zero feet are
    // spoken.
    const std::pair<int, const char*> heights[] { { 4, "Height 1 foot 4 inches." }, { 3, "Height 1 foot." },
        { 17, "Height 5 feet 7 inches." }, { 2, "Height 0 feet 8 inches." }, { 7, "Height 2 feet 4 inches." },
        { 0, "Height 0 feet." } };
    for (const auto& [decimetres, phrase] : heights)
        EXPECT_EQ(GameTextReader::heightPhrase(decimetres), phrase);
    // Input is in tenths of a kilogram: 60 is 6 kg, or 13.2 pounds. The decimal is kept even when
    // it is 0.
    const std::pair<int, const char*> weights[] { { 60, "Weight 13.2 pounds." }, { 0, "Weight 0.0 pounds." },
        { 69, "Weight 15.2 pounds." }, { 9999, "Weight 2204.4 pounds." } };
    for (const auto& [hectograms, phrase] : weights)
        EXPECT_EQ(GameTextReader::weightPhrase(hectograms), phrase);
    EXPECT_EQ(GameTextReader::playTimePhrase(1, 1), "1 hour 1 minute");
    EXPECT_EQ(GameTextReader::playTimePhrase(0, 2), "0 hours 2 minutes");
}

TEST(GameTextMenuScreens, ReadsThePartySlotUnderTheCursor)
{
    // One byte holds the cursor: party slots count from 0, and 6 is the cancel button.
    const auto slot = [](std::uint8_t value) {
        return [=](TextMemory& memory) { memory.put(menus.partyMenu + 9, { value }); };
    };
    MenuScreens screens;
    screens.base.put(menus.partyMenu + 9, { 0 });
    // Only slot 0 gets a record, so slot 1 stands for an empty one. The current HP of 30 is part
    // of the expected key, so a change in HP gives a new state.
    monRecord(menus.playerParty, "SPARKY", 12, { 30, 35 })(screens.base);
    screens.expectStates(read<&GameTextReader::partyMenuState>,
        {
            { "a Pokémon", slot(0),
                MenuState { "party", "slot-0-SPARKY-30", "SPARKY, level 12, 30 of 35 H P" } },
            { "an empty slot", slot(1), std::nullopt },
            { "cancel", slot(6), MenuState { "party", "cancel", "Cancel" } },
            { "past cancel", slot(7), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsTheStorageSlotUnderTheCursor)
{
    constexpr std::uint32_t storage = 0x02029314;
    // The slot is a signed number stored in a byte: -1 is written as 0xFF and must be refused, not
    // read as slot 255.
    const auto cursor = [](std::uint8_t area, std::int8_t slot, std::uint8_t box = 0) {
        return [=](TextMemory& memory) {
            memory.put(menus.storageCursorArea, { area, std::uint8_t(slot) }).put(storage, { box });
        };
    };
    MenuScreens screens;
    screens.base.putWord(menus.storagePointer, storage);
    // Boxes start 4 bytes in, and 30 slots of 80 bytes make 2400 bytes a box. This is the last
    // slot of the last box, index 13, which is spoken as Box 14.
    monRecord(storage + 4 + 2400 * 13 + 80 * 29, "EEVEE")(screens.base);
    // Party records are 100 bytes, longer than those in a box, so this is party slot 2.
    monRecord(menus.playerParty + 200, "ODDISH")(screens.base);
    screens.expectStates(read<&GameTextReader::storageState>,
        {
            { "a box slot", cursor(0, 29, 13), MenuState { "storage", "pc-0-29-EEVEE", "Box 14, EEVEE" } },
            { "an empty box slot", cursor(0, 0, 0), MenuState { "storage", "empty-0-0", "Empty" } },
            { "box slot 30", cursor(0, 30, 13), std::nullopt },
            { "box 15", cursor(0, 29, 14), std::nullopt },
            { "a party slot", cursor(1, 2), MenuState { "storage", "pc-1-2-ODDISH", "ODDISH" } },
            { "party slot 6", cursor(1, 6), std::nullopt },
            { "a slot below 0", cursor(1, -1), std::nullopt },
            { "another area", cursor(2, 0), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsTheBagItemUnderTheCursor)
{
    constexpr std::uint32_t items = 0x02030000;
    constexpr std::uint32_t keyItems = 0x02030100;
    constexpr std::uint16_t key = 0x1234;
    // Row and scroll are kept per pocket, in halves from 8 and from 14, and their sum is the index
    // into the pocket: row 0 with scroll 1 is the second item.
    const auto cursor = [](std::uint16_t pocket, std::uint16_t row, std::uint16_t scroll = 0) {
        return [=](TextMemory& memory) {
            memory.putHalf(menus.bagState + 6, pocket).putHalf(menus.bagState + 8 + 2 * pocket, row);
            memory.putHalf(menus.bagState + 14 + 2 * pocket, scroll);
        };
    };
    // Quantities are stored XORed with the key: 5 is written as 5 ^ 0x1234 = 0x1231.
    const auto slot = [](std::uint32_t itemSlots, int index, std::uint16_t item, std::uint16_t quantity) {
        return [=](TextMemory& memory) {
            memory.putHalf(itemSlots + 4 * std::uint32_t(index), item)
                .putHalf(itemSlots + 4 * std::uint32_t(index) + 2, std::uint16_t(quantity ^ key));
        };
    };
    MenuScreens screens;
    screens.base.putHalf(saveBlock2Address + menus.encryptionKey, key);
    // A pocket takes 8 bytes, the address of its slots and then its capacity. The third pocket has
    // capacity 0, so its first row is already the close button.
    screens.base.putWord(menus.bagPockets, items).put(menus.bagPockets + 4, { 4 });
    screens.base.putWord(menus.bagPockets + 8, keyItems).put(menus.bagPockets + 12, { 2 });
    screens.base.putWord(menus.bagPockets + 16, keyItems).put(menus.bagPockets + 20, { 0 });
    changes({ slot(items, 0, 13, 5), slot(items, 1, 14, 1), slot(keyItems, 0, 360, 7) })(screens.base);
    const auto close = [](const char* pocket) { return MenuState { pocket, "bag-close", "Close bag" }; };
    // Index 2 is the first free slot and reads as close, while 5 lies past the capacity of 4. The
    // key item is stored with 7 but reported as 1. Without the save block there is no key, so the
    // stored 0x1231 must not be spoken as 4657; the quantity falls back to 1 and goes unsaid.
    screens.expectStates(read<&GameTextReader::bagState>,
        {
            { "a stack of five", cursor(0, 0),
                MenuState { "bag-0", "bag-0-0-13-5", "Items. POTION. You have 5. RESTORES 20 HP." } },
            { "a single item", cursor(0, 0, 1), MenuState { "bag-0", "bag-0-1-14-1", "Items. ANTIDOTE" } },
            { "the row after the last item", cursor(0, 2), close("bag-0") },
            { "past the pocket's capacity", cursor(0, 5), std::nullopt },
            { "a key item", cursor(1, 0), MenuState { "bag-1", "bag-1-0-360-1", "Key Items. BICYCLE" } },
            { "an empty pocket", cursor(2, 0), close("bag-2") },
            { "a pocket past the last", cursor(3, 0), std::nullopt },
            { "item 400", changes({ cursor(0, 0), slot(items, 0, 400, 1) }), std::nullopt },
            { "no encryption key: one",
                changes({ cursor(0, 0), [](TextMemory& m) { m.putWord(menus.saveBlock2Pointer, 0); } }),
                MenuState { "bag-0", "bag-0-0-13-1", "Items. POTION. RESTORES 20 HP." } },
        });
}

TEST(GameTextMenuScreens, ReadsTheNamingKeyboardUnderTheCursor)
{
    constexpr std::uint32_t naming = 0x02031000;
    const auto cursor = [](std::uint8_t page, std::int16_t x, std::int16_t y,
                            std::string_view entered = "RED") {
        // The text is copied into a string that the change owns, so it does not depend on the
        // caller's view when the change runs later.
        return [=, entered = std::string(entered)](TextMemory& memory) {
            // The cursor is a sprite: the byte after the page gives its number, 9, and its column
            // and row lie at 46 and 48 in a 68-byte sprite. Both are signed, so -1 goes in as
            // 0xFFFF.
            memory.put(naming + 0x1E22, { page, 9 }).putHalf(menus.sprites + 9 * 68 + 46, std::uint16_t(x));
            memory.putHalf(menus.sprites + 9 * 68 + 48, std::uint16_t(y))
                .put(naming + 0x1800, cartridgeText(entered));
        };
    };
    MenuScreens screens;
    screens.base.putWord(menus.namingScreen, naming);
    // The button column depends on the page: 8 on page 0 but 6 on page 1. The text entered so far
    // is in the key, so typing the same letter twice still gives a new state; when it is empty,
    // only the key's name is spoken.
    screens.expectStates(read<&GameTextReader::namingScreenState>,
        {
            { "a letter", cursor(0, 0, 0), MenuState { "naming", "naming-0-0-0-RED", "A. RED" } },
            { "a sign", cursor(0, 1, 0, ""), MenuState { "naming", "naming-0-1-0-", "Exclamation mark" } },
            { "delete", cursor(0, 8, 1), MenuState { "naming", "naming-0-8-1-RED", "Delete. RED" } },
            { "finished", cursor(0, 8, 2), MenuState { "naming", "naming-0-8-2-RED", "Finished. RED" } },
            { "below the buttons", cursor(0, 8, 3), std::nullopt },
            { "another keyboard's buttons", cursor(1, 6, 0),
                MenuState { "naming", "naming-1-6-0-RED", "Switch letters. RED" } },
            { "a fourth page", cursor(3, 0, 0), std::nullopt },
            { "left of the keys", cursor(0, -1, 0), std::nullopt },
            { "below the keys", cursor(0, 0, 4), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsTheOptionUnderTheCursor)
{
    constexpr std::uint32_t options = 0x02031000;
    // The order of the writes matters for row 7: its value would land at 2 * 7 = 14, on the cursor
    // itself, so the cursor is written last.
    const auto row = [](std::uint16_t value, std::uint16_t row) {
        return
            [=](TextMemory& memory) { memory.putHalf(options + 2 * row, value).putHalf(options + 14, row); };
    };
    MenuScreens screens;
    screens.base.putWord(menus.optionMenuPointer, options);
    // The frame type counts from 0 in memory and from 1 in speech. The value stays in the key of
    // every row, even cancel, where it is not spoken.
    screens.expectStates(read<&GameTextReader::optionMenuState>,
        {
            { "a named value", row(1, 0), MenuState { "options", "row-0-1", "TEXT SPEED: MID" } },
            { "a value without a name", row(0, 1), MenuState { "options", "row-1-0", "BATTLE SCENE" } },
            { "the frame type", row(0, 5), MenuState { "options", "row-5-0", "FRAME: type 1" } },
            { "cancel", row(3, 6), MenuState { "options", "row-6-3", "CANCEL" } },
            { "past cancel", row(0, 7), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsTheTitleMenuWithTheSaveItContinues)
{
    // The reader is given no task number, so the test can use task 4; what counts is the input
    // function, with or without its Thumb bit, and the active byte.
    const auto task = [](std::uint16_t type, std::uint16_t item,
                          std::uint32_t function = menus.taskMainMenuInput | 1, std::uint8_t active = 1) {
        return [=](TextMemory& memory) {
            const auto address = menus.tasks + 40 * 4;
            memory.putWord(address, function)
                .put(address + 4, { active })
                .putHalf(address + 8, type)
                .putHalf(address + 10, item);
        };
    };
    MenuScreens screens;
    // The play time is a 16-bit hour, 1, and then a minute byte, 2. The three bits at 40 are
    // counted as the Pokédex figure.
    screens.base.put(saveBlock2Address + 14, { 1, 0, 2 }).put(saveBlock2Address + 40, { 0b0000'0111 });
    // Badges are flags from byte 260 on; two bits set make two badges.
    screens.base.put(saveBlock1Address + menus.flagsOffset + 260, { 0b0000'0011 });
    const auto noSave = [](TextMemory& memory) { memory.putWord(menus.saveBlock2Pointer, 0); };
    // Bit 1 of byte 261 is flag 261 * 8 + 1 = 0x829. Until it is set the Pokédex figure is left
    // out, although its three bits are in memory.
    const auto dexKept
        = [](TextMemory& memory) { memory.put(saveBlock1Address + menus.flagsOffset + 261, { 0b10 }); };
    // Clearing the save block pointer leaves the bare word Continue, not a player with zeros.
    screens.expectStates(read<&GameTextReader::mainMenuState>,
        {
            { "continue", task(1, 0),
                MenuState {
                    "mainMenu", "main-1-0", "Continue. Player RED. Time 1 hour 2 minutes. Badges 2" } },
            { "continue with a Pokédex", changes({ task(1, 0), dexKept }),
                MenuState { "mainMenu", "main-1-0",
                    "Continue. Player RED. Pokédex 3. Time 1 hour 2 minutes. Badges 2" } },
            { "continue without a save", changes({ task(1, 0), noSave }),
                MenuState { "mainMenu", "main-1-0", "Continue" } },
            { "option", task(2, 3), MenuState { "mainMenu", "main-2-3", "Option" } },
            { "an item past the menu", task(0, 2), std::nullopt },
            { "a menu type past the last", task(3, 0), std::nullopt },
            { "an inactive task", task(1, 0, menus.taskMainMenuInput, 0), std::nullopt },
            { "another task", task(1, 0, menus.taskMainMenuInput + 4), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsTheTrainerCardFrontAndBack)
{
    constexpr std::uint32_t card = 0x02032000;
    // States 10 and 11 both count as a card on show; 12 does not. The byte at 8 chooses the side.
    const auto shown = [](std::uint8_t state, std::uint8_t back) {
        return [=](TextMemory& memory) { memory.put(card, { state }).put(card + 8, { back }); };
    };
    const auto record = card + menus.trainerCardSnapshot;
    MenuScreens screens;
    screens.base.putWord(menus.trainerCardPointer, card).put(record + 48, cartridgeText("RED"));
    // ID, money and Pokédex count come from the card's own record, while the time comes from the
    // save block.
    screens.base.putHalf(record + 14, 12345).putWord(record + 36, 3000).putHalf(record + 12, 5);
    // Both values are beyond what may be spoken: 1200 hours are cut to 999 and 75 minutes to 59.
    screens.base.putHalf(saveBlock2Address + 14, 1200).put(saveBlock2Address + 16, { 75 });
    // Bit 7 is the last flag of the byte, so this also checks that the count reaches all of its
    // bits, and that one badge is singular.
    const auto badge = [](TextMemory& memory) {
        memory.put(saveBlock1Address + menus.flagsOffset + 260, { 0b1000'0000 });
    };
    // The back needs these texts; without them the reader falls back to a fixed phrase.
    const auto backText = [](TextMemory& memory) {
        memory.put(card + 77, cartridgeText("RED S CARD"))
            .put(card + 147, cartridgeText("1 2 3"))
            .put(card + 11, { 1 });
    };
    const auto front
        = "Trainer card. Name: RED. ID number 12345. Money: 3000. Pokédex: 5. Time: 999 hours 59 minutes. ";
    screens.expectStates(read<&GameTextReader::trainerCardState>,
        {
            { "the front", shown(10, 0),
                MenuState { "trainerCard", "front", std::string(front) + "0 badges" } },
            { "the front with one badge", changes({ shown(11, 0), badge }),
                MenuState { "trainerCard", "front", std::string(front) + "1 badge" } },
            { "the back without text", shown(10, 1),
                MenuState { "trainerCard", "back", "Back of trainer card" } },
            { "the back", changes({ shown(10, 1), backText }),
                MenuState { "trainerCard", "back", "RED S CARD. Hall of Fame debut 1 2 3" } },
            { "no card", shown(12, 0), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsEachSummaryPage)
{
    constexpr std::uint32_t summary = 0x02010000;
    const auto page = [](std::uint8_t number, std::uint8_t moveCursor = 0) {
        return [=](TextMemory& memory) {
            memory.put(summary + 0x3214, { number }).put(menus.summaryMoveCursor, { moveCursor });
        };
    };
    MenuScreens screens;
    auto& base = screens.base;
    base.putWord(menus.summaryScreen, summary).put(summary + 0x3270, { 3 });
    // The numbers are HP, full HP, attack, defense, speed, special attack and special defense.
    // Speed is stored before the special values but spoken last, which is why the skills case ends
    // with 13.
    monRecord(summary + 0x3290, "SPARKY", 12, { 30, 35, 11, 12, 13, 14, 15 })(base);
    base.put(summary + 0x3028, cartridgeText("HASTY")).put(summary + 0x3074, cartridgeText("POTION"));
    // Move numbers are halves from 0x3258, so these are slots 0 and 2. Slot 1 stays empty: the
    // list of moves skips it, and a cursor on it reads as cancel.
    base.putHalf(summary + 0x3258, 33).putHalf(summary + 0x325C, 52);
    base.put(summary + 0x30B8, cartridgeText("10")).put(summary + 0x30F0, cartridgeText("35"));
    // Type 18 has no name and slot 2 has no PP text, so both parts drop out and EMBER stands
    // alone. An egg hides all other details, and a mode other than 3 gives no state.
    screens.expectStates(read<&GameTextReader::summaryState>,
        {
            { "info", page(0),
                MenuState { "summary", "summary-info-SPARKY-12", "SPARKY, level 12. HASTY. Item: POTION" } },
            { "skills", page(1),
                MenuState { "summary", "summary-skills-SPARKY-30",
                    "SPARKY. 30 of 35 H P. Attack 11. Defense 12. Special attack 14. Special defense 15. "
                    "Speed 13" } },
            { "moves", page(2),
                MenuState { "summary", "summary-moves-SPARKY-TACKLE-EMBER", "Moves. TACKLE. EMBER" } },
            { "one move", page(3, 0),
                MenuState { "summary", "summary-move-0-33", "TACKLE. NORMAL. 10 of 35 PP" } },
            { "one move without its type",
                changes({ page(3, 2), [](TextMemory& m) { m.putHalf(summary + 0x324E + 4, 18); } }),
                MenuState { "summary", "summary-move-2-52", "EMBER" } },
            { "cancel", page(3, 1), MenuState { "summary", "summary-move-cancel", "Cancel" } },
            { "a move cursor past cancel", page(3, 5), std::nullopt },
            { "a fifth page", page(4), std::nullopt },
            { "an egg", changes({ page(0), [](TextMemory& m) { m.put(summary + 0x3200, { 1 }); } }),
                MenuState { "summary", "summary-egg", "Egg" } },
            { "another mode", changes({ page(0), [](TextMemory& m) { m.put(summary + 0x3270, { 4 }); } }),
                std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsThePokedexEntryListsAndCategories)
{
    constexpr std::uint32_t dex = 0x02033000;
    constexpr std::uint32_t list = 0x02034000;
    // Writing 0 over the 0xFF at 75 opens the entry; the species follows at 90.
    const auto entry = [](std::uint16_t species) {
        return [=](TextMemory& memory) { memory.put(dex + 75, { 0 }).putHalf(dex + 90, species); };
    };
    // Bit 0 belongs to species 1. Without it an entry gives number and name but no measurements.
    const auto seen = [](TextMemory& memory) { memory.put(saveBlock2Address + 40, { 1 }); };
    const auto inPokedex = [](TextMemory& memory) { memory.putWord(menus.gMain + 4, menus.cbPokedex | 1); };
    MenuScreens screens;
    auto& base = screens.base;
    // 0xFF means no task, so the base shows neither an entry nor a list, and each case opens just
    // the one it needs.
    base.putWord(menus.pokedexData, dex)
        .put(dex + 75, { 0xFF })
        .put(dex + 65, { 0xFF })
        .put(dex + 23, { 0xFF });
    // A list value can carry a second number in its upper half: 0x10002 is 65538, whose lower half
    // 2 is spoken as Number 2. The second row's plain 2 gets no number, only its label.
    base.putWord(list, menus.speciesNames + 11)
        .putWord(list + 4, 0x10002)
        .putWord(list + 8, menus.speciesNames + 22);
    base.putWord(list + 12, 2).putHalf(dex + 24, 1).putHalf(dex + 26, 2);
    // The byte at the offset names the task that runs the list, here 5, which listMenu sets up
    // with two rows.
    const auto listed = [](std::uint8_t offset, std::uint16_t row) {
        return changes({ listMenu(5, list, row, 2), [=](TextMemory& m) { m.put(dex + offset, { 5 }); } });
    };
    const auto categories = [](std::uint8_t count, std::uint8_t cursor) {
        return [=](TextMemory& memory) { memory.put(dex + 44, { count, cursor }); };
    };
    const auto state = [&](const GameTextReader& reader) {
        return reader.pokedexState(menus, reader.currentCallback(menus).value_or(0));
    };
    // An entry is read under any callback, but lists and categories only under the Pokédex one, so
    // the same list row without inPokedex gives nothing. Category cursor 1 picks the second half
    // from 24, species 2.
    screens.expectStates(state,
        {
            { "an entry not seen", entry(1), MenuState { "pokedexEntry", "dex-1", "Number 1. BULBASAUR." } },
            { "a seen entry with a blank record", changes({ entry(1), seen }),
                MenuState {
                    "pokedexEntry", "dex-1", "Number 1. BULBASAUR. Height 0 feet. Weight 0.0 pounds." } },
            { "an entry past the national numbers", changes({ entry(3), inPokedex }), std::nullopt },
            { "a national list row", changes({ listed(65, 0), inPokedex }),
                MenuState { "pokedexList", "dexlist-0-65538", "Number 2. BULBASAUR" } },
            { "a list row", changes({ listed(65, 1), inPokedex }),
                MenuState { "pokedexList", "dexlist-1-2", "IVYSAUR" } },
            { "a list outside the Pokédex", listed(65, 1), std::nullopt },
            { "a menu row", changes({ listed(23, 1), inPokedex }),
                MenuState { "pokedexMenu", "dexmenu-1", "IVYSAUR" } },
            { "a category", changes({ categories(2, 1), inPokedex }),
                MenuState { "pokedexCategory", "dexcat-1-2", "IVYSAUR" } },
            { "a category cursor past the count", changes({ categories(2, 2), inPokedex }), std::nullopt },
            { "five categories", changes({ categories(5, 1), inPokedex }), std::nullopt },
        });
}

TEST(GameTextMenuScreens, ReadsASeenPokedexEntryFromItsRecord)
{
    const auto& fireRed = fireRedMenuLayout();
    auto cartridge = menuCartridge();
    // Records are 36 bytes and numbered by species, so this is species 1 and the one at 72 is
    // species 2.
    const auto record = fireRed.pokedexEntries + 36;
    cartridge.put(record, cartridgeText("SEED"));
    // Height 7 and weight 69 as little-endian halves, spoken as 2 feet 4 inches and 15.2 pounds.
    cartridge.put(record + 12, { 7, 0, 69, 0 });
    cartridge.put(0x08310000, cartridgeText("A STRANGE SEED."));
    cartridge.putWord(record + 16, 0x08310000);
    // This record starts with an address instead of letters, and the category must be read through
    // it. It has no description, so the phrase ends after the weight.
    const auto withRomCategory = fireRed.pokedexEntries + 72;
    cartridge.putWord(withRomCategory, 0x08310100);
    cartridge.put(0x08310100, cartridgeText("GRASS"));
    const auto reader = std::move(cartridge.make().reader);
    ASSERT_TRUE(reader);
    TextMemory memory;
    memory.putWord(fireRed.saveBlock2Pointer, saveBlock2Address).put(saveBlock2Address + 40, { 0b11 });
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->pokedexEntry(fireRed, 1),
        "Number 1. BULBASAUR. The SEED Pokémon. Height 2 feet 4 inches. Weight 15.2 pounds. A STRANGE SEED.");
    EXPECT_EQ(reader->pokedexEntry(fireRed, 2),
        "Number 2. IVYSAUR. The GRASS Pokémon. Height 0 feet. Weight 0.0 pounds.");
}

} // namespace
} // namespace prylfeatures
