/*
 * Builds a trade's starting save by refusing parts that do not describe the same save. The first
 * factory matches head, bytes, cartridge and account, and derives the party from the bytes. The
 * second runs the first on a controlled save, then ties the completion's proof, battery record and
 * identity to the result before marking it controlled. The const members read single records and
 * journal values from the finished baseline.
 */
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <algorithm>

namespace prylsavecoordinator {

namespace {

void require(bool condition)
{
    if (!condition)
        throw TradeRequestError(TradeRequestError::Case::invalidBaseline);
}

bool lowercaseDigest(const std::string& text)
{
    // Uppercase digits are refused, so one digest has one spelling and plain string comparison is
    // enough.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

} // namespace

// Private and unchecked: make calls it after its own checks have passed.
TradeRequestBaseline::TradeRequestBaseline(pryltrade::ServiceSaveReceipt head,
    SaveReconciliationAccount account, SaveReconciliationSelection selection,
    std::optional<ReconciledSaveSession> session, std::vector<std::uint8_t> saveBytes,
    std::string storageDigest, pryltrade::TradePartyImage party)
    : m_head(std::move(head))
    , m_account(std::move(account))
    , m_selection(std::move(selection))
    , m_session(std::move(session))
    , m_saveBytes(std::move(saveBytes))
    , m_storageDigest(std::move(storageDigest))
    , m_party(std::move(party))
{
}

TradeRequestBaseline TradeRequestBaseline::make(pryltrade::ServiceSaveReceipt authenticatedHead,
    std::vector<std::uint8_t> saveBytes, std::string storageDigest, SaveReconciliationSelection selection,
    SaveReconciliationAccount account, std::optional<ReconciledSaveSession> session)
{
    // This refers into authenticatedHead, so every use of it has to come before the head is moved
    // in the return statement.
    const auto& scope = authenticatedHead.scope;
    require(prylfeatures::GameTradeSession::supports(scope.romSHA1));
    const auto* profile = prylruntime::GameSaveProfile::matching(scope.romSHA1);
    require(profile != nullptr);
    // Generation 0 is refused even when the cartridge matches.
    require(selection.romSHA1 == scope.romSHA1 && selection.generation != 0);
    require(scope.playerID == account.playerID);
    require(lowercaseDigest(storageDigest));
    auto image = profile->validate(saveBytes);
    auto identity = prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, saveBytes);
    prylruntime::FireRedSavedParty saved(image, image.lineage);
    // Ties the bytes to the head: both the digest and the save counter read from them must be the
    // ones the service recorded.
    require(image.digest == authenticatedHead.digest && image.generation == authenticatedHead.counter);
    require(identity.lineage == scope.lineage);
    // A session is optional here, but one that is given must have been opened for exactly this
    // head, account and selection.
    if (session)
        require(session->head == authenticatedHead && session->account == account
            && session->selection == selection);
    pryltrade::TradePartyImage party(saved.bytes(), saved.countByte());
    return TradeRequestBaseline(std::move(authenticatedHead), std::move(account), std::move(selection),
        std::move(session), std::move(saveBytes), std::move(storageDigest), std::move(party));
}

TradeRequestBaseline TradeRequestBaseline::make(
    const ReconciledSaveSession& session, const ControlledSaveCompletion& completion)
{
    const auto& battery = completion.battery;
    // The bytes come from the proof and the digest from the stored battery image; the image
    // comparisons further down show that both describe the same content.
    auto baseline = make(session.head, completion.proof.image.bytes, battery.stored.image.digest(),
        session.selection, session.account, session);
    const auto& identity = completion.identity;
    const auto& selection = baseline.m_selection;
    require(baseline.m_head.purpose == pryltrade::ServiceSavePurpose::onlineCheckpoint);
    require(!completion.plan && !completion.ramReceipt);
    require(SaveReconciliationSelection::tokenOf(identity.cartridgeToken()) == selection.token
        && identity.nativeGeneration() == selection.generation && identity.romSHA1() == selection.romSHA1
        && identity.lineage() == baseline.m_head.scope.lineage);
    require(completion.proof.sessionGeneration == identity.nativeGeneration()
        && battery.completed.sessionGeneration == completion.proof.sessionGeneration);
    // The battery write may finish in the proof's frame or later, not before it: for a proof at
    // frame 500, 500 and 520 pass and 499 fails.
    require(battery.completed.frameSequence >= completion.proof.frameSequence);
    require(battery.completed.image.bytes() == completion.proof.image.bytes);
    // Together with the comparison above, this makes proof, completed and stored image equal.
    require(battery.stored.image == battery.completed.image);
    require(baseline.m_party == completion.party);
    // Set last, once every check has passed. The flag takes part in equality, so a controlled
    // baseline differs from an uncontrolled one of the same save.
    baseline.m_controlled = true;
    return baseline;
}

pryltrade::PartyMon TradeRequestBaseline::mon(std::int64_t slot) const
{
    // The cast turns a negative slot into a huge number, so one comparison covers both ends: with
    // a count of 3, slot 2 passes while 3 and -1 fail.
    require(static_cast<std::uint64_t>(slot) < m_party.countByte());
    return pryltrade::PartyMon(m_party.slot(static_cast<std::size_t>(slot)), m_head.scope.romSHA1);
}

pryltradestorage::TradeJournalScope TradeRequestBaseline::scope() const
{
    return m_account.journalScope(m_head.scope);
}

pryltradestorage::TradeJournalBaseline TradeRequestBaseline::journalBaseline(
    const pryltrade::PartyMon& offered) const
{
    auto serverSave = pryltradestorage::TradeServerSaveReceipt::make(scope(), m_head);
    return pryltradestorage::TradeJournalBaseline::make(
        m_saveBytes, m_storageDigest, m_head.counter, m_party, offered, std::move(serverSave));
}

} // namespace prylsavecoordinator
