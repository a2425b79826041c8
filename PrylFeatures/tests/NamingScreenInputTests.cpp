#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "ScriptedGameMemory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using NamingErrorCase = FireRedContinueError::Case;
using NamingKeys = prylcore::GBAKeys;

// A naming screen as the game runs it, from a profile's symbols: SELECT turns the page, the arrows move
// the cursor one square, START jumps to OK, A types the character under the cursor or, on OK, finishes.
struct ScriptedNamingScreen {
    static constexpr std::uint32_t defaultRecord = 0x02010000;
    static constexpr std::uint8_t cursorSprite = 5;
    static constexpr int inputSlot = 2;

    explicit ScriptedNamingScreen(const GameProfile& gameProfile, std::uint8_t kind = 0)
        : profile(gameProfile)
        , intro(gameProfile.managedIntro)
    {
        memory.word(*profile.saveBlocks.block1.pointer(), profile.saveBlocks.block1.block());
        memory.word(*profile.saveBlocks.block2.pointer(), profile.saveBlocks.block2.block());
        open(kind, defaultRecord);
    }
    void open(std::uint8_t kind, std::uint32_t at)
    {
        record = at;
        memory.word(intro ? intro->namingOwner : 0x0203998C, record);
        memory.byte(record + 0x1E2C, kind);
        memory.word(record + 0x1E30,
            kind == 4 ? profile.saveBlocks.block1.block() + 0x3A4C : profile.saveBlocks.block2.block());
        memory.word(record + 0x1E3C, intro ? intro->namingReturn : 0x08130C65);
        memory.bytes(record + 0x1800, std::vector<std::uint8_t>(8, 0xFF));
        memory.byte(record + 0x1E10, 2);
        memory.byte(record + 0x1E22, 1);
        memory.byte(record + 0x1E23, cursorSprite);
        text.clear();
        cursor(0, 0);
        finished = false;
    }
    void cursor(std::uint16_t column, std::uint16_t row)
    {
        memory.half(profile.world.sprites + cursorSprite * 68 + 46, column);
        memory.half(profile.world.sprites + cursorSprite * 68 + 48, row);
    }
    std::uint8_t page() { return memory.read(record + 0x1E22); }
    std::uint16_t column() { return halfAt(profile.world.sprites + cursorSprite * 68 + 46); }
    std::uint16_t row() { return halfAt(profile.world.sprites + cursorSprite * 68 + 48); }
    std::uint16_t buttonColumn() { return page() == 0 ? 6 : 8; }
    std::uint16_t halfAt(std::uint32_t at)
    {
        return static_cast<std::uint16_t>(memory.read(at) | memory.read(at + 1) << 8);
    }

    std::vector<std::uint8_t> taskBytes()
    {
        std::vector<std::uint8_t> bytes(640, 0);
        const std::uint32_t task = intro ? intro->namingInputTask : 0x0809F26D;
        const std::size_t at = inputSlot * 40;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(task >> (8 * i));
        bytes[at + 4] = 1;
        bytes[at + 8] = inputData;
        return bytes;
    }
    NamingKeys ask(GameManagedIntroDriver& driver)
    {
        const auto snapshot = memory.snapshot();
        ManagedIntroReads reads(snapshot);
        return driver.namingInput(reads, { 0, inputSlot }, taskBytes(), intro);
    }
    void type(std::uint8_t character)
    {
        memory.byte(record + 0x1800 + static_cast<std::uint32_t>(text.size()), character);
        text.push_back(character);
    }
    void press(NamingKeys key)
    {
        if (key == NamingKeys::select) {
            memory.byte(record + 0x1E22, static_cast<std::uint8_t>((page() + 1) % 3));
            cursor(std::min(column(), buttonColumn()), row());
        } else if (key == NamingKeys::left && column() > 0) {
            cursor(column() - 1, row());
        } else if (key == NamingKeys::right && column() < buttonColumn()) {
            cursor(column() + 1, row());
        } else if (key == NamingKeys::up && row() > 0) {
            cursor(column(), row() - 1);
        } else if (key == NamingKeys::down && row() < 3) {
            cursor(column(), row() + 1);
        } else if (key == NamingKeys::start) {
            cursor(buttonColumn(), 2);
        } else if (key == NamingKeys::a) {
            if (column() == buttonColumn()) {
                finished = row() == 2;
                return;
            }
            for (int byte = 0; byte < 0xFF; ++byte) {
                const auto square = ManagedIntroSymbols::keyboard(static_cast<std::uint8_t>(byte));
                if (square && *square == KeyboardSquare { page(), column(), row() } && text.size() < 7)
                    type(static_cast<std::uint8_t>(byte));
            }
        }
    }
    // Types until OK, returning the pages shown while each character was typed.
    std::vector<std::uint8_t> typeName(GameManagedIntroDriver& driver)
    {
        std::vector<std::uint8_t> pages;
        for (int i = 0; i < 300 && !finished; ++i) {
            const auto key = ask(driver);
            EXPECT_FALSE(key.isEmpty());
            if (key == NamingKeys::a && column() != buttonColumn())
                pages.push_back(page());
            press(key);
        }
        EXPECT_TRUE(finished);
        return pages;
    }

    const GameProfile& profile;
    std::optional<GameProfile::ManagedIntro> intro;
    savedrivertest::ScriptedGameMemory memory;
    std::uint32_t record = defaultRecord;
    std::vector<std::uint8_t> text;
    std::uint8_t inputData = 1;
    bool finished = false;
};

NamingErrorCase namingError(ScriptedNamingScreen& screen, GameManagedIntroDriver& driver)
{
    try {
        screen.ask(driver);
    } catch (const FireRedContinueError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the naming screen was accepted";
    return NamingErrorCase::retired;
}

class NamingScreen : public ::testing::TestWithParam<const GameProfile*> { };

TEST_P(NamingScreen, TypesTrickyNamesAndConfirmsThem)
{
    for (const std::string_view username : { "kai_morrow1", "Kai-M.3", "314", "zZ9.-_q", "Mr.Wu" }) {
        ScriptedNamingScreen screen(*GetParam());
        GameManagedIntroDriver driver(NativeTrainerName(username), *GetParam());
        const auto pages = screen.typeName(driver);
        auto typed = screen.text;
        typed.push_back(0xFF);
        EXPECT_EQ(typed, driver.name.encoded()) << username;
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i], ManagedIntroSymbols::keyboard(screen.text[i])->page) << username;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Games, NamingScreen, ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald()));

TEST(NamingScreenInput, TypesDigitsOnTheirOwnPage)
{
    ScriptedNamingScreen screen(GameProfile::fireRed());
    GameManagedIntroDriver driver(NativeTrainerName("314"), GameProfile::fireRed());
    EXPECT_EQ(screen.ask(driver), NamingKeys::select);
    screen.press(NamingKeys::select);
    EXPECT_EQ(screen.ask(driver), NamingKeys::select);
    screen.press(NamingKeys::select);
    ASSERT_EQ(screen.page(), 0);
    for (int i = 0; i < 40 && screen.text.size() < 3; ++i) {
        screen.press(screen.ask(driver));
        EXPECT_EQ(screen.page(), 0);
        EXPECT_LE(screen.row(), 1);
    }
    EXPECT_EQ(screen.text, (std::vector<std::uint8_t> { 0xA4, 0xA2, 0xA5 }));
}

TEST(NamingScreenInput, FinishesWithAOnOkAndStartElsewhere)
{
    ScriptedNamingScreen screen(GameProfile::fireRed());
    GameManagedIntroDriver driver(NativeTrainerName("Abc"), GameProfile::fireRed());
    for (const std::uint8_t byte : { 0xBB, 0xD6, 0xD7 }) {
        screen.type(byte);
        driver.typed = screen.text.size();
    }
    driver.keyboardKind = 0;
    screen.cursor(3, 1);
    EXPECT_EQ(screen.ask(driver), NamingKeys::start);
    screen.cursor(8, 2);
    EXPECT_EQ(screen.ask(driver), NamingKeys::a);
    screen.cursor(8, 3);
    EXPECT_EQ(screen.ask(driver), NamingKeys::start);
}

TEST(NamingScreenInput, RestartsItsCountForTheRival)
{
    ScriptedNamingScreen screen(GameProfile::fireRed(), 4);
    GameManagedIntroDriver driver(NativeTrainerName("Abcdefg"), GameProfile::fireRed());
    driver.playerNamed = true;
    driver.keyboardKind = 0;
    driver.typed = 7;
    screen.typeName(driver);
    EXPECT_EQ(screen.text, (std::vector<std::uint8_t> { 0xC1, 0xD5, 0xE6, 0xED }));
    EXPECT_EQ(driver.keyboardKind, std::optional<std::uint8_t>(4));

    ScriptedNamingScreen emerald(GameProfile::emerald(), 4);
    GameManagedIntroDriver second(NativeTrainerName("Abc"), GameProfile::emerald());
    second.playerNamed = true;
    EXPECT_EQ(namingError(emerald, second), NamingErrorCase::wrongIdentity);
}

TEST(NamingScreenInput, WaitsWhileTheScreenIsBusy)
{
    ScriptedNamingScreen screen(GameProfile::emerald());
    GameManagedIntroDriver driver(NativeTrainerName("Abc"), GameProfile::emerald());
    screen.memory.byte(screen.record + 0x1E10, 5);
    EXPECT_TRUE(screen.ask(driver).isEmpty());
    screen.memory.byte(screen.record + 0x1E10, 2);
    screen.inputData = 0;
    EXPECT_TRUE(screen.ask(driver).isEmpty());
}

TEST(NamingScreenInput, RefusesScreensItCannotAccountFor)
{
    struct Case {
        const char* what;
        std::function<void(ScriptedNamingScreen&, GameManagedIntroDriver&)> change;
        NamingErrorCase error;
    };
    const std::vector<Case> cases {
        { "record past work RAM", [](auto& s, auto&) { s.memory.word(0x0203998C, 0x0203E1C4); },
            NamingErrorCase::unknownState },
        { "misaligned record", [](auto& s, auto&) { s.memory.word(0x0203998C, 0x02010002); },
            NamingErrorCase::unknownState },
        { "nickname screen", [](auto& s, auto&) { s.memory.byte(s.record + 0x1E2C, 2); },
            NamingErrorCase::wrongIdentity },
        { "another destination", [](auto& s, auto&) { s.memory.word(s.record + 0x1E30, 0x02030000); },
            NamingErrorCase::wrongIdentity },
        { "another return", [](auto& s, auto&) { s.memory.word(s.record + 0x1E3C, 0x08000001); },
            NamingErrorCase::wrongIdentity },
        { "wrong character", [](auto& s, auto&) { s.type(0xBC); }, NamingErrorCase::wrongIdentity },
        { "two at once",
            [](auto& s, auto&) {
                s.type(0xBB);
                s.type(0xD6);
            },
            NamingErrorCase::staleBoundary },
        { "state 7", [](auto& s, auto&) { s.memory.byte(s.record + 0x1E10, 7); },
            NamingErrorCase::unknownState },
        { "state 10", [](auto& s, auto&) { s.memory.byte(s.record + 0x1E10, 10); },
            NamingErrorCase::unknownState },
        { "page 3", [](auto& s, auto&) { s.memory.byte(s.record + 0x1E22, 3); },
            NamingErrorCase::unknownState },
        { "sprite 64", [](auto& s, auto&) { s.memory.byte(s.record + 0x1E23, 64); },
            NamingErrorCase::unknownState },
        { "column 9", [](auto& s, auto&) { s.cursor(9, 0); }, NamingErrorCase::unknownState },
        { "row 4", [](auto& s, auto&) { s.cursor(0, 4); }, NamingErrorCase::unknownState },
    };
    for (const auto& testCase : cases) {
        ScriptedNamingScreen screen(GameProfile::fireRed());
        GameManagedIntroDriver driver(NativeTrainerName("Abc"), GameProfile::fireRed());
        testCase.change(screen, driver);
        EXPECT_EQ(namingError(screen, driver), testCase.error) << testCase.what;
    }
    ScriptedNamingScreen last(GameProfile::fireRed());
    last.open(0, 0x0203E1C0);
    GameManagedIntroDriver driver(NativeTrainerName("Abc"), GameProfile::fireRed());
    EXPECT_EQ(last.ask(driver), NamingKeys::a);
}

TEST(NamingScreenInput, AUsernameTheGameCannotHoldNeverReachesTheScreen)
{
    EXPECT_THROW(NativeTrainerName("Zo\xc3\xab"), NativeTrainerNameError);
    EXPECT_THROW(NativeTrainerName("kai morrow"), NativeTrainerNameError);
}

} // namespace
} // namespace prylfeatures
