/*
 * Checks what a save reconciliation does before any session is admitted, and the value types it
 * builds on. The fixture wires the reconciliation to ports and a listener that record into its own
 * fields, so a test acts on it and then compares epoch, reset count and announced states. The
 * context tests need no instance: they turn a hand-made receipt into a restore context and compare
 * it whole. The account test covers origin normalisation alone.
 */
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using prylruntime::AuthoritativeRestoreError;
using prylruntime::GameSaveProfile;
using State = SaveReconciliation::State;

// Each text field has its own filler character, so a context that mixed up two fields would not
// compare equal. The receipt's previous revision is derived: revision 4 follows 3, and the refused
// revision 0 follows -1.
pryltrade::ServiceSaveReceipt receiptOf(const std::string& rom, std::int64_t revision)
{
    return { { "acct-1", "red", rom, std::string(32, 'c'), "0a0b0c0d" }, revision, std::string(64, 'e'), 9,
        std::string(32, 'f'), pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, revision - 1,
        std::string(64, 'b') };
}

// A reconciliation whose ports only count what they are asked.
class SaveReconciliationModelTest : public testing::Test {
protected:
    SaveReconciliationModelTest()
    {
        SaveReconciliationPorts ports;
        ports.resetTransports = [this] { ++resets; };
        ports.currentPresence = [] { return std::optional<prylservices::ServicePresenceContext>(); };
        reconciliation = std::make_unique<SaveReconciliation>(std::move(ports));
        // The listener is attached after construction, so told holds only the changes a test
        // causes itself.
        reconciliation->onChange = [this](const State& state) { told.push_back(state); };
    }

    int resets = 0;
    std::vector<State> told;
    // Declared last so that it is destroyed first: its callbacks write to resets and told through
    // this.
    std::unique_ptr<SaveReconciliation> reconciliation;
};

TEST_F(SaveReconciliationModelTest, RetiringAnIdleReconciliationStillTakesANewEpochAndResetsTheTransports)
{
    EXPECT_EQ(reconciliation->state(), State {});
    reconciliation->retire();
    reconciliation->retire();
    // Retiring is not skipped when the state is already Idle: each of the two calls moves the
    // epoch, resets the transports and announces Idle again.
    EXPECT_EQ(reconciliation->epoch(), 2u);
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(told, (std::vector<State> { { State::Idle {} }, { State::Idle {} } }));
    EXPECT_FALSE(reconciliation->isOccupied());
    EXPECT_EQ(reconciliation->permit(), nullptr);
}

TEST_F(SaveReconciliationModelTest, ContextNamesTheServiceProfileOfTheReceiptsCartridge)
{
    // Three different cartridges share the emerald service profile. The context still carries each
    // cartridge's own SHA-1, so the two values cannot be derived from one another.
    const std::vector<std::pair<const GameSaveProfile*, std::string>> cases {
        { &GameSaveProfile::fireRed10(), "fire-red-1.0" },
        { &GameSaveProfile::liquidCrystal(), "liquid-crystal" },
        { &GameSaveProfile::emerald(), "emerald" },
        { &GameSaveProfile::radicalRed(), "emerald" },
        { &GameSaveProfile::redux(), "emerald" },
    };
    for (const auto& [profile, profileID] : cases) {
        const pryltrade::ServiceSaveReceipt receipt = receiptOf(profile->romSHA1(), 4);
        EXPECT_EQ(SaveReconciliation::context(receipt),
            prylruntime::AuthoritativeSaveContext("acct-1", "red", std::string(32, 'c'), 4,
                profile->romSHA1(), profileID, std::string(64, 'e'), "0a0b0c0d", 9))
            << profileID;
    }
}

TEST_F(SaveReconciliationModelTest, ContextRefusesAnUnknownCartridgeARevisionBelowOneAndAMalformedScope)
{
    const std::string fireRed = GameSaveProfile::fireRed10().romSHA1();
    // Turns a refusal into a comparable value. An error of another type is not caught here and
    // fails the test that called it.
    auto caseOf = [](const pryltrade::ServiceSaveReceipt& receipt) -> std::optional<SaveReconciliationError> {
        try {
            SaveReconciliation::context(receipt);
        } catch (const SaveReconciliationError& error) {
            return error;
        }
        return std::nullopt;
    };
    EXPECT_EQ(caseOf(receiptOf(std::string(40, '1'), 4)),
        SaveReconciliationError(SaveReconciliationError::Case::unsupportedCartridge));
    EXPECT_EQ(
        caseOf(receiptOf(fireRed, 0)), SaveReconciliationError(SaveReconciliationError::Case::invalidReply));
    EXPECT_EQ(
        caseOf(receiptOf(fireRed, -3)), SaveReconciliationError(SaveReconciliationError::Case::invalidReply));

    // Seven hex digits where a lineage has eight. The cartridge and revision are good, so the
    // refusal comes from the restore context's own checks and has their error type, which caseOf
    // does not catch.
    pryltrade::ServiceSaveReceipt shortLineage = receiptOf(fireRed, 4);
    shortLineage.scope.lineage = "0a0b0c0";
    EXPECT_THROW(SaveReconciliation::context(shortLineage), AuthoritativeRestoreError);
}

TEST_F(SaveReconciliationModelTest, AcceptedUploadWithoutAnAdmittedSessionIsRefusedAndChangesNothing)
{
    const pryltrade::ServiceSaveReceipt head = receiptOf(GameSaveProfile::fireRed10().romSHA1(), 4);
    // Receipt, selection, session and intent agree on player, cartridge and generation 3, which
    // leaves the missing admission as the reason for the refusal.
    const SaveReconciliationSelection selection { QUuid::createUuid(), head.scope.romSHA1, 3 };
    const ReconciledSaveSession session { selection,
        SaveReconciliationAccount::make(1, "red", "https://saves.example.com", ""), head,
        std::string(32, '5'), {} };
    const pryltrade::ServiceSaveIntent intent(head, std::string(32, '6'),
        std::vector<std::uint8_t>(131072, 0x11),
        pryltrade::ServiceSaveProvenance::make(
            selection.token, 3, 10, QUuid::createUuid(), std::string(64, 'd'), 10));

    EXPECT_THROW(reconciliation->acceptedOrdinarySave(head, intent, session.sessionID, session),
        SaveReconciliationError);
    // The refusal must come before any state change, since even a change that was undone would
    // have left an entry in told.
    EXPECT_EQ(reconciliation->state(), State {});
    EXPECT_TRUE(told.empty());
}

TEST(SaveReconciliationAccountTest, KeepsTheOriginInItsNormalFormAndRefusesOneThatIsNotHTTPS)
{
    // Scheme and host are lowercased and 443, the default HTTPS port, is dropped, so two spellings
    // of one origin compare equal. The path prefix stays as given.
    const SaveReconciliationAccount account
        = SaveReconciliationAccount::make(3, "red", "HTTPS://Saves.Example.COM:443", "/v1");
    EXPECT_EQ(account, (SaveReconciliationAccount { 3, "red", "https://saves.example.com", "/v1" }));
    // In turn: a scheme other than HTTPS, user information before the host, and a bare word with
    // no scheme at all.
    for (const char* origin : { "http://saves.example.com", "https://user@saves.example.com", "saves" })
        EXPECT_THROW(
            SaveReconciliationAccount::make(3, "red", origin, "/v1"), pryltradestorage::TradeJournalError)
            << origin;
}

} // namespace
} // namespace savecoordinatortests
