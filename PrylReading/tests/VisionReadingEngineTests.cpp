#include "PrylReading/ReadingTextPolicy.hpp"
#include "PrylReading/VisionReadingEngine.hpp"

#include "PrylReading/tests/DrawnScreen.hpp"
#include "tests/support/RunTask.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace prylreading;
using testing::ElementsAre;

TEST(VisionReadingEngineTest, ReadsTheDrawnScreenAndTellsTheSelectedOptionFromFixedText)
{
    VisionReadingEngine engine;
    const auto image = drawn::menuScreen();
    const auto first = testsupport::runTask(engine.analyze(image, std::nullopt));
    const auto* recognized = std::get_if<OCRRecognized>(&first);
    ASSERT_TRUE(recognized);
    // Recognition may misread a letter or add a stray mark, which the cartridge's own texts correct later.
    const auto readsAs = [](const std::string& expected) {
        return testing::Truly([expected](const std::string& read) {
            return ReadingTextPolicy::similarity(read, expected) >= 0.85;
        });
    };
    EXPECT_THAT(recognized->reading.allLines,
        ElementsAre(readsAs("Which one will you take?"), readsAs("BULBASAUR"), readsAs("SQUIRTLE")));
    EXPECT_THAT(recognized->reading.staticLines, ElementsAre(readsAs("Which one will you take?")));
    ASSERT_TRUE(recognized->reading.selectedOption);
    EXPECT_THAT(*recognized->reading.selectedOption, readsAs("SQUIRTLE"));
    EXPECT_EQ(recognized->reading.cursor, drawn::menuCursor);

    // The same picture again, with the sample of the first result: nothing to recognise.
    ASSERT_TRUE(recognized->sample);
    const auto again = testsupport::runTask(engine.analyze(image, recognized->sample));
    const auto* unchanged = std::get_if<OCRUnchanged>(&again);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->sample, *recognized->sample);
}

// The model is loaded by the first picture that needs it, kept while pictures need it, and let go once none
// has for the idle time; the next picture loads it again and is read as well.
TEST(VisionReadingEngineTest, LetsTheModelGoOnceIdleAndLoadsItAgainForTheNextPicture)
{
    const auto image = drawn::menuScreen();
    const auto readsTheMenu = [&](VisionReadingEngine& engine) {
        const auto result = testsupport::runTask(engine.analyze(image, std::nullopt));
        const auto* recognized = std::get_if<OCRRecognized>(&result);
        return recognized && recognized->reading.allLines.size() == 3;
    };
    VisionReadingEngine kept;
    EXPECT_FALSE(testsupport::runTask(kept.holdsModel()));
    ASSERT_TRUE(readsTheMenu(kept));
    EXPECT_TRUE(testsupport::runTask(kept.holdsModel()));

    VisionReadingEngine released(std::chrono::milliseconds(50));
    ASSERT_TRUE(readsTheMenu(released));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !testsupport::runTask(released.holdsModel()); }, std::chrono::seconds(60)));
    EXPECT_TRUE(readsTheMenu(released));
}

TEST(VisionReadingEngineTest, OnlyAChangeBelowTwoThousandthsCountsAsUnchanged)
{
    // 500 pixels: one changed sample is exactly 0.002.
    const ReadingImage blank(50, 10, std::vector<std::uint8_t>(2000, 255));
    struct Case {
        std::optional<std::vector<std::uint8_t>> previous;
        bool recognized;
    };
    auto oneChanged = std::vector<std::uint8_t>(500, 255);
    oneChanged[7] = 0;
    VisionReadingEngine engine;
    for (const auto& [previous, recognized] : {
             Case { std::vector<std::uint8_t>(500, 255), false },
             Case { std::vector<std::uint8_t>(500, 230), false },
             Case { oneChanged, true },
             Case { std::vector<std::uint8_t>(499, 255), true },
             Case { std::nullopt, true },
         }) {
        const auto result = testsupport::runTask(engine.analyze(blank, previous));
        EXPECT_EQ(std::holds_alternative<OCRRecognized>(result), recognized)
            << (previous ? previous->size() : 0) << " samples";
        if (const auto* reading = std::get_if<OCRRecognized>(&result))
            EXPECT_TRUE(reading->reading.isEmpty());
    }
}

} // namespace
