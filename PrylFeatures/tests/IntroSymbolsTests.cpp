/*
 * Checks the address tables and the keyboard lookup used for game introductions against fixed
 * values and against one another. The keyboard tests turn characters into game bytes through
 * NativeTrainerName and compare the squares found for them. The symbol tests pin single addresses
 * and collection sizes, then check how the tables relate: dialogue tasks lie within the main
 * tasks, and callers and button waits lead to cutscene maps.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/HackIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace prylfeatures {
namespace {

std::uint8_t gameByte(char character)
{
    // value() throws for a character that has no game byte, so a bad table entry fails the test
    // instead of looking up some other byte.
    return NativeTrainerName::encodeCharacter(character).value();
}

TEST(NamingKeyboard, PlacesEveryNameCharacterOnItsSquare)
{
    struct Case {
        char character;
        KeyboardSquare square;
    };
    // Squares read page, column, row. On page 1 the first two rows hold six letters and the next
    // two hold seven, so G opens row 1 at column 0, while S still fits in row 2 at column 6.
    const Case cases[] = { { '0', { 0, 0, 0 } }, { '4', { 0, 4, 0 } }, { '5', { 0, 0, 1 } },
        { '9', { 0, 4, 1 } }, { '-', { 0, 5, 2 } }, { '.', { 1, 7, 0 } }, { 'A', { 1, 0, 0 } },
        { 'F', { 1, 5, 0 } }, { 'G', { 1, 0, 1 } }, { 'L', { 1, 5, 1 } }, { 'M', { 1, 0, 2 } },
        { 'S', { 1, 6, 2 } }, { 'T', { 1, 0, 3 } }, { 'Z', { 1, 6, 3 } }, { 'a', { 2, 0, 0 } },
        { 'k', { 2, 4, 1 } }, { 's', { 2, 6, 2 } }, { 'z', { 2, 6, 3 } } };
    for (const auto& [character, square] : cases)
        EXPECT_EQ(ManagedIntroSymbols::keyboard(gameByte(character)), square) << character;
}

TEST(NamingKeyboard, OffersExactlyTheNameCharactersWithinThePages)
{
    // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const auto square = ManagedIntroSymbols::keyboard(static_cast<std::uint8_t>(byte));
        const bool nameCharacter
            = NativeTrainerName::decodeCharacter(static_cast<std::uint8_t>(byte)).has_value();
        ASSERT_EQ(square.has_value(), nameCharacter) << byte;
        if (!square)
            continue;
        EXPECT_LE(square->page, 2);
        // Page 0 has columns 0 to 5, the other pages 0 to 7; '.' at column 7 sits on that edge.
        EXPECT_LT(square->column, square->page == 0 ? 6 : 8);
        EXPECT_LE(square->row, 3);
    }
}

TEST(SpeechTasks, DialogueTasksAreSpeechTasks)
{
    // std::includes needs both ranges in ascending order, so the task collections must iterate
    // sorted.
    const auto subset = [](const auto& part, const auto& whole) {
        return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
    };
    EXPECT_EQ(ManagedIntroSymbols::fireRedMainTasks().size(), 45u);
    EXPECT_EQ(ManagedIntroSymbols::fireRedDialogueTasks().size(), 13u);
    EXPECT_TRUE(subset(ManagedIntroSymbols::fireRedDialogueTasks(), ManagedIntroSymbols::fireRedMainTasks()));
    const GameProfile::ManagedIntro& emerald = GameProfile::emerald().managedIntro.value();
    EXPECT_EQ(emerald.mainTasks.size(), 31u);
    EXPECT_EQ(emerald.dialogueTasks.size(), 10u);
    EXPECT_TRUE(subset(emerald.dialogueTasks, emerald.mainTasks));
    // Task functions are Thumb code, so their pointers carry bit 0: the code of 0x080307B1 starts
    // at 0x080307B0.
    EXPECT_TRUE(emerald.mainTasks.contains(0x080307B1));
    EXPECT_TRUE(emerald.dialogueTasks.contains(0x080314C5));
}

TEST(RadicalRedIntro, DerivesItsScriptAddressesFromTheCartridgeTable)
{
    using Symbols = RadicalRedIntroSymbols;
    EXPECT_EQ(Symbols::bedroom(), (IntroMapKey { 4, 1 }));
    EXPECT_EQ(Symbols::scriptContext(), 0x03000EB0u);
    EXPECT_EQ(Symbols::messageWaitNative(), 0x0806951Du);
    EXPECT_EQ(Symbols::buttonWaitNative(), 0x090C0EE9u);
    EXPECT_EQ(Symbols::yesNoTask(), 0x0809CE55u);
    EXPECT_EQ(Symbols::multichoiceTask(), 0x0809CC99u);
    EXPECT_EQ(Symbols::simplePlayCaller(), 0x0904EE03u);
    EXPECT_EQ(Symbols::hardcoreOnCaller(), 0x0904F0E5u);
    EXPECT_EQ(Symbols::customMenuScript(), 0x0904EE55u);
    EXPECT_EQ(Symbols::difficultyMenuScript(), 0x0904EECCu);
    EXPECT_EQ(Symbols::messageCallers(),
        (std::set<profile::Address> { 0x0904EDE7, 0x0904EE03, 0x0904F0E5, 0x0904F126, 0x0904F132 }));
    // Each of these lies five bytes before its menu script: 0x0904EE50 before 0x0904EE55, and
    // 0x0904EEC7 before 0x0904EECC.
    EXPECT_EQ(Symbols::menuMessageScripts(), (std::set<profile::Address> { 0x0904EE50, 0x0904EEC7 }));
    EXPECT_EQ(Symbols::difficultyChecks().size(), 5u);
}

TEST(ReduxIntro, MapsEveryCallerAndButtonWaitToACutsceneMap)
{
    using Symbols = ReduxIntroSymbols;
    EXPECT_EQ(Symbols::messageCallers().size(), 22u);
    EXPECT_EQ(Symbols::messageCallers().at(0x0896C108), (IntroMapKey { 6, 17 }));
    EXPECT_EQ(Symbols::messageCallers().at(0x08375B08), (IntroMapKey { 0, 4 }));
    EXPECT_EQ(Symbols::scriptButtonWaits().size(), 6u);
    for (const auto& [position, map] : Symbols::scriptButtonWaits())
        EXPECT_TRUE(Symbols::cutsceneMaps().contains(map)) << position;
    for (const auto& [caller, map] : Symbols::messageCallers())
        EXPECT_TRUE(Symbols::cutsceneMaps().contains(map)) << caller;
    EXPECT_TRUE(Symbols::transitions().contains(Symbols::namingReturn));
    EXPECT_EQ(Symbols::waitMessage().size(), 4u);
    EXPECT_EQ(Symbols::waitButton().size(), 3u);
}

} // namespace
} // namespace prylfeatures
