#pragma once

#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"
#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"
#include "QuorHost/tests/RegionStandIn.hpp"

namespace quorhost::testing {

// "red" as a nuzlocke character of the region whose game the world cartridge's nuzlocke build stands in for,
// as the tests' build of the app plays it: its run opens with the service fake through the owner the model
// makes as the game loads, and the fake reads the build's saves for their caught lines. Once set up, the new
// game's first save is on the service with the run standing at it.
class PlayerNuzlockeWorldTest : public PlayerOnlineWorldTest {
protected:
    using Event = prylcore::NuzlockeNativeEvent;

    void SetUp() override
    {
        fake.devices().savedCaughtLines
            = [](const std::string& romSHA1, std::uint32_t counter, const QByteArray& image) {
                  return worldprofile::nuzlocke::savedCaughtLines(
                      romSHA1, counter, Bytes(image.begin(), image.end()));
              };
        PlayerOnlineWorldTest::SetUp();
        ASSERT_TRUE(owner()) << player->message().toStdString();
        ASSERT_TRUE(goOnFromIntroduction());
        ASSERT_TRUE(autosaveUntilHead(1)) << player->message().toStdString();
        const auto run = fake.devices().nuzlocke.rules().runState(red.id);
        ASSERT_TRUE(run && (*run)["save_revision"] == 1 && eventsApplied() == 0);
    }

    prylservices::ServiceGameRegion redRegion() const override { return region; }
    bool redPlaysNuzlocke() const override { return true; }
    const std::string& rom() const override { return worldprofile::nuzlocke::romSHA1(); }
    prylcore::CartridgeImage cartridge() const override
    {
        return prylcore::CartridgeImage(worldprofile::nuzlocke::cartridgeROM());
    }
    QString title() const override { return QStringLiteral("World nuzlocke"); }

    std::shared_ptr<QuorNuzlockeRunOwner> owner() const
    {
        return std::dynamic_pointer_cast<QuorNuzlockeRunOwner>(player->nuzlockeOwner());
    }

    // The event the running game holds unanswered, if any.
    std::optional<Event> heldEvent()
    {
        auto& session = player->session();
        const auto running = testsupport::runTask(session.cartridgeIdentity());
        return testsupport::runTask(session.pendingNuzlockeEvent(running.generation));
    }

    // Once the game plays, the run stops polling it, and the player presses Select, which makes Pikachu,
    // first in the party, faint: the game holds the faint, which nothing answers. The faint, once the game
    // holds it.
    std::optional<Event> faintPikachuUnanswered()
    {
        std::optional<Event> held;
        if (!tickUntil(*player, [&] { return player->acceptsInput(); }))
            return held;
        testsupport::runTask(owner()->stopPolling());
        player->keyboardKey(Qt::Key_Backspace, true);
        tickUntil(*player, [&] {
            held = heldEvent();
            return held.has_value();
        });
        player->keyboardKey(Qt::Key_Backspace, false);
        return held;
    }

    // How many events the fake's run applied.
    std::size_t eventsApplied() { return fake.devices().nuzlocke.rules().applied(red.id); }

    static constexpr prylservices::ServiceGameRegion::Case region = prylservices::ServiceGameRegion::hoenn;
    RegionStandIn standIn { region, worldprofile::nuzlocke::romSHA1() };
};

} // namespace quorhost::testing
