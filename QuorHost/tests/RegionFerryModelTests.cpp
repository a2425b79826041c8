// The region ferry's shared step: region titles by wire name, the destinations a review offers, and a sheet
// that only a writer of the phase can close.

#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include <QVariant>

#include <gtest/gtest.h>

namespace quorhost {
namespace {

using prylservices::ferry::RegionFerryDestination;

// The lookup is exact and case-sensitive, and an unknown name comes back unchanged.
// "kanto-radical" becomes "Kanto" by lookup, whereas "Kanto" is unknown and merely passes through;
// "Johto-Redux" shows the same, as it keeps its suffix.
TEST(RegionFerryModel, TitlesNameRegionsByTheirExactWireName)
{
    const std::vector<std::pair<QString, QString>> cases { { "kanto", "Classic Kanto" },
        { "johto", "Classic Johto" }, { "hoenn", "Classic Hoenn" }, { "kanto-radical", "Kanto" },
        { "johto-redux", "Johto" }, { "hoenn-inclement", "Hoenn" }, { "Kanto", "Kanto" },
        { "Johto-Redux", "Johto-Redux" }, { "", "" }, { "sinnoh", "sinnoh" } };
    for (const auto& [wire, title] : cases)
        EXPECT_EQ(QuorRegionFerryModel::title(wire), title) << wire.toStdString();
}

RegionFerryDestination destination(std::string region, std::string port)
{
    RegionFerryDestination made;
    made.region = std::move(region);
    made.port = std::move(port);
    return made;
}

TEST(RegionFerryModel, AReviewShowsThePickedDestinationsOrAllWhenNoneIsPicked)
{
    struct Case {
        const char* picked;
        std::vector<std::string> shownPorts;
    };
    QuorRegionFerryReview review;
    review.quote.destinations
        = { destination("johto-redux", "Olivine"), destination("hoenn-inclement", "Slateport"),
              destination("johto-redux", "Goldenrod"), destination("kanto-radical", "Vermilion") };
    // Matches keep the order of the quote: "johto-redux" gives Olivine, then Goldenrod, although
    // Slateport stands between them. A name that matches nothing, here by the case of one letter,
    // falls back to the full list and not to an empty one.
    const std::vector<Case> cases {
        { "hoenn-inclement", { "Slateport" } },
        { "johto-redux", { "Olivine", "Goldenrod" } },
        { "Johto-redux", { "Olivine", "Slateport", "Goldenrod", "Vermilion" } },
        { "", { "Olivine", "Slateport", "Goldenrod", "Vermilion" } },
    };
    for (const auto& row : cases) {
        // The same review is reused, so the shown destinations have to follow the current pick on
        // each call.
        review.destination = row.picked;
        std::vector<std::string> ports;
        for (const auto& shown : review.shownDestinations())
            ports.push_back(shown.port);
        EXPECT_EQ(ports, row.shownPorts) << row.picked;
    }
    // With no destinations in the quote, the fallback to the full list is empty as well.
    review.quote.destinations.clear();
    EXPECT_TRUE(review.shownDestinations().empty());
}

TEST(RegionFerryModel, TheSheetIsPresentedExactlyWhileAPhaseIsHeldAndCannotCloseItself)
{
    QuorRegionFerryModel model;
    int announced = 0;
    QObject::connect(&model, &QuorRegionFerryModel::phaseChanged, [&] { ++announced; });
    EXPECT_FALSE(model.phase());
    EXPECT_FALSE(model.property("presented").toBool());

    model.setPhase(QuorRegionFerryModel::Progress { "Saving at the harbor…" });
    EXPECT_TRUE(model.property("presented").toBool());
    // The write is accepted, as the property is writable, but it changes neither the phase nor
    // what the property reads afterwards. A sheet that tries to close itself therefore stays open
    // until setPhase is given no phase.
    EXPECT_TRUE(model.setProperty("presented", false));
    ASSERT_TRUE(model.phase());
    EXPECT_EQ(std::get<QuorRegionFerryModel::Progress>(*model.phase()).text, "Saving at the harbor…");
    EXPECT_TRUE(model.property("presented").toBool());

    // The same notice again is still a change: phases are never compared.
    model.setPhase(QuorRegionFerryModel::Notice { "The ferry could not sail." });
    model.setPhase(QuorRegionFerryModel::Notice { "The ferry could not sail." });
    model.setPhase(std::nullopt);
    EXPECT_FALSE(model.property("presented").toBool());
    // One signal for each setPhase call: the progress, the two equal notices and the clearing. The
    // attempted write to `presented` adds none.
    EXPECT_EQ(announced, 4);
}

// This reads the process-wide instance, so it holds only while no test run earlier in the same
// process leaves a phase in it.
TEST(RegionFerryModel, TheSharedModelStartsWithoutAPhase)
{
    EXPECT_FALSE(QuorRegionFerryModel::shared().phase());
    EXPECT_FALSE(QuorRegionFerryModel::shared().presented());
    EXPECT_EQ(&QuorRegionFerryModel::shared(), &QuorRegionFerryModel::shared());
}

} // namespace
} // namespace quorhost
