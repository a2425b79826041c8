/*
 * Drives the ticket controller through observed frames and A presses, and checks which presses
 * open the destination menu and which go on to the game. Frames must be observed first: a press
 * opens the menu only after two stable sightings at the ticket. A press that arrives while not
 * ready, or a reset, discards those sightings, and observing has to start over.
 */
#include "PrylFeatures/world/FerryTicketInteractionController.hpp"
#include "PrylFeatures/world/FerryTicketMenu.hpp"

#include "FerryDockside.hpp"
#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::FerryTicketAAction;
using prylfeatures::FerryTicketInteractionController;
using namespace ferrytest;

// The expected answer whenever the game should receive the press.
const FerryTicketAAction forwardNative { FerryTicketAAction::ForwardNative {} };

// Prepares from FireRed's claimed image and runs the task to its end, so the tests get a ready
// controller by value.
FerryTicketInteractionController fireRedController()
{
    auto controller = testsupport::runTask(FerryTicketInteractionController::prepare(
        prylcore::ClaimedCartridgeImage::of(GameProfile::fireRed().sha1)));
    EXPECT_TRUE(controller);
    return std::move(*controller);
}

// The controller after it watched the player stand at Vermilion's ticket in frames 1 and 2.
struct AtTheTicket {
    AtTheTicket()
        : controller(fireRedController())
        , harbour(GameProfile::fireRed(), facingVermilionTicket)
    {
        // Sequence and game frame both advance by one while the player stays put. The first
        // sighting alone is not ready; the second brings the stable count to the required two.
        controller.observe(harbour.capture(1, gameFrame), harbour.scope());
        const auto stable = controller.observe(harbour.capture(2, gameFrame + 1), harbour.scope());
        EXPECT_TRUE(stable && stable->readyToPresent());
    }

    // Sends a press with the memory as it is now. The sequence names the frame the press belongs
    // to, so tests pass the one last observed.
    FerryTicketAAction pressA(std::uint64_t sequence, bool ready)
    {
        return controller.consumeA(harbour.memory().snapshot(), harbour.scope(), generation,
            GameProfile::fireRed().sha1, sequence, ready);
    }

    FerryTicketInteractionController controller;
    Dockside harbour;
};

TEST(FerryTicketInteraction, OpensTheMenuForAPressAtAStableTicket)
{
    AtTheTicket atTicket;
    const auto action = atTicket.pressA(2, true);
    const auto* present = std::get_if<FerryTicketAAction::PresentDestinations>(&action.value);
    ASSERT_TRUE(present);
    EXPECT_EQ(present->request.dock.id, "vermilion");
    EXPECT_EQ(present->request.sequence, 2U);
    // A menu opens only for a request that carries a ticket, so this also shows that the
    // controller filled the placement in.
    const auto menu = prylfeatures::ticketMenu(present->request);
    ASSERT_TRUE(menu);
    EXPECT_EQ(present->request.destinationWires(), (std::vector<std::string> { "johto", "hoenn" }));
}

TEST(FerryTicketInteraction, ForwardsEveryOtherPressToTheGame)
{
    // Standing in the right place is not enough: this controller has never observed a frame.
    auto fresh = fireRedController();
    Dockside harbour(GameProfile::fireRed(), facingVermilionTicket);
    EXPECT_EQ(fresh.consumeA(harbour.memory().snapshot(), harbour.scope(), generation,
                  GameProfile::fireRed().sha1, 0, true),
        forwardNative)
        << "a press before any sighting";

    AtTheTicket notReady;
    // Not ready, so the press is forwarded, and it also uses up the sighting built in frames 1 and
    // 2.
    EXPECT_EQ(notReady.pressA(2, false), forwardNative);
    // The sighting is gone: the same frame no longer opens the menu, two fresh frames do.
    EXPECT_EQ(notReady.pressA(2, true), forwardNative);
    auto& again = notReady.harbour;
    notReady.controller.observe(again.capture(3, gameFrame + 2), again.scope());
    EXPECT_EQ(notReady.pressA(3, true), forwardNative) << "one fresh frame is not enough";
    notReady.controller.observe(again.capture(4, gameFrame + 3), again.scope());
    // Frames 4 and 5 give two sightings after the forwarded press at 3, so the press at 5 opens
    // the menu.
    notReady.controller.observe(again.capture(5, gameFrame + 4), again.scope());
    EXPECT_NE(notReady.pressA(5, true), forwardNative);

    AtTheTicket reset;
    // Reset drops a sighting that was already stable, so the press at frame 2 no longer opens
    // anything.
    reset.controller.reset();
    EXPECT_EQ(reset.pressA(2, true), forwardNative);
}

TEST(FerryTicketInteraction, HasNoControllerForAGameWithoutHarbours)
{
    // The image claims a hash with no harbours, so prepare ends without a controller.
    EXPECT_FALSE(testsupport::runTask(FerryTicketInteractionController::prepare(
        prylcore::ClaimedCartridgeImage::of(std::string(40, 'e')))));
}

} // namespace
