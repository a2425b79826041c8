#include "SessionFixture.hpp"

#include "SaveFixtures.hpp"

#include "PrylRuntime/AuthoritativeRestore.hpp"

#include "tests/support/TemporaryFolder.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::GuardedRAMTransaction;
using prylcore::RAMExpectation;
using prylcore::RAMReplacement;

using SessionTransactions = SessionTest;

constexpr std::uint32_t scratch = 0x02001000; // work RAM the cartridge never touches

std::vector<std::uint8_t> littleEndian(std::uint32_t value)
{
    return { std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
        std::uint8_t(value >> 24) };
}

GuardedRAMTransaction writeScratch(
    const EmulatorCartridgeIdentity& identity, std::uint32_t before, std::uint32_t after)
{
    return GuardedRAMTransaction({ 7 }, identity.generation, identity.romSHA1,
        { RAMExpectation(cartridge::magicAddress, littleEndian(cartridge::magic)) },
        { RAMReplacement(scratch, littleEndian(before), littleEndian(after)) });
}

TEST_F(SessionTransactions, applyAllOrNothingUnderTheReservation)
{
    load();
    auto identity = play();
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    auto permit = std::make_shared<RAMMutationPermit>();

    auto receipt
        = run(session->applyRAMTransaction(writeScratch(identity, 0, 0xCAFEF00D), permit, reservation));
    EXPECT_EQ(receipt, (RAMTransactionReceipt { { 7 }, identity.generation, identity.romSHA1, 1 }));
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).memory.read32(scratch), 0xCAFEF00Du);

    EXPECT_EQ(errorOf<RAMTransactionError>([&] {
        run(session->applyRAMTransaction(writeScratch(identity, 0, 1), permit, reservation));
    }),
        RAMTransactionError::preimageMismatch(scratch));
    EXPECT_EQ(
        run(session->applyRAMTransaction(writeScratch(identity, 0xCAFEF00D, 0xCAFEF00D), permit, reservation))
            .changedSpans,
        0);
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->applyRAMTransaction(writeScratch(identity, 0xCAFEF00D, 1), permit)); }),
        InputReservationError(InputReservationError::Case::alreadyReserved));
    permit->revoke();
    EXPECT_EQ(errorOf<RAMTransactionError>([&] {
        run(session->applyRAMTransaction(writeScratch(identity, 0xCAFEF00D, 1), permit, reservation));
    }),
        RAMTransactionError(RAMTransactionError::Case::permitRevoked));
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).memory.read32(scratch), 0xCAFEF00Du);
}

TEST_F(SessionTransactions, refuseAnotherLoadOrAReservationThatIsNotHeld)
{
    load();
    auto identity = play();
    auto permit = std::make_shared<RAMMutationPermit>();
    auto foreign = std::make_shared<EmulatorInputReservation>(identity.generation, identity.romSHA1);
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->applyRAMTransaction(writeScratch(identity, 0, 1), permit, foreign)); }),
        InputReservationError(InputReservationError::Case::notCurrent));
    auto reloaded = load();
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->applyRAMTransaction(writeScratch(identity, 0, 1), permit)); }),
        EmulatorError::generationMismatch(identity.generation, reloaded.generation));
}

TEST_F(SessionTransactions, refuseAnAuthoritativeBatteryOfAnotherCartridgeOrLoad)
{
    load();
    auto identity = play();
    const auto& emerald = GameSaveProfile::emerald();
    auto bytes = savefixtures::gameSave(emerald, 3, 0x00000007);
    auto saved = GameSaveProfile::savedIdentity(emerald.romSHA1(), bytes);
    AuthoritativeSaveContext context("player.one", "p-1", std::string(32, 'c'), 1, emerald.romSHA1(),
        "emerald", saved.imageDigest, saved.lineage, saved.generation);
    auto replacement = std::make_shared<const AuthoritativeBatteryReplacement>(bytes, context, std::nullopt);
    auto gate = AuthoritativeRecoveryGate::noUnresolvedTrade();
    testsupport::TemporaryFolder folder;
    BatterySaveStore store(folder.path());

    auto current = std::make_shared<AuthoritativeRestorePermit>(context, identity.generation, gate);
    EXPECT_EQ(errorOf<AuthoritativeRestoreError>([&] {
        run(session->replaceAuthoritativeBattery(replacement, store, current, std::string(64, 'A')));
    }),
        AuthoritativeRestoreError(AuthoritativeRestoreError::Case::invalidContext));
    EXPECT_EQ(errorOf<RAMTransactionError>([&] {
        run(session->replaceAuthoritativeBattery(replacement, store, current, std::nullopt));
    }),
        RAMTransactionError(RAMTransactionError::Case::cartridgeMismatch));
    auto stale = std::make_shared<AuthoritativeRestorePermit>(context, identity.generation + 5, gate);
    EXPECT_EQ(errorOf<EmulatorError>([&] {
        run(session->replaceAuthoritativeBattery(replacement, store, stale, std::nullopt));
    }),
        EmulatorError::generationMismatch(identity.generation + 5, identity.generation));
    EXPECT_EQ(run(session->cartridgeIdentity()).generation, identity.generation) << "the game keeps running";

    std::stop_source cancelled;
    cancelled.request_stop();
    auto revocable = std::make_shared<AuthoritativeRestorePermit>(context, identity.generation, gate);
    EXPECT_ANY_THROW(run(session->replaceAuthoritativeBattery(
        replacement, store, revocable, std::nullopt, cancelled.get_token())));
    EXPECT_FALSE(revocable->isActive()) << "a cancelled caller's permit is revoked";
}

} // namespace
