#pragma once

// Two joined characters, Ash and Gary, each with its player model on the world cartridge in a folder of its
// own, playing through its own online save hub against one service fake, whose presence rooms they walk
// in. Each game continues the save the ledger holds as the character's head, with a party of two.

#include "QuorHost/tests/WorldCartridgeSave.hpp"
#include "QuorHost/tests/WorldTrader.hpp"
#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "PrylSaveCoordinator/tests/WorldCartridgeMonsters.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <array>

namespace quorhost::testing {

// A joined character: its profile, its binding's authority account, the keychain item of its credential and
// the login session of the account that joined it.
struct JoinedWorldCharacter {
    prylservices::ServiceGameProfile profile;
    std::string authority;
    std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage> credential;
    prylservices::ServiceLoginSession login;
};

class PlayerWorldTradersTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override
    {
        // The cartridge knows no trade evolution.
        fake.setTradeEvolutionPolicy(std::nullopt);
        nameTradesByCartridge(worldprofile::cartridgeROM());
        const auto ashProfiles = signedIn("ash_k");
        garyCharacter = join(gary, garyOnAshsAccount ? ashProfiles : signedIn("gary_o"), "gary_o_trainer", 2,
            { 7, 25 }, { 0x11, 0x22, 0x33, 0x44 });
        ashCharacter = join(ash, ashProfiles, "ash_k_trainer", 1, { 1, 4 }, { 0x39, 0x30, 0x31, 0xD4 });
        ash.makeModel(
            ashCharacter.profile, ashCharacter.authority, ashCharacter.credential, serviceHTTP, clock);
    }

    void TearDown() override
    {
        ash.leave();
        gary.leave();
    }

    // Makes and joins the character `username` of the account `profiles` signed in, whose save (trainer
    // `trainer`, a party of `species`) the ledger holds as its head and `trader`'s device as its battery
    // save.
    JoinedWorldCharacter join(WorldTrader& trader,
        const std::shared_ptr<prylservices::ServiceProfileClient>& profiles, const std::string& username,
        std::uint64_t seed, std::array<std::uint16_t, 2> species, std::array<std::uint8_t, 4> trainer)
    {
        using namespace prylservices;
        const std::string& rom = worldprofile::romSHA1();
        const ServiceGameProfile character = create(*profiles, username);
        const auto joined = expect<ServiceProfileReply::Joined>(*profiles,
            ServiceProfileAction::Join { character.id,
                {} }).join;
        auto storage = std::make_shared<doubles::ScriptedCredentialStorage>();
        auto credential = ServiceAccount::create(storage);
        testsupport::runTask(credential->restore());
        testsupport::runTask(credential->apply(joined.provisioning(fake.serverProfile(character.id))));
        trader.id = character.id;

        const std::vector<pryltrade::PartyMon> party { prylsavecoordinator::fixtures::worldMonster(
                                                           species[0]),
            prylsavecoordinator::fixtures::worldMonster(species[1]) };
        const auto save = quorhosttests::worldCartridgeSave(
            1, prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset, trainer, party);
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, save);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(joined.authorityAccount, character.id, rom,
                                fakeservice::hexID(seed), identity.lineage),
            party);
        fake.ledger().checkpoint(
            character.id, identity.imageDigest, worldprofile::saveProfile().validate(save).generation);
        fake.ledger().holdImage(character.id, identity.imageDigest, save);
        trader.batteryStore().commit(
            { prylruntime::BatterySaveImage(rom, save, std::nullopt), 1, 0, std::nullopt });
        return { character, joined.authorityAccount, storage, *profiles->session() };
    }

    // Gary walks to face the tile south of Ash's start (unless he plays elsewhere), and Ash steps there and,
    // once his screen shows Gary in front of him (Gary's place reaches him through the presence room),
    // presses A until his meeting menu opens for Gary.
    void meet()
    {
        if (gary.model)
            gary.walkToBeMet();
        ASSERT_TRUE(ash.press(Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(waitFor([&] { return worldOverlayCovers(*ash.model, 0, 1); }))
            << "Ash's screen does not show Gary in front of him; " << ash.describe();
        ASSERT_TRUE(pressAToMeet(*ash.model, tradeDeadline)) << ash.describe();
        ASSERT_EQ(ash.model->prylInteraction()->peerID, gary.id);
    }

    // Ash chooses TRADE; once both hubs prepared the trade, his menu lists his party and then Gary's, and he
    // offers his first Pokémon for Gary's second.
    void offerTrade()
    {
        ash.menu.choose(QStringLiteral("TRADE"));
        const QString own = ash.firstOption(QStringLiteral("own:"));
        ASSERT_FALSE(own.isEmpty()) << ash.describe();
        ash.choose(own);
        ash.choose(QStringLiteral("confirm-own"));
        ASSERT_TRUE(waitFor([&] { return ash.menu.options().size() > 2; })) << ash.describe();
        const QString wanted = ash.menu.options().value(1).toMap().value("id").toString();
        ASSERT_TRUE(wanted.startsWith("peer:")) << ash.describe();
        ash.choose(wanted);
        ash.choose(QStringLiteral("confirm-peer"));
        ASSERT_TRUE(waitFor([&] { return ash.menu.title() == QStringLiteral("REQUEST SENT"); }))
            << ash.describe();
    }

    // Gary's model is made, both play, and they meet.
    void playAndMeet()
    {
        gary.makeModel(
            garyCharacter.profile, garyCharacter.authority, garyCharacter.credential, serviceHTTP, clock);
        ash.play();
        gary.play();
        meet();
    }

    // What the exchange menu says once the request went out.
    inline static const QString exchangeSent
        = QStringLiteral("Request sent. Waiting for the other player to accept.");

    // Ash chooses GIVE / EXCHANGE; once both players' Pokémon are listed he gives his first, for Gary's
    // second unless it is a `gift`, and sends the request, which goes out once both games saved for it.
    void offerExchange(bool gift = false)
    {
        ASSERT_NO_FATAL_FAILURE(sendExchange(gift));
        ASSERT_TRUE(waitFor([&] { return ash.menu.info().contains(exchangeSent); })) << ash.describe();
    }

    // The same, up to the send.
    void sendExchange(bool gift = false)
    {
        ash.menu.choose(QStringLiteral("GIVE / EXCHANGE"));
        ash.choose(QStringLiteral("pokemon:0"));
        if (!gift) {
            ash.choose(QStringLiteral("side"));
            ash.choose(QStringLiteral("pokemon:1"));
        }
        ASSERT_EQ(ash.optionTitle(QStringLiteral("send")),
            gift ? QStringLiteral("SEND GIFT REQUEST") : QStringLiteral("SEND EXCHANGE REQUEST"))
            << ash.describe();
        ash.choose(QStringLiteral("send"));
    }

    // The trader's hub admitted the save the ledger holds, which is the one stored on the device.
    void expectLedgerSaveAdmittedAndStored(WorldTrader& trader)
    {
        EXPECT_TRUE(waitFor([&] {
            const auto& admission = trader.hub().admission();
            return admission && admission->head == fake.ledger().current(trader.id);
        })) << trader.describe();
        const auto stored = trader.batteryStore().load(worldprofile::romSHA1());
        ASSERT_TRUE(stored);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).digest,
            fake.ledger().current(trader.id).digest);
    }

    testsupport::TemporaryFolder ashFolder;
    testsupport::TemporaryFolder garyFolder;
    WorldTrader ash { "Ash", ashFolder.path() };
    WorldTrader gary { "Gary", garyFolder.path() };
    JoinedWorldCharacter ashCharacter;
    JoinedWorldCharacter garyCharacter;
    // Gary's character is one of Ash's account, which Ash's model is not told of.
    bool garyOnAshsAccount = false;
    // The HTTPS client the players' service clients send through.
    std::shared_ptr<prylnetwork::SpeechHTTPClient> serviceHTTP = http;
};

} // namespace quorhost::testing
