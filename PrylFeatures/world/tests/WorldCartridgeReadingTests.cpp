/*
 * Drives the world cartridge with key presses and checks what one reading session makes of the
 * frames that follow: sign pages, the menu item under the cursor and the area. The tests press a
 * key, hand the resulting frame to the session and compare the answer with the cartridge's own
 * tables. The session keeps state from frame to frame, so the order of observations and
 * acknowledgements matters. The last test takes another path: it recognises the picture's text and
 * uses the session only to correct it.
 */
#include "PrylFeatures/world/tests/WorldCartridgeSession.hpp"

#include "PrylFeatures/text/GameReadingSession.hpp"
#include "PrylFeatures/text/GameReadingSessionCorrector.hpp"
#include "PrylReading/VisionReadingEngine.hpp"

namespace worldcartridgetest {
namespace {

namespace game = veskcore::worldcartridge;
using prylcore::FrameSnapshot;
using prylcore::GBAKeys;

// The running world cartridge as read-aloud reads it: its reading session over the frames it shows.
class WorldCartridgeReading : public WorldCartridgeSession {
protected:
    std::optional<prylfeatures::ReadingObservation> observe(const FrameSnapshot& frame)
    {
        return reading->observe(frame, true, true);
    }

    // The first frame after `frame`.
    std::optional<FrameSnapshot> frameAfter(const FrameSnapshot& frame)
    {
        // The comparison is strict, so the frame already observed can't come back as its own
        // successor.
        return frameWhere([&](const FrameSnapshot& next) { return next.sequence() > frame.sequence(); });
    }

    // Walks from the start to the top row and opens the sign there with A.
    std::optional<FrameSnapshot> openSign()
    {
        // The loop makes one press more than there are rows to climb, because the player starts
        // facing south and the first Up only turns. From row 4 that is five presses: one turn,
        // then four steps to row 0.
        for (int step = 0; step <= game::startY; ++step)
            if (!press(GBAKeys::up))
                return std::nullopt;
        if (!press(GBAKeys::a))
            return std::nullopt;
        // Waits for the game's memory to mark the message as open instead of trusting the frame
        // the A press returned.
        return frameWhere(
            [](const FrameSnapshot& frame) { return frame.memory().read8(game::signMessage) == 1; });
    }

    // Built once per test and shared by all its observations. It can be null, so each test asserts
    // it together with `started` before use.
    const std::shared_ptr<prylfeatures::GameReadingSession> reading
        = prylfeatures::GameReadingSession::build(worldprofile::cartridgeROM(), "World", {});
};

// Each page is observed three times on rising frames: twice before it is acknowledged, when the
// text must come both times, and once after, when it must not.
TEST_F(WorldCartridgeReading, EachSignPageIsDeliveredOnceAndAgainWhileNotAcknowledged)
{
    ASSERT_TRUE(reading && started);
    auto frame = openSign();
    ASSERT_TRUE(frame);
    for (const char* text : game::signTexts) {
        const auto unacknowledged = observe(*frame);
        ASSERT_TRUE(unacknowledged && unacknowledged->page) << text;
        EXPECT_EQ(unacknowledged->page->text, text);

        frame = frameAfter(*frame);
        ASSERT_TRUE(frame);
        const auto again = observe(*frame);
        ASSERT_TRUE(again && again->page && again->dialogueAcknowledgement) << "not acknowledged: " << text;
        EXPECT_EQ(again->page->text, text);
        // The acknowledgement belongs to the observation just made and is passed with the
        // generation of that same frame.
        EXPECT_TRUE(reading->acknowledgeDialogue(frame->generation(), *again->dialogueAcknowledgement));

        frame = frameAfter(*frame);
        ASSERT_TRUE(frame);
        const auto delivered = observe(*frame);
        ASSERT_TRUE(delivered);
        EXPECT_FALSE(delivered->page) << "delivered once: " << text;

        // A turns to the next page, and after the last text it closes the sign. The frame left
        // over from the loop is therefore the one that shows no message.
        frame = press(GBAKeys::a);
        ASSERT_TRUE(frame);
    }
    const auto closed = observe(*frame);
    ASSERT_TRUE(closed);
    EXPECT_EQ(frame->memory().read8(game::signMessage), 0);
    EXPECT_FALSE(closed->page);
    EXPECT_FALSE(closed->isMessageActive);
}

TEST_F(WorldCartridgeReading, TheStartMenuItemUnderTheCursorIsRead)
{
    ASSERT_TRUE(reading && started);
    struct Step {
        GBAKeys key;
        std::size_t item;
    };
    // The cursor opens on item 0, goes down to 2 and back to 0; one more Up there wraps round to
    // the last item.
    const Step steps[] { { GBAKeys::start, 0 }, { GBAKeys::down, 1 }, { GBAKeys::down, 2 },
        { GBAKeys::up, 1 }, { GBAKeys::up, 0 }, { GBAKeys::up, game::menuItems - 1 } };
    for (const auto& step : steps) {
        const auto frame = press(step.key);
        ASSERT_TRUE(frame);
        const auto observation = observe(*frame);
        ASSERT_TRUE(observation && observation->menu) << step.item;
        EXPECT_EQ(observation->menu->speech, game::startMenuNames[step.item]);
        EXPECT_EQ(observation->menu->key, "start-" + std::to_string(step.item));
    }
    const auto closed = press(GBAKeys::b);
    ASSERT_TRUE(closed);
    const auto observation = observe(*closed);
    ASSERT_TRUE(observation);
    EXPECT_FALSE(observation->menu);
}

TEST_F(WorldCartridgeReading, TheAreaIsTheMapSectionOfTheRowThePlayerEnters)
{
    ASSERT_TRUE(reading && started);
    const auto first = observe(*started);
    ASSERT_TRUE(first && first->area);
    EXPECT_EQ(first->area->name, game::mapSections[0]);
    struct Step {
        GBAKeys key;
        std::int64_t row;
        std::size_t section;
    };
    // The player starts facing south, one row above the south shore; turning north takes a press.
    const Step steps[] { { GBAKeys::down, game::southShoreRow, 1 }, { GBAKeys::up, game::southShoreRow, 1 },
        { GBAKeys::up, game::southShoreRow - 1, 0 } };
    for (const auto& step : steps) {
        const auto frame = press(step.key);
        ASSERT_TRUE(frame);
        // Memory gives an unsigned 16-bit value; the cast reads the row as signed before the
        // comparison.
        EXPECT_EQ(std::int16_t(frame->memory().read16(game::saveBlock1 + 2)), step.row);
        const auto observation = observe(*frame);
        ASSERT_TRUE(observation && observation->area) << step.row;
        EXPECT_EQ(observation->area->name, game::mapSections[step.section]);
        // The reported section counts from 1 while the table counts from 0: the south shore is
        // entry 1 and is reported as section 2.
        EXPECT_EQ(observation->area->section, std::int64_t(step.section) + 1);
    }
}

// Without memory reading, the page is recognised on the picture and corrected against the cartridge's texts.
TEST_F(WorldCartridgeReading, TheDrawnPageIsRecognisedAndCorrectedToTheCartridgeText)
{
    ASSERT_TRUE(reading && started);
    const auto frame = openSign();
    ASSERT_TRUE(frame);
    prylreading::VisionReadingEngine engine;
    const auto result = run(engine.analyze(
        prylreading::ReadingImage(FrameSnapshot::width, FrameSnapshot::height, frame->rgbx()), std::nullopt));
    const auto* recognized = std::get_if<prylreading::OCRRecognized>(&result);
    ASSERT_TRUE(recognized);
    ASSERT_TRUE(recognized->reading.allText);
    prylfeatures::GameReadingSessionCorrector corrector(reading);
    // The recognised text may differ from the cartridge's; what must be exact is the sign text the
    // corrector picks for it.
    EXPECT_EQ(run(corrector.bestMatch(*recognized->reading.allText)),
        std::optional<std::string>(game::signTexts[0]))
        << "recognised: " << *recognized->reading.allText;
}

} // namespace
} // namespace worldcartridgetest
