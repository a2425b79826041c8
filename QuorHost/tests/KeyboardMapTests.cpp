/*
 * Runs a table of Qt key codes through platform::handheldKeyForKeyboard and compares each result
 * with the expected handheld key.
 */
#include "Platform/KeyboardMap.hpp"

#include "PrylCore/GBAKeys.hpp"

#include <gtest/gtest.h>

#include <Qt>

namespace quorhost {
namespace {

TEST(KeyboardMap, MapsTheDesktopEmulatorKeysToTheHandheldsKeys)
{
    const std::vector<std::pair<int, prylcore::GBAKeys>> table {
        { Qt::Key_Up, prylcore::GBAKeys::up },
        { Qt::Key_Down, prylcore::GBAKeys::down },
        { Qt::Key_Left, prylcore::GBAKeys::left },
        { Qt::Key_Right, prylcore::GBAKeys::right },
        { Qt::Key_Z, prylcore::GBAKeys::b },
        { Qt::Key_X, prylcore::GBAKeys::a },
        { Qt::Key_A, prylcore::GBAKeys::l },
        { Qt::Key_S, prylcore::GBAKeys::r },
        { Qt::Key_Return, prylcore::GBAKeys::start },
        { Qt::Key_Enter, prylcore::GBAKeys::start },
        { Qt::Key_Backspace, prylcore::GBAKeys::select },
        { Qt::Key_Space, prylcore::GBAKeys() },
    };
    // The result is wrapped in GBAKeys so that it compares as a key set; Space must give the empty
    // set. Return and Enter are separate Qt codes, so each needs its own row. The printed code
    // identifies a failing row.
    for (const auto& [key, expected] : table)
        EXPECT_EQ(prylcore::GBAKeys(platform::handheldKeyForKeyboard(key)), expected) << key;
}

} // namespace
} // namespace quorhost
