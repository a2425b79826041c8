/*
 * Checks the rules the menu readers build on: choosing a menu layout, joining pages of text,
 * following pointers and finding the save blocks, the callback and list rows. Tests that need
 * memory build a reader from a cartridge image, fill a TextMemory at addresses taken from the
 * reader's own layout, and pass it on with update() before they query. Queries made before the
 * first frame find nothing. The plain text rules go through static functions and need neither
 * cartridge nor frame.
 */
#include "PrylFeatures/tests/TextCartridge.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

// The address just past a 4 MB image mapped at 0x08000000. Strings are placed relative to it to
// test reads that end at the last byte or run over it.
constexpr std::uint32_t romEnd = 0x08400000;

// Takes the cartridge by value, so a test can put its own strings in first and the names are added
// to this copy alone.
std::unique_ptr<GameTextReader> fireRedReader(TextCartridge cartridge = TextCartridge("BPRE", 0))
{
    cartridge.withNames("BPRE");
    return std::move(cartridge.make().reader);
}

// Lets a case mix encoded text with raw control bytes, which a plain string could not spell out.
TextBytes joinedBytes(std::initializer_list<TextBytes> pieces)
{
    TextBytes bytes;
    for (const auto& piece : pieces)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

// Adds no 0xFF terminator, so a case decides itself where its text ends; value() throws if a
// character has no encoding.
TextBytes encodedText(std::string_view value)
{
    return GameTextReader::encode(value).value();
}

// The layout is compared by address, so the reader must point into the shared table and not at a
// copy. AXVE has no layout, yet its reader must still be built.
TEST(GameTextMenuRules, TakesTheMenuLayoutOfTheKeyElseOfTheCode)
{
    const std::tuple<const char*, std::uint8_t, const char*> cases[] { { "BPRE", 0, "BPRE" },
        { "BPRE", 1, "BPRE1" }, { "BPGE", 0, "BPGE" }, { "BPEE", 0, "BPEE" }, { "AXVE", 0, nullptr } };
    for (const auto& [code, version, key] : cases) {
        auto cartridge = TextCartridge(code, version);
        if (key)
            cartridge.withNames(key);
        const auto reader = std::move(cartridge.make().reader);
        ASSERT_TRUE(reader) << code;
        EXPECT_EQ(reader->menuLayout(), key ? &GameTextReader::menuLayouts().at(key) : nullptr) << code;
    }
}

TEST(GameTextMenuRules, JoinsPagesAsANameOrAsProse)
{
    // 0xFB joins a name without a gap but prose with a space; 0xFE and 0xFA give a name a newline
    // and prose a space. The 0xFC sequence drops out with its two arguments, and text that is only
    // blanks counts as none.
    const std::tuple<TextBytes, std::optional<std::string>, std::optional<std::string>> cases[] {
        { joinedBytes({ encodedText("RED"), { 0xFF } }), "RED", "RED" },
        { joinedBytes({ encodedText("BILL"), { 0xFB }, encodedText("HELP") }), "BILLHELP", "BILL HELP" },
        { joinedBytes({ encodedText("ONE"), { 0xFE }, encodedText("TWO"), { 0xFA }, encodedText("SIX") }),
            "ONE\nTWO\nSIX", "ONE TWO SIX" },
        { joinedBytes({ { 0xFC, 0x01, 0x02 }, encodedText("HI") }), "HI", "HI" },
        { joinedBytes({ encodedText("   "), { 0xFB, 0x00, 0xFF } }), std::nullopt, std::nullopt },
        { { 0xFF }, std::nullopt, std::nullopt },
    };
    for (const auto& [bytes, name, prose] : cases) {
        EXPECT_EQ(GameTextReader::nameText(bytes), name);
        EXPECT_EQ(GameTextReader::proseText(bytes), prose);
    }
}

// The pointer is read from memory and the text from the cartridge, and maxLength counts the bytes
// that must exist, not the letters used.
TEST(GameTextMenuRules, ReadsARomStringThroughAPointerOnlyWhenAllItsBytesAreThere)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.put(0x08100000, joinedBytes({ encodedText("PLAYER"), { 0xFE }, encodedText("BAG"), { 0xFF } }));
    cartridge.put(romEnd - 100, cartridgeText("LAST"));
    const auto reader = fireRedReader(cartridge);
    ASSERT_TRUE(reader);
    TextMemory memory;
    memory.putWord(0x02000000, 0x08100000).putWord(0x02000004, romEnd - 100).putWord(0x02000008, 0x0A000000);
    ASSERT_TRUE(reader->update(memory.frame()));

    // From romEnd - 100, a length of 100 ends exactly at the image's end and is read; 120 runs 20
    // bytes over and gives nothing, although LAST itself is short.
    const std::tuple<std::uint32_t, std::int64_t, std::optional<std::string>> cases[] {
        { 0x02000000, 32, "PLAYER BAG" }, { 0x02000004, 100, "LAST" }, { 0x02000004, 120, std::nullopt },
        { 0x02000008, 32, std::nullopt }, { 0x0200000C, 32, std::nullopt }
    };
    for (const auto& [pointerAt, maxLength, expected] : cases)
        EXPECT_EQ(reader->romString(pointerAt, maxLength), expected)
            << std::hex << pointerAt << " " << maxLength;
}

TEST(GameTextMenuRules, FindsTheSaveBlocksFlagsAndPlayerName)
{
    const auto reader = fireRedReader();
    ASSERT_TRUE(reader);
    const auto& fireRed = *reader->menuLayout();
    TextMemory memory;
    memory.putWord(fireRed.saveBlock1Pointer, 0x02025000).putWord(fireRed.saveBlock2Pointer, 0x02024000);
    // Flag 0x823 is byte 0x823 / 8 = 0x104, bit 3. Flag 0x822 is the bit below it, and 0x82B is
    // bit 3 of the next byte, so both must stay clear.
    memory.put(0x02025000 + fireRed.flagsOffset + 0x104, { 0b0000'1000 });
    memory.put(0x02024000, joinedBytes({ encodedText(" RED "), { 0xFF, 0xFF, 0xFF } }));
    EXPECT_FALSE(reader->isFlagSet(fireRed, 0x823));
    EXPECT_EQ(reader->playerName(fireRed), std::nullopt);
    ASSERT_TRUE(reader->update(memory.frame()));

    EXPECT_EQ(reader->saveBlock1(fireRed), 0x02025000U);
    EXPECT_EQ(reader->saveBlock2(fireRed), 0x02024000U);
    for (const auto& [flag, set] : { std::pair(0x823U, true), { 0x822U, false }, { 0x82BU, false } })
        EXPECT_EQ(reader->isFlagSet(fireRed, flag), set) << std::hex << flag;
    EXPECT_EQ(reader->playerName(fireRed), "RED");

    // Blocks held at fixed addresses are the fields themselves; a field of 0 is no block.
    auto direct = fireRed;
    direct.saveBlocksAreDirect = true;
    // Moving the block down by 0x104 is made up for by the flag: 0x1043 / 8 = 0x208, and 0x208 -
    // 0x104 is the byte set above, again at bit 3.
    direct.saveBlock1Pointer = 0x02025000 - 0x104;
    direct.saveBlock2Pointer = 0;
    EXPECT_EQ(reader->saveBlock1(direct), 0x02025000U - 0x104);
    EXPECT_TRUE(reader->isFlagSet(direct, 0x1043));
    EXPECT_EQ(reader->playerName(direct), std::nullopt);

    // A pointer field holding no readable address gives no block.
    memory.putWord(fireRed.saveBlock1Pointer, 0x01000000);
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->saveBlock1(fireRed), std::nullopt);
    EXPECT_FALSE(reader->isFlagSet(fireRed, 0x823));
}

// An odd code address marks Thumb code, so the stored 0x080568E1 must become 0x080568E0 before it
// can be compared with the addresses in a layout.
TEST(GameTextMenuRules, TheCurrentCallbackHasItsThumbBitCleared)
{
    const auto reader = fireRedReader();
    ASSERT_TRUE(reader);
    const auto& fireRed = *reader->menuLayout();
    EXPECT_EQ(reader->currentCallback(fireRed), std::nullopt);
    TextMemory memory;
    memory.putWord(fireRed.gMain + 4, 0x080568E1);
    ASSERT_TRUE(reader->update(memory.frame()));
    EXPECT_EQ(reader->currentCallback(fireRed), 0x080568E0U);
}

TEST(GameTextMenuRules, ReadsTheListMenuRowOfATask)
{
    auto cartridge = TextCartridge("BPRE", 0);
    cartridge.put(0x08100000, cartridgeText("POTION"));
    const auto reader = fireRedReader(cartridge);
    ASSERT_TRUE(reader);
    const auto& fireRed = *reader->menuLayout();
    // Tasks are 40 bytes apart, and this is task 3.
    const auto task = fireRed.tasks + 3 * 40;
    constexpr std::uint32_t items = 0x02030000;
    const auto listMenu = [&] {
        TextMemory memory;
        // An active task holds its item list at 8 and its row count at 20. The halves at 32 and 34
        // add up to the row, 1 + 2 = 3, and each item takes 8 bytes: a label pointer, then a
        // value.
        memory.put(task + 4, { 1 }).putWord(task + 8, items).putHalf(task + 20, 5);
        memory.putHalf(task + 32, 1).putHalf(task + 34, 2);
        memory.putWord(items + 3 * 8, 0x08100000).putWord(items + 3 * 8 + 4, 13);
        return memory;
    };
    using Change = std::function<void(TextMemory&)>;
    const std::tuple<const char*, int, Change, std::optional<GameTextReader::ListMenuRow>> cases[] {
        { "the row under the cursor", 3, [](TextMemory&) {},
            GameTextReader::ListMenuRow { "POTION", 13, 3, 5 } },
        { "an inactive task", 3, [&](TextMemory& memory) { memory.put(task + 4, { 0 }); }, std::nullopt },
        { "items past the cartridge", 3, [&](TextMemory& memory) { memory.putWord(task + 8, 0x0A000000); },
            std::nullopt },
        { "items below EWRAM", 3, [&](TextMemory& memory) { memory.putWord(task + 8, 0x01FFFFFF); },
            std::nullopt },
        { "a row equal to the count", 3, [&](TextMemory& memory) { memory.putHalf(task + 20, 3); },
            std::nullopt },
        { "no items", 3, [&](TextMemory& memory) { memory.putHalf(task + 20, 0); }, std::nullopt },
        { "a label pointing nowhere", 3, [&](TextMemory& memory) { memory.putWord(items + 3 * 8, 0); },
            std::nullopt },
        { "another task", 2, [](TextMemory&) {}, std::nullopt },
        { "no seventeenth task", 16, [](TextMemory&) {}, std::nullopt },
    };
    // Each case starts from a fresh TextMemory, so the frame number is kept outside the loop to go
    // on rising for the one reader they share.
    std::uint64_t frames = 0;
    for (const auto& [story, taskId, change, expected] : cases) {
        auto memory = listMenu();
        change(memory);
        memory.sequence = ++frames;
        ASSERT_TRUE(reader->update(memory.frame()));
        EXPECT_EQ(reader->listMenuRow(fireRed, taskId), expected) << story;
    }
    auto noTasks = fireRed;
    noTasks.tasks = 0;
    EXPECT_EQ(reader->listMenuRow(noTasks, 3), std::nullopt);
}

// Punctuation and the space get words because the bare sign would not be heard; letters and digits
// stand for themselves, and codes without a key name become Blank.
TEST(GameTextMenuRules, NamesTheKeyboardCharacters)
{
    const std::pair<std::uint8_t, const char*> cases[] { { 0x00, "Space" }, { 0xAB, "Exclamation mark" },
        { 0xAC, "Question mark" }, { 0xAD, "Full stop" }, { 0xAE, "Dash" }, { 0xB5, "Male symbol" },
        { 0xB6, "Female symbol" }, { 0xB8, "Comma" }, { 0xBA, "Slash" }, { 0xBB, "A" }, { 0xD5, "a" },
        { 0xA1, "0" }, { 0xF7, "Blank" }, { 0xFE, "Blank" } };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(GameTextReader::spokenKey(code), name) << int(code);
}

} // namespace
} // namespace prylfeatures
