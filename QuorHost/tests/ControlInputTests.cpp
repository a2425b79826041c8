/*
 * Drives a ControlInput with touches and pulses at points taken from one landscape layout, and
 * checks the keys it hands over. Touches begin, move and end under a finger number, pulses under a
 * number of their own, and both feed one set of held keys. The tests call report after one step or
 * after several, because takeEmission gives a value when that set has changed since the last one
 * taken and nothing otherwise.
 */
#include "QuorHost/screens/ControlInput.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using prylcore::GBAKeys;

class ControlInputFixture : public ::testing::Test {
protected:
    // Landscape 844 × 390 with insets 47: A centred at (755, 289.28), B at about (684.1, 338).
    const ControlLayout layout { { 844, 390 }, ControlLayoutMode::landscape, 47, 47 };

    // Looks the point up by label, so the tests follow the layout if its numbers move. An unknown
    // label throws, which fails the test at once.
    QPointF centreOf(const char* label) const
    {
        for (const auto& button : layout.buttons) {
            if (button.label == label)
                return button.frame.center();
        }
        throw std::runtime_error("no button");
    }
    QPointF padAt(double dx, double dy) const { return layout.pad.center() + QPointF(dx, dy); }

    // Every emission in order, as the controls would report them.
    std::vector<ControlInput::Emission> emissions;
    // Adds nothing when no emission is waiting, so the size of emissions counts changes and not
    // calls.
    void report(ControlInput& input)
    {
        if (auto emission = input.takeEmission())
            emissions.push_back(*emission);
    }
};

TEST_F(ControlInputFixture, SlidingFromBToAReportsOnceAndSlidingOffReleases)
{
    ControlInput input;
    input.begin(1, centreOf("B"), layout);
    report(input);
    input.move(1, centreOf("B") + QPointF(3, 3), layout);
    report(input);
    input.move(1, centreOf("A"), layout);
    report(input);
    input.move(1, { 422, 195 }, layout);
    report(input);
    input.move(1, centreOf("A"), layout);
    report(input);
    input.end(1);
    report(input);

    // Six reports give five emissions. At most one key is down at a time here, so the newly
    // pressed keys equal the held ones throughout; the slide from B to A drops b and presses a in
    // a single emission.
    const std::vector<GBAKeys> reported = { GBAKeys::b, GBAKeys::a, {}, GBAKeys::a, {} };
    ASSERT_EQ(emissions.size(), reported.size()) << "a move within B reports nothing";
    for (std::size_t index = 0; index < reported.size(); ++index) {
        EXPECT_EQ(emissions[index].keys, reported[index]) << index;
        EXPECT_EQ(emissions[index].newlyPressed, reported[index]) << index;
    }
}

TEST_F(ControlInputFixture, FingersCombineAndOnlyGameplayKeysGiveFeedback)
{
    ControlInput input;
    input.begin(1, centreOf("A"), layout);
    input.begin(2, centreOf("B"), layout);
    input.begin(3, centreOf("Start"), layout);
    // Taken once after three begins, so the three presses arrive together.
    report(input);
    ASSERT_EQ(emissions.size(), 1u);
    EXPECT_EQ(emissions[0].keys, (GBAKeys { GBAKeys::a, GBAKeys::b, GBAKeys::start }));
    EXPECT_EQ(emissions[0].newlyPressed, GBAKeys::a | GBAKeys::b);
    input.end(1);
    report(input);
    ASSERT_EQ(emissions.size(), 2u);
    EXPECT_EQ(emissions[1].keys, GBAKeys::b | GBAKeys::start);
    // Lifting finger 1 changes the held keys and is therefore reported, but it adds none.
    EXPECT_TRUE(emissions[1].newlyPressed.isEmpty());
}

TEST_F(ControlInputFixture, PadTouchesStayPadTouches)
{
    ControlInput input;
    // The pad is 167.7 wide and its dead zone ends about 20.96 from the centre, so an offset of 5
    // presses nothing and one of 40 does.
    input.begin(1, padAt(5, 0), layout);
    report(input);
    EXPECT_TRUE(emissions.empty()) << "the dead zone presses nothing";
    input.move(1, padAt(40, 0), layout);
    report(input);
    input.move(1, padAt(40, 40), layout);
    report(input);
    // Dragged far away, even over a button, a pad touch only releases its directions.
    input.move(1, centreOf("Select"), layout);
    report(input);
    const std::vector<GBAKeys> reported = { GBAKeys::right, GBAKeys::right | GBAKeys::down, {} };
    ASSERT_EQ(emissions.size(), reported.size());
    for (std::size_t index = 0; index < reported.size(); ++index)
        EXPECT_EQ(emissions[index].keys, reported[index]) << index;
    // right was already held before the diagonal, so down alone is new.
    EXPECT_EQ(emissions[1].newlyPressed, GBAKeys::down);
}

TEST_F(ControlInputFixture, TouchesOutsideEveryAreaAreIgnoredEvenWhenTheyMoveOntoAButton)
{
    ControlInput input;
    input.begin(1, { 422, 195 }, layout);
    // Whether a finger counts is settled where it begins; a later move cannot claim a button for
    // it.
    input.move(1, centreOf("A"), layout);
    report(input);
    EXPECT_TRUE(emissions.empty());
    EXPECT_TRUE(input.keys().isEmpty());
}

TEST_F(ControlInputFixture, DisablingReleasesEverythingAndRefusesNewInput)
{
    ControlInput input;
    input.begin(1, centreOf("L"), layout);
    ASSERT_TRUE(input.beginPulse(7, GBAKeys::r));
    report(input);
    input.setEnabled(false);
    report(input);
    input.begin(2, centreOf("A"), layout);
    EXPECT_FALSE(input.beginPulse(8, GBAKeys::a));
    report(input);
    ASSERT_EQ(emissions.size(), 2u);
    EXPECT_EQ(emissions[0].keys, GBAKeys::l | GBAKeys::r);
    EXPECT_TRUE(emissions[1].keys.isEmpty());
    // Enabling restores nothing.
    input.setEnabled(true);
    report(input);
    // Finger 1 and pulse 7 were never ended, yet their keys stay released.
    EXPECT_EQ(emissions.size(), 2u);
}

TEST_F(ControlInputFixture, APulseHoldsItsKeyUntilItEnds)
{
    ControlInput input;
    ASSERT_TRUE(input.beginPulse(1, GBAKeys::up));
    report(input);
    input.endPulse(1);
    report(input);
    ASSERT_EQ(emissions.size(), 2u);
    EXPECT_EQ(emissions[0].keys, GBAKeys::up);
    EXPECT_EQ(emissions[0].newlyPressed, GBAKeys::up);
    EXPECT_TRUE(emissions[1].keys.isEmpty());
}

} // namespace
} // namespace quorhost::testing
