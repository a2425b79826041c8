// A social exchange's target save booted on the world cartridge in a session of its own, continued by the
// continue driver and saved by the game itself through its start menu, then sealed with the delivery request;
// what a ferry destination refuses before it boots; and a ferry destination on the world cartridge's second
// region, standing in for Johto's game, continuing a traveller's save and sealing it with the arrive.

#include "QuorHost/ferry/QuorFerryNativeDestination.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylCore/Base64.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"
#include "tests/support/RunTask.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

namespace game = veskcore::worldcartridge;
using Bytes = std::vector<std::uint8_t>;
using prylferry::FerryError;

constexpr auto bootLimit = std::chrono::seconds(150);
const std::string profileID = "red-character";
const std::string exchangeID = "0123456789abcdef0123456789abcdef";

// The trainer the cartridge keeps in save block 2: "ASH", gender 0, trainer ID 0xD4313039.
const Bytes trainerBytes { 0xBB, 0xCD, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x39, 0x30, 0x31, 0xD4 };

// The save the cartridge continues: its own trainer with counter 0, which the game's next save follows
// with counter 1.
Bytes targetSave()
{
    return quorhosttests::worldCartridgeSave(0, 0, trainerBytes);
}

// The delivery request the save hub persists for `candidate`.
Bytes deliveryRequest(const Bytes& candidate, const std::string& exchange = exchangeID)
{
    const nlohmann::json request { { "v", 1 }, { "profile", profileID },
        { "nonce", platform::freshIdentifier() }, { "action", "deliver" }, { "exchange", exchange },
        { "candidate", prylcore::base64Encoded(candidate) } };
    const std::string text = platform::canonicalJson(request);
    return Bytes(text.begin(), text.end());
}

// The ferry's "arrive" of `image` for `profile`.
prylferry::FerryRequest arrival(const Bytes& image, const std::string& profile = profileID)
{
    return prylferry::FerryRequest::make("account-1", profile, prylferry::FerryAction::arrive,
        { { "transfer", std::string(32, 'f') }, { "operation", platform::freshIdentifier() },
            { "image", prylcore::base64Encoded(image) }, { "initialization", nullptr } });
}

// The ferry's "stage" of a first visit's fresh save `image`.
prylferry::FerryRequest staging(const Bytes& image)
{
    return prylferry::FerryRequest::make("account-1", profileID, prylferry::FerryAction::stage,
        { { "transfer", std::string(32, 'f') }, { "operation", platform::freshIdentifier() },
            { "image", prylcore::base64Encoded(image) }, { "base_digest", nullptr } });
}

template <typename Error> typename Error::Case failureOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Error& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no error was thrown";
    return {};
}

class NativeDestinationOnWorldCartridge : public ::testing::Test {
protected:
    void SetUp() override { worldprofile::romSHA1(); }

    std::unique_ptr<QuorFerryNativeDestination> make(std::function<bool()> valid = [] { return true; })
    {
        return std::make_unique<QuorFerryNativeDestination>(
            profileID, worldprofile::romSHA1(), exchangeID, std::move(valid));
    }

    prylruntime::CompletedGameSave saved(QuorFerryNativeDestination& destination)
    {
        return testsupport::runTask(destination.successor(worldprofile::cartridgeROM(), target), bootLimit);
    }

    // The seal's persist step, recording what it was given.
    std::function<QCoro::Task<>(Bytes)> recorder()
    {
        return [this](Bytes request) -> QCoro::Task<> {
            persisted.push_back(std::move(request));
            co_return;
        };
    }

    std::shared_ptr<prylferry::FerryJournal> journal()
    {
        return std::make_shared<prylferry::FerryJournal>(folder.path(),
            prylferry::FerryJournalScope::make("https://play.example.org", "/quor", "account-1", profileID));
    }

    Bytes target = targetSave();
    std::vector<Bytes> persisted;
    testsupport::TemporaryFolder folder;
};

TEST_F(NativeDestinationOnWorldCartridge, TheGameSavesTheTargetOnceMoreAndTheSealPersistsAndAcknowledgesIt)
{
    auto destination = make();
    const prylruntime::CompletedGameSave save = saved(*destination);

    const auto targetImage = worldprofile::saveProfile().validate(target);
    EXPECT_EQ(save.image.generation, 1u) << "the game's next save after the target";
    EXPECT_EQ(save.previousDigest, targetImage.digest);
    EXPECT_EQ(save.image.lineage, game::trainerId);
    EXPECT_TRUE(destination->hasPendingSave());
    EXPECT_FALSE(destination->active());
    const auto battery = destination->session().pendingBatterySave();
    ASSERT_TRUE(battery) << "the game's battery save waits for the seal";
    EXPECT_EQ(battery->image.bytes(), save.image.bytes);

    // A save waiting for its seal holds the destination.
    EXPECT_EQ(failureOf<prylruntime::EmulatorError>([&] { testsupport::runTask(destination->close()); }),
        prylruntime::EmulatorError::Case::pendingSave);
    EXPECT_EQ(failureOf<FerryError>([&] { saved(*destination); }), FerryError::Case::scopeChanged);

    const Bytes request = deliveryRequest(save.image.bytes);
    testsupport::runTask(destination->sealSocialDelivery(request, recorder()));
    EXPECT_EQ(persisted, std::vector<Bytes> { request });
    EXPECT_FALSE(destination->hasPendingSave());
    EXPECT_FALSE(destination->session().pendingBatterySave()) << "the battery save was acknowledged";
    // Sealed once: nothing is left to seal again.
    EXPECT_EQ(failureOf<FerryError>(
                  [&] { testsupport::runTask(destination->sealSocialDelivery(request, recorder())); }),
        FerryError::Case::scopeChanged);
    EXPECT_EQ(persisted.size(), 1u);
    testsupport::runTask(destination->close());
}

TEST_F(NativeDestinationOnWorldCartridge, ARequestThatIsNotTheWrittenSaveIsRefusedAndNothingIsPersisted)
{
    auto destination = make();
    const prylruntime::CompletedGameSave save = saved(*destination);
    Bytes altered = save.image.bytes;
    altered[0x100] ^= 1;
    for (const Bytes& request : { deliveryRequest(target), deliveryRequest(altered),
             deliveryRequest(save.image.bytes, "fedcba9876543210fedcba9876543210") }) {
        EXPECT_EQ(failureOf<prylruntime::SaveError>(
                      [&] { testsupport::runTask(destination->sealSocialDelivery(request, recorder())); }),
            prylruntime::SaveError::Case::unexpectedLineage);
    }
    EXPECT_TRUE(persisted.empty());
    EXPECT_TRUE(destination->hasPendingSave());
    EXPECT_TRUE(destination->session().pendingBatterySave()) << "nothing was acknowledged";
    // The ferry's seal is not the social delivery's, even with the very save.
    const auto held = journal();
    EXPECT_EQ(failureOf<FerryError>(
                  [&] { testsupport::runTask(destination->seal(arrival(save.image.bytes), held)); }),
        FerryError::Case::scopeChanged);
    EXPECT_TRUE(held->entries().empty());
    EXPECT_TRUE(destination->session().pendingBatterySave());

    // A persist step that fails leaves the save to seal again.
    const Bytes request = deliveryRequest(save.image.bytes);
    EXPECT_THROW(testsupport::runTask(destination->sealSocialDelivery(request,
                     [](Bytes) -> QCoro::Task<> {
                         throw std::runtime_error("The disk is full.");
                         co_return;
                     })),
        std::runtime_error);
    EXPECT_TRUE(destination->session().pendingBatterySave());
    testsupport::runTask(destination->sealSocialDelivery(request, recorder()));
    EXPECT_EQ(persisted, std::vector<Bytes> { request });
}

TEST_F(NativeDestinationOnWorldCartridge, AnInvalidatedDestinationStopsItsBootAndRefusesToSeal)
{
    bool valid = true;
    auto destination = make([&] { return valid; });
    auto boot = destination->successor(worldprofile::cartridgeROM(), target);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return destination->diagnostic().count("frame") != 0; }, bootLimit))
        << "the boot never reached the driving loop";
    destination->invalidate();
    EXPECT_EQ(failureOf<FerryError>([&] { testsupport::runTask(std::move(boot), bootLimit); }),
        FerryError::Case::scopeChanged);
    EXPECT_FALSE(destination->active());
    EXPECT_FALSE(destination->hasPendingSave());
    EXPECT_FALSE(destination->session().pendingBatterySave());

    // An owner that no longer holds refuses the seal of a save made before.
    auto second = make([&] { return valid; });
    const prylruntime::CompletedGameSave save = saved(*second);
    valid = false;
    EXPECT_EQ(failureOf<FerryError>([&] {
        testsupport::runTask(second->sealSocialDelivery(deliveryRequest(save.image.bytes), recorder()));
    }),
        FerryError::Case::scopeChanged);
    EXPECT_TRUE(persisted.empty());
    EXPECT_TRUE(second->hasPendingSave());
    testsupport::runTask(destination->close());
}

TEST_F(NativeDestinationOnWorldCartridge, RefusesWhatItWasNotMadeForBeforeTouchingTheSession)
{
    for (const std::string& exchange : { std::string(31, 'a'), std::string(33, 'a'), std::string(32, 'A') }) {
        EXPECT_EQ(failureOf<FerryError>([&] {
            QuorFerryNativeDestination(profileID, worldprofile::romSHA1(), exchange, [] { return true; });
        }),
            FerryError::Case::scopeChanged)
            << exchange;
    }
    EXPECT_EQ(failureOf<FerryError>([&] {
        QuorFerryNativeDestination(profileID, std::string(40, '0'), exchangeID, [] { return true; });
    }),
        FerryError::Case::scopeChanged);
    EXPECT_EQ(make()->region(), prylferry::FerryRegion::kanto);

    auto destination = make();
    Bytes otherROM = worldprofile::cartridgeROM();
    otherROM.back() ^= 1;
    EXPECT_EQ(failureOf<FerryError>([&] { testsupport::runTask(destination->successor(otherROM, target)); }),
        FerryError::Case::scopeChanged);
    EXPECT_FALSE(destination->active());
    EXPECT_TRUE(destination->diagnostic().empty()) << "the session was never asked to load";
    EXPECT_EQ(failureOf<prylruntime::EmulatorError>(
                  [&] { testsupport::runTask(destination->session().cartridgeIdentity()); }),
        prylruntime::EmulatorError::Case::notLoaded);
}

TEST_F(NativeDestinationOnWorldCartridge, AFerryDestinationPlaysItsRegionsCartridgeAndRefusesAnyOther)
{
    QuorFerryNativeDestination ferry(profileID, prylferry::FerryRegion::johto, false, [] { return true; });
    EXPECT_EQ(ferry.romSHA1(), prylferry::rom(prylferry::FerryRegion::johto));
    EXPECT_EQ(ferry.region(), prylferry::FerryRegion::johto);

    const std::function<void()> refused[] = {
        [&] { testsupport::runTask(ferry.successor(worldprofile::cartridgeROM(), target)); },
        // A source save of a cartridge without a save layout.
        [&] {
            testsupport::runTask(ferry.fresh(worldprofile::cartridgeROM(), target, std::string(40, '0')));
        },
        // A good source save, but a cartridge that is not the region's.
        [&] {
            testsupport::runTask(ferry.fresh(worldprofile::cartridgeROM(), target, worldprofile::romSHA1()));
        },
        // A new game never starts on a social destination.
        [&] {
            testsupport::runTask(
                make()->fresh(worldprofile::cartridgeROM(), target, worldprofile::romSHA1()));
        },
    };
    for (const auto& attempt : refused)
        EXPECT_EQ(failureOf<FerryError>(attempt), FerryError::Case::scopeChanged);
    EXPECT_FALSE(ferry.active());
    EXPECT_TRUE(ferry.diagnostic().empty()) << "the session was never asked to load";

    // Nothing to seal: the journal stays untouched.
    const auto held = journal();
    EXPECT_EQ(failureOf<FerryError>([&] { testsupport::runTask(ferry.seal(arrival(target), held)); }),
        FerryError::Case::scopeChanged);
    EXPECT_TRUE(held->entries().empty());
    testsupport::runTask(ferry.close());
}

// Johto's game played by the world cartridge's second region while the test runs.
class SecondRegionAsJohto {
public:
    SecondRegionAsJohto() { Region::standIn(Region::johto, worldprofile::secondregion::romSHA1()); }
    ~SecondRegionAsJohto() { Region::standIn(Region::johto, original); }

private:
    using Region = prylservices::ServiceGameRegion;
    std::string original = Region(Region::johto).romSHA1();
};

TEST_F(NativeDestinationOnWorldCartridge, AFerryDestinationContinuesTheTravellersSaveAndJournalsItsArrive)
{
    const SecondRegionAsJohto standIn;
    QuorFerryNativeDestination ferry(profileID, prylferry::FerryRegion::johto, false, [] { return true; });
    ASSERT_EQ(ferry.romSHA1(), worldprofile::secondregion::romSHA1());

    const prylruntime::CompletedGameSave save = testsupport::runTask(
        ferry.successor(worldprofile::secondregion::cartridgeROM(), target), bootLimit);
    EXPECT_EQ(save.image.generation, 1u) << "the game's next save after the traveller's";
    EXPECT_EQ(save.image.lineage, game::trainerId);
    ASSERT_TRUE(ferry.hasPendingSave());

    // An arrive of another image is refused and journals nothing.
    const auto held = journal();
    EXPECT_EQ(failureOf<FerryError>([&] { testsupport::runTask(ferry.seal(arrival(target), held)); }),
        FerryError::Case::scopeChanged);
    EXPECT_TRUE(held->entries().empty());

    const auto arrive = arrival(save.image.bytes);
    testsupport::runTask(ferry.seal(arrive, held));
    EXPECT_EQ(held->pending(), arrive) << "journaled, waiting for the service's answer";
    EXPECT_FALSE(ferry.hasPendingSave());
    EXPECT_FALSE(ferry.session().pendingBatterySave()) << "the battery save was acknowledged";
    testsupport::runTask(ferry.close());
}

// A first visit: the second region's game plays a new game through its own introduction, which the profile
// of the tests describes, and saves it once, with the traveller's trainer imposed (the source's own
// trainer ID, not the one the game draws); the fresh save is then staged.
TEST_F(NativeDestinationOnWorldCartridge, AFirstVisitPlaysTheNewGameToItsFirstSaveWithTheTravellersTrainer)
{
    const SecondRegionAsJohto standIn;
    QuorFerryNativeDestination ferry(profileID, prylferry::FerryRegion::johto, false, [] { return true; });
    Bytes traveller = trainerBytes;
    constexpr std::uint32_t travellerID = 0x11223344;
    for (std::size_t byte = 0; byte < 4; ++byte)
        traveller[10 + byte] = static_cast<std::uint8_t>(travellerID >> (8 * byte));
    ASSERT_NE(travellerID, game::trainerId);

    const prylruntime::CompletedGameSave save = testsupport::runTask(
        ferry.fresh(worldprofile::secondregion::cartridgeROM(),
            quorhosttests::worldCartridgeSave(3, 0, traveller), worldprofile::romSHA1()),
        bootLimit);
    EXPECT_EQ(save.image.generation, 1u) << "a new game's first save";
    EXPECT_FALSE(save.previousDigest);
    EXPECT_EQ(save.image.lineage, travellerID);
    EXPECT_EQ(save.image.logicalPayload(0, 0, 14), traveller);
    ASSERT_TRUE(ferry.hasPendingSave());

    const auto held = journal();
    const auto stage = staging(save.image.bytes);
    testsupport::runTask(ferry.seal(stage, held));
    EXPECT_EQ(held->pending(), stage);
    EXPECT_FALSE(ferry.hasPendingSave());
    testsupport::runTask(ferry.close());
}

} // namespace
} // namespace quorhost::testing
