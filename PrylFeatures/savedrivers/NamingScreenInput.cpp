/*
 * Chooses the next key for the game's naming screen, so that the player's name and later the
 * rival's are typed one character at a time. Each call first checks that the screen's record,
 * template, destination, return callback and text so far are the expected ones, and throws
 * FireRedContinueError otherwise. Only then does it look at the cursor and return a single key, or
 * an empty key set while the screen is not ready. The members keyboardKind and typed last between
 * calls and tie the visible text to the count seen before.
 */
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"
#include "PrylFeatures/savedrivers/HackIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

using NamingCase = FireRedContinueError::Case;
using NamingKeys = prylcore::GBAKeys;

constexpr profile::Address fireRedNamingOwner = 0x0203998C;
constexpr profile::Address fireRedNamingInputTask = 0x0809F26D;
constexpr profile::Address fireRedNamingReturn = 0x08130C65;
// The highest record start is 0x0203E1C0: the last word read, at offset 0x1E3C, then ends exactly
// at 0x02040000, the end of the 256 KiB work RAM.
constexpr std::uint32_t namingRecordLimit = 0x3E1C0;
constexpr std::uint8_t playerTemplate = 0;
constexpr std::uint8_t rivalTemplate = 4;
constexpr std::uint8_t waitingForKeys = 2;

} // namespace

prylcore::GBAKeys GameManagedIntroDriver::namingInput(ManagedIntroReads& reads, const std::vector<int>& tasks,
    const std::vector<std::uint8_t>& taskBytes, const std::optional<GameProfile::ManagedIntro>& intro)
{
    const std::uint32_t record = reads.word(intro ? intro->namingOwner : fireRedNamingOwner);
    require(record >= 0x02000000 && record - 0x02000000 <= namingRecordLimit && record % 4 == 0,
        NamingCase::unknownState);

    const std::uint8_t kind = reads.byte(record + 0x1E2C);
    // The rival's screen is accepted only after the player is named, and only when no intro
    // profile is given.
    require(
        playerNamed ? kind == rivalTemplate && !intro : kind == playerTemplate, NamingCase::wrongIdentity);
    const std::uint32_t destination = playerNamed ? block(reads, profile.saveBlocks.block1) + rivalNameOffset
                                                  : block(reads, profile.saveBlocks.block2);
    require(reads.word(record + 0x1E30) == destination, NamingCase::wrongIdentity);
    const profile::Address expectedReturn = intro   ? intro->namingReturn
        : profile.sha1 == GameProfile::redux().sha1 ? ReduxIntroSymbols::namingReturn
                                                    : fireRedNamingReturn;
    require(reads.word(record + 0x1E3C) == expectedReturn, NamingCase::wrongIdentity);

    const auto text = reads.bytes(record + 0x1800, 8);
    const auto& target = playerNamed ? fireRedRivalName() : name.encoded();
    // Without a 0xFF in the eight bytes, count is 8.
    const auto count = static_cast<std::size_t>(std::find(text.begin(), text.end(), 0xFF) - text.begin());
    // The length test comes first so that std::equal never reads past the target.
    require(count < target.size()
            && std::equal(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), target.begin()),
        NamingCase::wrongIdentity);
    // A different template means a new, empty text, so the count kept from the previous name must
    // not carry over.
    if (keyboardKind != kind) {
        keyboardKind = kind;
        typed = 0;
    }
    // Between calls the text may stay the same or grow by one: after 3, only 3 or 4 is accepted.
    require(count == typed || count == typed + 1, NamingCase::staleBoundary);
    typed = count;

    const std::uint8_t state = reads.byte(record + 0x1E10);
    require(state != 7 && state < 10, NamingCase::unknownState);
    if (state != waitingForKeys)
        return {};
    const profile::Address inputTask = intro ? intro->namingInputTask : fireRedNamingInputTask;
    const auto inputTasks = running(tasks, taskBytes, inputTask);
    require(inputTasks.size() == 1, NamingCase::unknownState);
    if (halfAt(taskBytes, inputTasks.front() + 8) != 1)
        return {};

    const std::uint8_t page = reads.byte(record + 0x1E22);
    const std::uint8_t sprite = reads.byte(record + 0x1E23);
    require(page <= 2 && sprite < 64, NamingCase::unknownState);
    const std::uint32_t cursor = profile.world.sprites + sprite * 68u;
    const std::uint16_t column = reads.half(cursor + 46);
    const std::uint16_t row = reads.half(cursor + 48);
    // The button column lies just right of the characters, which use columns 0 to 5 on page 0 and
    // 0 to 7 on the letter pages.
    const std::uint16_t buttonColumn = page == 0 ? 6 : 8;
    require(column <= buttonColumn && row <= 3, NamingCase::unknownState);

    // The target's last byte is the terminator, so the name is complete at one less than its size.
    // START moves the cursor to the OK button, and A then confirms.
    if (count + 1 == target.size())
        return column == buttonColumn && row == 2 ? NamingKeys::a : NamingKeys::start;
    const auto square = ManagedIntroSymbols::keyboard(target[count]);
    require(square.has_value(), NamingCase::unknownState);
    // The page is settled before the position, because a square's column and row mean something
    // only on its own page.
    if (square->page != page)
        return NamingKeys::select;
    if (square->column != column)
        return column > square->column ? NamingKeys::left : NamingKeys::right;
    if (square->row != row)
        return row > square->row ? NamingKeys::up : NamingKeys::down;
    return NamingKeys::a;
}

} // namespace prylfeatures
