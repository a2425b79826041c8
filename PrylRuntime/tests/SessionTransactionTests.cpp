/*
 * Covers two guarded ways of changing a running game: small RAM transactions and the replacement
 * of its whole battery save. A transaction names the load it was made for, the bytes it expects
 * and the bytes it writes, and is applied under a permit and, if one is held, the input
 * reservation. A battery replacement also needs a permit bound to a save context, a load and a
 * recovery gate. Its tests pin the order of the refusals: digest, context and recovery are checked
 * before anything is sent, then whether a game is loaded, its generation and its ROM. Refusals
 * must leave memory, store and generation as they were.
 */
#include "SessionFixture.hpp"

#include "SaveFixtures.hpp"

#include "PrylRuntime/saves/AuthoritativeRestore.hpp"

#include "Platform/CancellationError.hpp"

#include "tests/support/TemporaryFolder.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;
using prylcore::GuardedRAMTransaction;
using prylcore::RAMExpectation;
using prylcore::RAMReplacement;
using savefixtures::littleEndian;

using SessionTransactions = SessionTest;

constexpr std::uint32_t scratch = 0x02001000; // work RAM the cartridge never touches

// Guards the write twice: the cartridge's magic value must be in place, and scratch must still
// hold `before`. The generation and hash tie the transaction to one load, and the leading 7 comes
// back in the receipt.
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

    // Scratch starts at zero, so `before` is 0. One span changes, which is the 1 at the end of the
    // receipt.
    auto receipt
        = run(session->applyRAMTransaction(writeScratch(identity, 0, 0xCAFEF00D), permit, reservation));
    EXPECT_EQ(receipt, (RAMTransactionReceipt { { 7 }, identity.generation, identity.romSHA1, 1 }));
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).memory.read32(scratch), 0xCAFEF00Du);

    // Scratch now holds 0xCAFEF00D, so the same `before` of 0 no longer fits. The error names the
    // address that differed, and the write of 1 does not happen.
    EXPECT_EQ(errorOf<RAMTransactionError>([&] {
        run(session->applyRAMTransaction(writeScratch(identity, 0, 1), permit, reservation));
    }),
        RAMTransactionError::preimageMismatch(scratch));
    // Writing the value already there succeeds but reports 0 changed spans, so a caller can't take
    // a count of zero for a refusal.
    EXPECT_EQ(
        run(session->applyRAMTransaction(writeScratch(identity, 0xCAFEF00D, 0xCAFEF00D), permit, reservation))
            .changedSpans,
        0);
    // The expected bytes are right this time; what is absent is the reservation. While one is
    // held, a transaction that doesn't present it is refused.
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->applyRAMTransaction(writeScratch(identity, 0xCAFEF00D, 1), permit)); }),
        InputReservationError(InputReservationError::Case::alreadyReserved));
    // One permit has served every transaction so far, so applying does not use it up. Revoking it
    // does end it, even with the correct reservation and bytes.
    permit->revoke();
    EXPECT_EQ(errorOf<RAMTransactionError>([&] {
        run(session->applyRAMTransaction(writeScratch(identity, 0xCAFEF00D, 1), permit, reservation));
    }),
        RAMTransactionError(RAMTransactionError::Case::permitRevoked));
    // Reads the value of the first transaction: none of the refused writes of 1 got through.
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).memory.read32(scratch), 0xCAFEF00Du);
}

TEST_F(SessionTransactions, refuseAnotherLoadOrAReservationThatIsNotHeld)
{
    load();
    auto identity = play();
    auto permit = std::make_shared<RAMMutationPermit>();
    // Built by the test with matching values while the session holds no reservation, so there is
    // nothing it could be current with.
    auto foreign = std::make_shared<EmulatorInputReservation>(identity.generation, identity.romSHA1);
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->applyRAMTransaction(writeScratch(identity, 0, 1), permit, foreign)); }),
        InputReservationError(InputReservationError::Case::notCurrent));
    // A new load makes the old identity stale. The transaction passes no reservation, which leaves
    // the generation to refuse it; the error carries the expected number first, then the actual
    // one.
    auto reloaded = load();
    EXPECT_EQ(errorOf<EmulatorError>(
                  [&] { run(session->applyRAMTransaction(writeScratch(identity, 0, 1), permit)); }),
        EmulatorError::generationMismatch(identity.generation, reloaded.generation));
}

// A valid service image with its context for a game the session can never run: no profiled ROM is
// available to tests, so every restore on the test cartridge ends before the game is taken down.
struct EmeraldReplacement {
    // Digest, lineage and generation are derived from the image, so the context always fits the
    // bytes given. Calling it again with the same bytes and another revision gives a context that
    // differs in the revision alone.
    static AuthoritativeSaveContext contextOf(const Bytes& bytes, std::uint64_t revision)
    {
        const auto& emerald = GameSaveProfile::emerald();
        auto saved = GameSaveProfile::savedIdentity(emerald.romSHA1(), bytes);
        return AuthoritativeSaveContext("player.one", "p-1", std::string(32, 'c'), revision,
            emerald.romSHA1(), "emerald", saved.imageDigest, saved.lineage, saved.generation);
    }

    // Members are initialised in the order they are declared: the context reads the bytes, and the
    // replacement reads both. Reordering them would use values not yet built.
    Bytes bytes = savefixtures::gameSave(GameSaveProfile::emerald(), 3, 0x00000007);
    AuthoritativeSaveContext context = contextOf(bytes, 1);
    std::shared_ptr<const AuthoritativeBatteryReplacement> replacement
        = std::make_shared<const AuthoritativeBatteryReplacement>(bytes, context, std::nullopt);
};

TEST_F(SessionTransactions, refuseAnAuthoritativeBatteryOfAnotherCartridgeOrLoad)
{
    load();
    auto identity = play();
    EmeraldReplacement emerald;
    const auto& context = emerald.context;
    const auto& replacement = emerald.replacement;
    auto gate = AuthoritativeRecoveryGate::noUnresolvedTrade();
    // Declared before the store so that it is destroyed after it; the store's folder exists for as
    // long as the store does.
    testsupport::TemporaryFolder folder;
    BatterySaveStore store(folder.path());

    auto current = std::make_shared<AuthoritativeRestorePermit>(context, identity.generation, gate);
    // An uppercase digest is refused before the ROM is looked at. The same permit then gets as far
    // as cartridgeMismatch below, so this first refusal did not spend it.
    EXPECT_EQ(errorOf<AuthoritativeRestoreError>([&] {
        run(session->replaceAuthoritativeBattery(replacement, store, current, std::string(64, 'A')));
    }),
        AuthoritativeRestoreError(AuthoritativeRestoreError::Case::invalidContext));
    EXPECT_EQ(errorOf<RAMTransactionError>([&] {
        run(session->replaceAuthoritativeBattery(replacement, store, current, std::nullopt));
    }),
        RAMTransactionError(RAMTransactionError::Case::cartridgeMismatch));
    // Both the generation and the ROM are wrong for this request. The generation is the one
    // reported, so it is compared first.
    auto stale = std::make_shared<AuthoritativeRestorePermit>(context, identity.generation + 5, gate);
    EXPECT_EQ(errorOf<EmulatorError>([&] {
        run(session->replaceAuthoritativeBattery(replacement, store, stale, std::nullopt));
    }),
        EmulatorError::generationMismatch(identity.generation + 5, identity.generation));
    EXPECT_EQ(run(session->cartridgeIdentity()).generation, identity.generation) << "the game keeps running";

    std::stop_source cancelled;
    // The stop is requested before the call, so the outcome doesn't depend on timing. Without it,
    // this valid permit would end in cartridgeMismatch like the first one.
    cancelled.request_stop();
    auto revocable = std::make_shared<AuthoritativeRestorePermit>(context, identity.generation, gate);
    EXPECT_TRUE(errorOf<platform::CancellationError>([&] {
        run(session->replaceAuthoritativeBattery(
            replacement, store, revocable, std::nullopt, cancelled.get_token()));
    })) << "refused before the begin is sent";
    EXPECT_FALSE(revocable->isActive()) << "a cancelled caller's permit is revoked";
}

TEST_F(SessionTransactions, refuseAnAuthoritativeBatteryBeforeTheGameIsTakenDown)
{
    auto identity = load();
    EmeraldReplacement emerald;
    auto gate = AuthoritativeRecoveryGate::noUnresolvedTrade();
    testsupport::TemporaryFolder folder;
    BatterySaveStore store(folder.path());
    auto replace = [&](std::shared_ptr<AuthoritativeRestorePermit> permit,
                       std::optional<std::string> expectedDigest = std::nullopt) {
        run(session->replaceAuthoritativeBattery(emerald.replacement, store, permit, expectedDigest));
    };
    // The thread would answer cartridgeMismatch: these are refused before anything is sent.
    auto current = std::make_shared<AuthoritativeRestorePermit>(emerald.context, identity.generation, gate);
    // A digest must be exactly 64 lowercase hexadecimal digits. The cases are one too short, one
    // too long, the right length with a "g" at the end, and the right length in uppercase.
    for (const auto& digest :
        { std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g", std::string(64, 'A') }) {
        EXPECT_EQ(errorOf<AuthoritativeRestoreError>([&] { replace(current, digest); }),
            AuthoritativeRestoreError(AuthoritativeRestoreError::Case::invalidContext))
            << digest;
    }
    // Same image, but revision 2 where the replacement has 1. The permit must match the whole
    // context, not just the bytes it describes.
    auto nextRevision = std::make_shared<AuthoritativeRestorePermit>(
        EmeraldReplacement::contextOf(emerald.bytes, 2), identity.generation, gate);
    EXPECT_EQ(errorOf<AuthoritativeRestoreError>([&] { replace(nextRevision); }),
        AuthoritativeRestoreError(AuthoritativeRestoreError::Case::contextMismatch));
    // The context equals the replacement's, so that check passes. What differs is the gate, which
    // names a committed trade where the other permits state that none is unresolved.
    auto trade = AuthoritativeTradeRecovery(std::string(32, '1'), std::string(32, '2'),
        AuthoritativeTradeRecovery::Stage::committed, emerald.context, emerald.context);
    auto tradePermit = std::make_shared<AuthoritativeRestorePermit>(
        emerald.context, identity.generation, AuthoritativeRecoveryGate::tradeRecovery(trade));
    EXPECT_EQ(errorOf<AuthoritativeRestoreError>([&] { replace(tradePermit); }),
        AuthoritativeRestoreError(AuthoritativeRestoreError::Case::recoveryMismatch));
    // These refusals leave the permits active, so a caller may try again with them. A cancelled
    // call, by contrast, revokes its permit.
    EXPECT_TRUE(current->isActive() && tradePermit->isActive());

    // Without a game, the refusal comes before the generation or the ROM is compared.
    auto stale = std::make_shared<AuthoritativeRestorePermit>(emerald.context, identity.generation + 9, gate);
    run(session->unload());
    EXPECT_EQ(errorOf<EmulatorError>([&] { replace(stale); }), EmulatorError(EmulatorError::Case::notLoaded));
    EXPECT_FALSE(store.load(emerald.context.romSHA1())) << "nothing was stored";

    auto reloaded = load();
    // The second load takes exactly the next number, so neither the refusals nor the unload in
    // between used one up.
    EXPECT_EQ(reloaded.generation, identity.generation + 1) << "no refusal took a generation";
}

} // namespace
