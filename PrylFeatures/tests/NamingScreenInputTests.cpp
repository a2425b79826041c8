/*
 * Plays the game's naming screen against GameManagedIntroDriver, using a scripted screen that
 * keeps its state in emulated memory. The driver is asked for the next key, the key is pressed on
 * the screen, and the typed text and page are compared with the expected name. Other tests set the
 * memory or the driver's own counters by hand, to reach the confirm step, the rival's screen, a
 * busy screen, or a state that has to be refused. The driver tracks how many characters it has
 * seen and for which kind of screen, so tests that skip ahead must set both.
 */
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "ScriptedNamingScreen.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using savedrivertest::ScriptedNamingScreen;

using NamingErrorCase = FireRedContinueError::Case;
using NamingKeys = prylcore::GBAKeys;

// A drive of `profile` with the name typed from `username`, at the naming screen.
GameManagedIntroDriver namingDriver(std::string_view username, const GameProfile& profile)
{
    return GameManagedIntroDriver(profile.sha1, 1, 0, username, 0);
}

// Returns the case of the error that ask throws. If nothing is thrown, the test is already marked
// as failed, and the returned value merely differs from the cases expected in this suite.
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
    // These names cover cutting to seven characters, underscores that become dashes, and changes
    // between letters, digits and punctuation within one name.
    for (const std::string_view username : { "kai_morrow1", "Kai-M.3", "314", "zZ9.-_q", "Mr.Wu" }) {
        ScriptedNamingScreen screen(*GetParam());
        GameManagedIntroDriver driver = namingDriver(username, *GetParam());
        const auto pages = screen.typeName(driver);
        auto typed = screen.text;
        // The screen's text has no terminator while the encoded name ends in 0xFF, so it is added
        // before comparing.
        typed.push_back(0xFF);
        EXPECT_EQ(typed, driver.name.encoded()) << username;
        // Each character must have been typed on the page the keyboard table gives for it, not
        // just come out right.
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i], ManagedIntroSymbols::keyboard(screen.text[i])->page) << username;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Games, NamingScreen, ::testing::Values(&GameProfile::fireRed(), &GameProfile::emerald()));

TEST(NamingScreenInput, TypesDigitsOnTheirOwnPage)
{
    ScriptedNamingScreen screen(GameProfile::fireRed());
    GameManagedIntroDriver driver = namingDriver("314", GameProfile::fireRed());
    // The digits are two page changes away from where the screen opens, and the driver must ask
    // for one select at a time.
    EXPECT_EQ(screen.ask(driver), NamingKeys::select);
    screen.press(NamingKeys::select);
    EXPECT_EQ(screen.ask(driver), NamingKeys::select);
    screen.press(NamingKeys::select);
    ASSERT_EQ(screen.page(), 0);
    // The limit of 40 keys ends the loop if the driver goes round in circles; the text comparison
    // below then fails instead of the test hanging.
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
    GameManagedIntroDriver driver = namingDriver("Abc", GameProfile::fireRed());
    for (const std::uint8_t byte : { 0xBB, 0xD6, 0xD7 }) {
        screen.type(byte);
        // The driver's count follows the screen after each character. Falling two behind is an
        // error, as the "two at once" case below shows.
        driver.typed = screen.text.size();
    }
    // Marks the count as belonging to the player's own screen, which is kind 0, so that it is not
    // started afresh.
    driver.keyboardKind = 0;
    screen.cursor(3, 1);
    // Away from OK the driver presses start. On OK, at column 8 and row 2, it presses A, while one
    // row lower it goes back to start.
    EXPECT_EQ(screen.ask(driver), NamingKeys::start);
    screen.cursor(8, 2);
    EXPECT_EQ(screen.ask(driver), NamingKeys::a);
    screen.cursor(8, 3);
    EXPECT_EQ(screen.ask(driver), NamingKeys::start);
}

TEST(NamingScreenInput, RestartsItsCountForTheRival)
{
    ScriptedNamingScreen screen(GameProfile::fireRed(), 4);
    GameManagedIntroDriver driver = namingDriver("Abcdefg", GameProfile::fireRed());
    driver.playerNamed = true;
    driver.keyboardKind = 0;
    // A full count of seven left over from the player's screen. Unless it restarts when the kind
    // changes from 0 to 4, the driver would take the rival's empty text for a finished name.
    driver.typed = 7;
    screen.typeName(driver);
    // The rival gets a fixed name, not the username: the first byte is 0xC1, whereas "Abcdefg"
    // would start with 0xBB.
    EXPECT_EQ(screen.text, (std::vector<std::uint8_t> { 0xC1, 0xD5, 0xE6, 0xED }));
    EXPECT_EQ(driver.keyboardKind, std::optional<std::uint8_t>(4));

    ScriptedNamingScreen emerald(GameProfile::emerald(), 4);
    GameManagedIntroDriver second = namingDriver("Abc", GameProfile::emerald());
    second.playerNamed = true;
    // Emerald refuses a screen of kind 4 even after the player has been named.
    EXPECT_EQ(namingError(emerald, second), NamingErrorCase::wrongIdentity);
}

TEST(NamingScreenInput, WaitsWhileTheScreenIsBusy)
{
    ScriptedNamingScreen screen(GameProfile::emerald());
    GameManagedIntroDriver driver = namingDriver("Abc", GameProfile::emerald());
    screen.memory.byte(screen.record + 0x1E10, 5);
    EXPECT_TRUE(screen.ask(driver).isEmpty());
    // The state goes back to one that takes input, so the second wait can only come from the
    // cleared input data.
    screen.memory.byte(screen.record + 0x1E10, 2);
    screen.inputData = 0;
    EXPECT_TRUE(screen.ask(driver).isEmpty());
}

// Each case spoils one thing on a fresh screen that would otherwise be accepted, and names the
// error it must give. Unreadable or out-of-range values are unknownState, a screen or text that
// belongs to something else is wrongIdentity, and a jump in the count is staleBoundary.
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
                // Both characters are the right ones for "Abc", so the refusal comes from the text
                // growing by two since the driver last looked.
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
        GameManagedIntroDriver driver = namingDriver("Abc", GameProfile::fireRed());
        testCase.change(screen, driver);
        EXPECT_EQ(namingError(screen, driver), testCase.error) << testCase.what;
    }
    ScriptedNamingScreen last(GameProfile::fireRed());
    // The highest address that still fits: 0x0203E1C0 + 0x1E40 is 0x02040000, the end of work RAM.
    // The first case above lies just four bytes higher and is refused.
    last.open(0, 0x0203E1C0);
    GameManagedIntroDriver driver = namingDriver("Abc", GameProfile::fireRed());
    EXPECT_EQ(last.ask(driver), NamingKeys::a);
}

TEST(NamingScreenInput, AUsernameTheGameCannotHoldNeverReachesTheScreen)
{
    // The name type itself throws, so the check needs neither a screen nor a driver.
    EXPECT_THROW(NativeTrainerName("Zo\xc3\xab"), NativeTrainerNameError);
    EXPECT_THROW(NativeTrainerName("kai morrow"), NativeTrainerNameError);
}

} // namespace
} // namespace prylfeatures
