/*
 * Pins down the rules of the plain data types that readers, recogniser and coordinator exchange:
 * which text stands in for a missing one, when two frames are equal, which picture sizes are
 * refused, and in what order the reasons against a trade are weighed.
 */
#include "PrylReading/ReadingInterfaces.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace prylreading;
using testing::ElementsAre;

TEST(ScreenReadingTest, AllTextComesFromAllLinesAndStaticTextFromStaticLines)
{
    // Fixed text alone does not make a reading non-empty: emptiness follows the first list, whose
    // lines are joined with a space, as in "Yes No" below.
    const ScreenReading onlyStatic({}, { "A" }, std::nullopt, std::nullopt);
    EXPECT_EQ(onlyStatic.allText, std::nullopt);
    EXPECT_TRUE(onlyStatic.isEmpty());
    EXPECT_EQ(onlyStatic.staticText(), "A");

    const ScreenReading choice({ "Yes", "No" }, {}, "Yes", Point { 1, 2 });
    EXPECT_EQ(choice.allText, "Yes No");
    EXPECT_FALSE(choice.isEmpty());
    EXPECT_EQ(choice.staticText(), std::nullopt);
}

TEST(ReadingTextBlockTest, MissingLinesAndMessageFallBackToTheText)
{
    EXPECT_THAT(ReadingTextBlock("Hello").lines, ElementsAre("Hello"));
    EXPECT_THAT(ReadingTextBlock("Hello there", std::vector<std::string> { "Hello", "there" }).lines,
        ElementsAre("Hello", "there"));

    const DialoguePage page("Hi!", std::nullopt, std::nullopt, false, std::nullopt);
    EXPECT_THAT(page.lines, ElementsAre("Hi!"));
    EXPECT_EQ(page.messageText, "Hi!");
}

// Generation and sequence both take part in equality, so two frames that show the same screen
// still differ.
TEST(MemoryReadingFrameTest, SamplesOfDifferentFramesDiffer)
{
    const MemoryReadingFrame first(1, 10, ReadingRunState::running, CartridgeIndexState::preparing, true);
    EXPECT_EQ(first.indexState, CartridgeIndexState::preparing);
    EXPECT_FALSE(first.autoSaving);
    EXPECT_EQ(first.visibleWindowCount, std::nullopt);
    EXPECT_EQ(first, first);
    EXPECT_NE(
        first, MemoryReadingFrame(1, 11, ReadingRunState::running, CartridgeIndexState::preparing, true));
    EXPECT_NE(
        first, MemoryReadingFrame(2, 10, ReadingRunState::running, CartridgeIndexState::preparing, true));
}

TEST(ReadingImageTest, SizeMustMatchThePixelBytes)
{
    struct Case {
        int width;
        int height;
        std::size_t rgbxBytes;
        bool accepted;
    };
    // 240 x 160 x 4 is 153,600 bytes. One byte less and one whole pixel more are both refused. A
    // width of 0 is refused although its 0 bytes agree with the product, and so is a negative
    // height.
    for (const auto& sized : {
             Case { 240, 160, 153'600, true },
             Case { 240, 160, 153'599, false },
             Case { 240, 160, 153'604, false },
             Case { 0, 160, 0, false },
             Case { 240, -160, 153'600, false },
             Case { 1, 1, 4, true },
         }) {
        SCOPED_TRACE(testing::Message() << sized.width << "x" << sized.height << " with " << sized.rgbxBytes);
        // A function, so that the constructor runs, and may throw, inside the expectation.
        const auto make = [&] {
            return ReadingImage(sized.width, sized.height, std::vector<std::uint8_t>(sized.rgbxBytes));
        };
        if (sized.accepted)
            EXPECT_EQ(make().rgbx().size(), sized.rgbxBytes);
        else
            EXPECT_THROW(make(), ReadingImageError);
    }
    // Grey pictures take one byte per pixel, 240 x 160 = 38,400, so a buffer of four-byte pixels
    // is refused.
    EXPECT_NO_THROW(Luminance(std::vector<std::uint8_t>(38'400), 240, 160));
    EXPECT_THROW(Luminance(std::vector<std::uint8_t>(153'600), 240, 160), ReadingImageError);
}

TEST(ReadingInteractionPolicyTest, TradeRefusalFirstMatchingRuleWins)
{
    const std::optional<std::string> none;
    const std::optional<std::string> cannotSave = "A reason";
    struct Case {
        bool access;
        bool borrowedMap;
        std::optional<std::string> reason;
        bool holdsOwnParty;
        std::optional<std::string> refusal;
    };
    // Without access nothing is refused, whatever the other values are. After that a borrowed map
    // or a reason not to save gives the same fixed sentence, and the text "A reason" itself is not
    // shown. The party is looked at last, so the advice to wait appears only when nothing else
    // stands in the way.
    for (const auto& [access, borrowed, reason, holds, refusal] : {
             Case { false, true, cannotSave, false, none },
             Case { true, true, none, true, "You can't trade in here." },
             Case { true, false, cannotSave, true, "You can't trade in here." },
             Case { true, false, none, true, none },
             Case { true, false, none, false, "Wait a moment, then try again." },
         })
        EXPECT_EQ(ReadingInteractionPolicy::tradeRefusal(access, borrowed, reason, holds), refusal)
            << access << borrowed << reason.has_value() << holds;
}

} // namespace
