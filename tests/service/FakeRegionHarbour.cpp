/*
 * Reads the two location bytes out of a save and looks for them among the dock session's ticket
 * placements, so only the map decides, not where on it the character stands.
 */
#include "tests/service/FakeRegionHarbour.hpp"

#include "PrylFeatures/profiles/GameProfileLayouts.hpp"
#include "PrylFeatures/world/GameFerryDockSession.hpp"
#include "tests/service/FakeSaveSections.hpp"

#include <algorithm>

namespace fakeservice {

bool standsAtHarbour(const QByteArray& image, const RegionFerryGame& game)
{
    const auto docks = prylfeatures::GameFerryDockSession::make(
        game.profile, prylfeatures::FerryDockInteraction::overlayTicket);
    if (!docks)
        return true;
    // Save block 1 opens the first section, its location (map group, then map number) at the same place in
    // every game.
    const auto block1 = savesections::sectionBase(image, 1);
    const auto at
        = block1 ? *block1 + prylfeatures::profile::SaveBlocks::location : std::size_t(image.size());
    // When section 1 is not found, `at` is the image's size, so this one test refuses both a
    // missing section and one that ends before both location bytes.
    if (at + 2 > std::size_t(image.size()))
        return false;
    const auto group = std::int64_t(std::uint8_t(image[qsizetype(at)]));
    const auto number = std::int64_t(std::uint8_t(image[qsizetype(at + 1)]));
    return std::ranges::any_of(
        docks->ticketPlacements(), [&](const prylfeatures::FerryTicketPlacement& harbour) {
            return harbour.dock.mapGroup == group && harbour.dock.mapNumber == number;
        });
}

} // namespace fakeservice
