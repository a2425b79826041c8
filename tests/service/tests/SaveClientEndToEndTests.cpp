/*
 * Drives the save client end to end against a fake service and checks both the replies and what
 * the fake has stored afterwards. Each action goes through `send`, whose result `expectState` or
 * `expectError` unwraps, so a test states up front whether it expects a reply or a refusal. Data
 * flows from receipt to receipt: enrolment gives the first, a session is begun on it, and each
 * upload intent is built on the receipt before it. The fixture shares one client and one game
 * hash, while tests with several devices build further clients for the same character.
 */
#include "DeviceClientFixture.hpp"

#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylRegionalPolicy/RegionalManifestService.hpp"
#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <gtest/gtest.h>

namespace fakeservice::saveclienttests {
namespace {

using namespace prylservices;
using namespace pryltrade;
using Action = ServiceSaveAction;
using Reply = ServiceSaveReply;
using testsupport::runTask;

// A save image the service reads `counter` from, its other bytes following `seed`.
std::vector<std::uint8_t> image(std::uint32_t counter, std::uint8_t seed)
{
    // The buffer has the full length the codec defines, so the fixed offsets written below fall
    // inside it.
    std::vector<std::uint8_t> bytes(ServiceSaveCodec::imageBytes);
    // The cast keeps the low byte, so with seed 2 the bytes run 2, 9, 16 and at index 37 wrap from
    // 261 to 5. Two seeds therefore give images that differ in every byte the writes below leave
    // alone.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    // Writes the value low byte first whatever the host's byte order is: counter 2 becomes 02 00
    // 00 00.
    auto put = [&](std::size_t offset, std::uint32_t value) {
        for (int b = 0; b < 4; ++b)
            bytes[offset + b] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    // These writes have to follow the fill, which would otherwise overwrite them. The first two
    // words are adjacent, since 0xFF8 + 4 is 0xFFC.
    put(0xFF8, 0x08012025);
    put(0xFFC, counter);
    // Clears the word at the same place in the block starting at 0xE000, where the fill would
    // otherwise leave a value that changes with the seed.
    put(0xE000 + 0xFF8, 0);
    return bytes;
}

// Every call draws new UUIDs, so two provenances for the same counter are not interchangeable.
// Tests that send an upload twice therefore keep one intent and reuse it.
ServiceSaveProvenance provenance(std::uint32_t counter)
{
    return ServiceSaveProvenance::make(
        QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'd'), counter);
}

// Adds a save client and the game hash to the device fixture, which supplies the account, the HTTP
// client, the clock and the character `red`.
class SaveClientEndToEndTest : public DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the client below is built from its account,
        // HTTP client and clock.
        DeviceClientEndToEndTest::SetUp();
        rom = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();
        saves = std::make_shared<ServiceSaveClient>(account, http, clock);
        saves->setActive(true);
    }

    // Turns the client's callback into a return value. The lambda moves the action out, so it is
    // good for a single call.
    ServiceSaveResult send(Action action)
    {
        return await<ServiceSaveResult>(
            [&](auto completion) { saves->start(std::move(action), completion); });
    }

    // Unwraps the result, the reply and the state in turn. It throws where an EXPECT would carry
    // on, since without a state there is nothing to return; GoogleTest reports the exception as a
    // failure of that test. A reply holding another state also throws, from `std::get`, so naming
    // `Reply::Receipt` already asserts that the answer was not `Reply::Aborted`.
    template <typename State> State expectState(Action action)
    {
        auto result = send(std::move(action));
        if (const auto* error = std::get_if<ServiceSaveError>(&result))
            throw std::runtime_error(std::string("The save service refused: ") + error->what() + " "
                + std::to_string(error->code()));
        const auto& reply = std::get<Reply>(result);
        // Checked on every successful reply, so each test also proves that the answer belongs to
        // this character and to the credential revision in use.
        EXPECT_EQ(reply.playerID, red.id);
        EXPECT_EQ(reply.credentialRevision, account->credentialRevision());
        return std::get<State>(reply.state);
    }

    // The counterpart of `expectState`: a success throws. It accepts any error, so the caller has
    // to compare the status or the case itself.
    ServiceSaveError expectError(Action action)
    {
        auto result = send(std::move(action));
        if (!std::holds_alternative<ServiceSaveError>(result))
            throw std::runtime_error("The save service accepted what it should refuse.");
        return std::get<ServiceSaveError>(result);
    }

    // Enrols the first save and opens a session on it.
    std::pair<ServiceSaveReceipt, std::string> enrolledSession()
    {
        // The first save has counter 1 and operation id 1111..., which is why the tests continue
        // with counter 2 and ids made of other digits.
        const auto enrolled = expectState<Reply::Enrolled>(
            { Action::Enroll { rom, std::string(32, '1'),
                image(1, 1) } }).receipt;
        // Returns the receipt along with the session because an upload needs both: the intent is
        // built on the receipt and sent under the session.
        return { enrolled, expectState<Reply::Session>({ Action::Begin { enrolled } }).sessionID };
    }

    // Names the game in those actions that carry no receipt, such as a download or a status query.
    std::string rom;
    std::shared_ptr<ServiceSaveClient> saves;
};

// Walks one save through its whole life, with each step using the receipt or session that the step
// before it returned.
TEST_F(SaveClientEndToEndTest, EnrolUploadDownloadAndEnd)
{
    // Asked before enrolment so that the `enrolled` flag seen later is known to come from the
    // enrolment and not from the fixture.
    const auto before = expectState<Reply::CampaignStatus>({ Action::CampaignStatus { rom } });
    EXPECT_FALSE(before.enrolled);

    const auto [enrolled, session] = enrolledSession();
    EXPECT_EQ(enrolled.counter, 1u);
    EXPECT_EQ(enrolled.scope.playerID, red.id);
    const auto status = expectState<Reply::CampaignStatus>({ Action::CampaignStatus { rom } });
    EXPECT_TRUE(status.enrolled);
    EXPECT_EQ(status.accountID, enrolled.scope.accountID);

    // Counter 2 stands both in the image and in the provenance, one above the 1 of the receipt
    // that the intent builds on.
    const ServiceSaveIntent intent(enrolled, std::string(32, '2'), image(2, 2), provenance(2));
    const auto accepted = expectState<Reply::Accepted>(intent.uploadAction(session));
    // Validation reports a mismatch by throwing, so the absence of an exception is the check that
    // this receipt answers this intent.
    EXPECT_NO_THROW(intent.validateAcceptedReceipt(accepted.receipt));
    EXPECT_EQ(accepted.sessionID, session);

    const auto snapshot = expectState<Reply::Snapshot>({ Action::Download { rom } });
    EXPECT_EQ(snapshot.receipt, accepted.receipt);
    // `image` gives the same bytes for the same arguments, so building it again is enough to
    // compare the whole download.
    EXPECT_EQ(snapshot.image, image(2, 2));
    EXPECT_EQ(expectState<Reply::Receipt>(intent.receiptAction()).receipt, accepted.receipt);

    EXPECT_EQ(expectState<Reply::Ended>({ Action::End { rom, session } }).sessionID, session);
    // An upload after the session ended is refused and changes nothing.
    const ServiceSaveIntent late(accepted.receipt, std::string(32, '3'), image(3, 3), provenance(3));
    // The late intent builds on the current head with the next counter, which leaves the ended
    // session as the reason for the 409.
    EXPECT_EQ(expectError(late.uploadAction(session)), ServiceSaveError::httpStatus(409));
    // Enrolment made revision 1 and the upload revision 2; a late upload that had landed would
    // show as 3.
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), 2);
}

// Covers the case where the device cannot tell whether its upload landed, and so has to ask by
// operation before it decides anything.
TEST_F(SaveClientEndToEndTest, UploadWhoseReplyWasLostIsSettledByTheOperationQuery)
{
    const auto [enrolled, session] = enrolledSession();
    const ServiceSaveIntent intent(enrolled, std::string(32, '2'), image(2, 2), provenance(2));
    // Set only after enrolment and session are done, so the one reply lost is the upload's and the
    // queries that follow get through.
    fake.devices().saves.dropRepliesAfterApplying(1);
    // The client sees a network error and no HTTP status, although the head already stands at
    // revision 2.
    EXPECT_EQ(expectError(intent.uploadAction(session)).errorCase(), ServiceSaveError::Case::network);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), 2);

    // The service applied it: the query answers with its receipt, and the resend under the same operation
    // id gets the same receipt without a second revision.
    const auto settled = expectState<Reply::Receipt>({ Action::Operation { intent } }).receipt;
    EXPECT_NO_THROW(intent.validateAcceptedReceipt(settled));
    EXPECT_EQ(expectState<Reply::Accepted>(intent.uploadAction(session)).receipt, settled);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), 2);
    // Aborting it now cannot undo it.
    const ServiceSaveAbortIntent abort(intent, std::string(32, '4'));
    // The abort is answered with a receipt in place of a proof, which tells the device to keep the
    // save as accepted.
    EXPECT_EQ(expectState<Reply::Receipt>({ Action::Abort { abort } }).receipt, settled);
}

// A device whose upload was applied but whose answer it lost comes back after the game saved many times on
// another device: the service no longer keeps the upload's operation, yet the revision it made still answers
// for it, and the abort the device sends as it recovers cannot prove it never happened.
TEST_F(SaveClientEndToEndTest, AnUploadAppliedLongBeforeIsAnsweredByItsReceiptAndNeverAborted)
{
    // Revision 1 comes from here; the lost upload makes revision 2, the one that every later query
    // has to find again.
    const auto [enrolled, session] = enrolledSession();
    const ServiceSaveIntent lost(enrolled, std::string(32, '2'), image(2, 2), provenance(2));
    fake.devices().saves.dropRepliesAfterApplying(1);
    EXPECT_EQ(expectError(lost.uploadAction(session)).errorCase(), ServiceSaveError::Case::network);

    // A second client for the same character. `send` is tied to the fixture's own client, hence
    // the separate helper below.
    const auto other = std::make_shared<ServiceSaveClient>(join(red), http, clock);
    other->setActive(true);
    const auto onOther = [&](Action action) {
        const auto result
            = await<ServiceSaveResult>([&](auto completion) { other->start(std::move(action), completion); });
        // An error makes `std::get` throw, so a refused step on the other device ends the test
        // instead of leaving a stale head.
        return std::get<Reply>(result).state;
    };
    // The other device learns the head by downloading it. That head is already revision 2, made by
    // the upload whose answer was lost.
    ServiceSaveReceipt head = std::get<Reply::Snapshot>(onOther({ Action::Download { rom } })).receipt;
    const std::string otherSession = std::get<Reply::Session>(onOther({ Action::Begin { head } })).sessionID;
    constexpr std::uint32_t otherSaves = 20;
    for (std::uint32_t save = 0; save < otherSaves; ++save) {
        // The id is 29 fives and a number from 100 to 119, so it keeps its 32 characters and is
        // unique for each save. The counters run from 3 to 22.
        const ServiceSaveIntent intent(head, std::string(29, '5') + std::to_string(100 + save),
            image(3 + save, static_cast<std::uint8_t>(save)), provenance(3 + save));
        // Each save has to build on the receipt of the one before, so the head moves along with
        // the loop.
        head = std::get<Reply::Accepted>(onOther(intent.uploadAction(otherSession))).receipt;
    }
    // 2 + 20 makes 22. The test stops here if the saves did not land, as the queries below would
    // then not reach back past them.
    ASSERT_EQ(fake.devices().saves.headRevision(red.id, rom), 2 + otherSaves);

    const auto applied = expectState<Reply::Receipt>({ Action::Operation { lost } }).receipt;
    EXPECT_NO_THROW(lost.validateAcceptedReceipt(applied));
    // The answer is the revision the upload made, not the head, which is 20 revisions further on.
    EXPECT_EQ(applied.revision, 2);
    EXPECT_EQ(expectState<Reply::Receipt>(lost.receiptAction()).receipt, applied);
    const ServiceSaveAbortIntent abort(lost, std::string(32, '4'));
    EXPECT_EQ(expectState<Reply::Receipt>({ Action::Abort { abort } }).receipt, applied);
    // Asked once more after the abort, to show that the abort left nothing behind that changes the
    // answer.
    EXPECT_EQ(expectState<Reply::Receipt>({ Action::Operation { lost } }).receipt, applied);
}

// The opposite of a lost reply: the upload never reached the service, so an abort can settle that
// it never will.
TEST_F(SaveClientEndToEndTest, UploadThatNeverArrivedIsAbortedForGood)
{
    const auto [enrolled, session] = enrolledSession();
    const ServiceSaveIntent intent(enrolled, std::string(32, '2'), image(2, 2), provenance(2));
    // The intent exists only on the device so far, and the service answers 404 for an operation it
    // has not seen.
    EXPECT_EQ(expectError({ Action::Operation { intent } }), ServiceSaveError::httpStatus(404));

    // The abort has an operation id of its own, separate from the upload's, and the proof is
    // validated against both.
    const ServiceSaveAbortIntent abort(intent, std::string(32, '4'));
    const auto proof = expectState<Reply::Aborted>({ Action::Abort { abort } }).proof;
    EXPECT_NO_THROW(proof.validate(intent, abort.operationID()));
    // Asking again gives the same proof; the upload itself can no longer land.
    EXPECT_EQ(expectState<Reply::Aborted>({ Action::Abort { abort } }).proof, proof);
    EXPECT_EQ(expectState<Reply::Aborted>({ Action::Operation { intent } }).proof, proof);
    // The session is still open and the intent still builds on the head, so it is the abort that
    // turns this upload away.
    EXPECT_EQ(expectError(intent.uploadAction(session)), ServiceSaveError::httpStatus(409));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), 1);
}

// A replacement names the receipt it supersedes and starts a new line of revisions, so the numbers
// begin at 1 again under a new campaign id.
TEST_F(SaveClientEndToEndTest, ReplacedCampaignStartsAfreshOnTheSameAccount)
{
    const auto [enrolled, session] = enrolledSession();
    const auto replaced = expectState<Reply::Replaced>(
        { Action::ReplaceCampaign { enrolled, std::string(32, '5'),
            image(1, 9) } }).receipt;
    EXPECT_EQ(replaced.revision, 1);
    EXPECT_NE(replaced.scope.campaignID, enrolled.scope.campaignID);
    // The old campaign's session and receipts no longer count.
    EXPECT_EQ(expectError({ Action::Begin { enrolled } }), ServiceSaveError::httpStatus(409));
}

// Checks that the lineage is read from the uploaded save itself, using an image whose trainer
// bytes are known.
TEST_F(SaveClientEndToEndTest, AReplacedCampaignsLineageIsTheTrainerOfItsFirstSave)
{
    const auto [enrolled, session] = enrolledSession();
    // The expected lineage is these bytes in hex, in the order they are stored; read as a
    // little-endian number they would give 78563412.
    const std::array<std::uint8_t, 4> trainer { 0x12, 0x34, 0x56, 0x78 };
    const std::vector<std::uint8_t> save
        = testsupport::Gen3SaveImage().writeSlot(0, 1).setPayload(0, 0, 0x0A, trainer).bytes();
    const auto replaced
        = expectState<Reply::Replaced>({ Action::ReplaceCampaign { enrolled, std::string(32, '5'), save } });
    EXPECT_EQ(replaced.receipt.scope.lineage, "12345678");
    // The replacement's save is the head at revision 1, so the old campaign's revision is not
    // counted on.
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), 1);
}

// With two slots in the image, the lineage and the counter both have to come from the newer one.
TEST_F(SaveClientEndToEndTest, AnEnrolmentsLineageIsTheTrainerOfTheEnrolledSave)
{
    // Slot 1 has counter 3 and slot 0 has counter 2, so slot 1 wins. A lineage of 9abcdef0 would
    // mean the older slot was read.
    const std::array<std::uint8_t, 4> newer { 0x12, 0x34, 0x56, 0x78 };
    const std::array<std::uint8_t, 4> older { 0x9a, 0xbc, 0xde, 0xf0 };
    // The trainer section sits at a rotated position, and the older slot names another trainer.
    const std::vector<std::uint8_t> save = testsupport::Gen3SaveImage()
                                               .writeSlot(0, 2)
                                               .setPayload(0, 0, 0x0A, older)
                                               .writeSlot(1, 3, 5)
                                               .setPayload(1, 0, 0x0A, newer)
                                               .bytes();
    const auto enrolled
        = expectState<Reply::Enrolled>({ Action::Enroll { rom, std::string(32, '1'), save } });
    EXPECT_EQ(enrolled.receipt.scope.lineage, "12345678");
    EXPECT_EQ(enrolled.receipt.counter, 3U);
}

// The save a manifest is asked for: the one `receipt` names.
prylregionalpolicy::RegionalSaveBinding bindingOf(const ServiceSaveReceipt& receipt)
{
    // Filled by position, so this order has to follow the order of the binding's fields. Revision,
    // digest and counter narrow the binding from a campaign to one exact save.
    return { receipt.scope.accountID, receipt.scope.playerID, receipt.scope.romSHA1, receipt.scope.campaignID,
        receipt.scope.lineage, receipt.revision, receipt.digest, receipt.counter };
}

TEST_F(SaveClientEndToEndTest, TheRegionalManifestFollowsTheHoldingsOfTheSavesTheServiceAdmitted)
{
    using prylregionalpolicy::RegionalHoldingLocation;
    using prylregionalpolicy::RegionalManifestClient;
    // The manifest client works on the same account as the save client, so both speak for the same
    // character.
    const auto manifests = RegionalManifestClient::create(account, http, clock);
    manifests->setActive(true);
    // Hands back the whole outcome without unwrapping it, since the same helper serves the fetches
    // that succeed and the refused one at the end.
    const auto fetch = [&](const ServiceSaveReceipt& receipt) {
        return await<RegionalManifestClient::Outcome>([&](auto completion) {
            manifests->start(prylregionalpolicy::RegionalManifestRequest(
                                 bindingOf(receipt), 1, std::string(32, 'a'), std::nullopt),
                completion);
        });
    };
    // Gives each record its own personality so they can be told apart. Records stay in `game`, so
    // the second save still holds the first two.
    const auto place = [](prylsavecoordinator::fixtures::RegionalGame& game, RegionalHoldingLocation location,
                           std::uint32_t personality) {
        prylregionalpolicy::fixtures::Mon mon;
        mon.personality = personality;
        game.areas.place(location, prylregionalpolicy::fixtures::boxRecord(mon));
    };
    const auto& fireRed = prylruntime::GameSaveProfile::fireRed10();
    // The save is laid out by this profile but enrolled under `rom`, so the two have to name the
    // same game.
    ASSERT_EQ(fireRed.romSHA1(), rom);
    prylsavecoordinator::fixtures::RegionalGame game;
    place(game, RegionalHoldingLocation::party(0), 1);
    place(game, RegionalHoldingLocation::party(1), 2);
    const auto enrolled = expectState<Reply::Enrolled>(
        { Action::Enroll { rom, std::string(32, '1'), game.save(fireRed, 1) } })
                              .receipt;
    const std::string session = expectState<Reply::Session>({ Action::Begin { enrolled } }).sessionID;
    const auto first = std::get<std::shared_ptr<RegionalManifestClient::Manifest>>(fetch(enrolled));
    // Has to stop on a mismatch, because the loop further down indexes these holdings.
    ASSERT_EQ(first->manifest().holdings().size(), 2u);

    // One comes in from the PC; the next save holds three.
    place(game, RegionalHoldingLocation::pc(31), 3);
    // `game.save` is called only now, after the third record was placed, and its counter 2 matches
    // the provenance.
    const ServiceSaveIntent intent(enrolled, std::string(32, '2'), game.save(fireRed, 2), provenance(2));
    const auto accepted = expectState<Reply::Accepted>(intent.uploadAction(session)).receipt;
    const auto second = std::get<std::shared_ptr<RegionalManifestClient::Manifest>>(fetch(accepted));
    const auto& holdings = second->manifest().holdings();
    ASSERT_EQ(holdings.size(), 3u);
    EXPECT_EQ(holdings[2].location, RegionalHoldingLocation::pc(31));
    // The two that stayed in the party keep their instance across saves, so a new save does not
    // make known holdings look new.
    for (std::size_t index = 0; index < 2; ++index)
        EXPECT_EQ(holdings[index].instance, first->manifest().holdings()[index].instance);
    // The second manifest answers for the uploaded save and not for the enrolled one.
    EXPECT_EQ(second->manifest().request().save(), bindingOf(accepted));

    // The older save is no longer the head the manifest speaks for.
    EXPECT_EQ(std::get<ServiceSaveError>(fetch(enrolled)), ServiceSaveError::httpStatus(409));
}

// A rejected credential is more than a failed request: the client also removes it from the
// account.
TEST_F(SaveClientEndToEndTest, RejectedDeviceCredentialIsCleared)
{
    // Read beforehand, because the rejection clears it, and the revocation needs its value.
    const auto token = account->token(ServiceAccount::credentialID);
    ASSERT_TRUE(token);
    fake.devices().credentials.revoke(*token);
    // The error is the `credentialRejected` case and not a plain HTTP status, so callers can tell
    // it from other refusals.
    EXPECT_EQ(expectError({ Action::CampaignStatus { rom } }),
        ServiceSaveError(ServiceSaveError::Case::credentialRejected));
    EXPECT_EQ(account->token(ServiceAccount::credentialID), std::nullopt);
}

// Deleting a character ends every credential of it at once, refused as an unknown one, closes its game's
// connection to the rooms, and the service keeps none of its saves.
TEST_F(SaveClientEndToEndTest, ADeletedCharactersCredentialsAreRefusedAndItsSavesGone)
{
    // Three holders of the character take part: this client, a second device and a game in the
    // rooms, each on its own credential.
    const auto [enrolled, session] = enrolledSession();
    const auto secondDevice = std::make_shared<ServiceSaveClient>(join(red), http, clock);
    secondDevice->setActive(true);
    const auto inTheRooms = join(red);
    auto room = ServicePresenceController::create(
        inTheRooms, { rom }, prylpresence::tlsPresenceSessionFactory("Player", { rom }));
    room->setActive(true);
    room->setGame(rom, 1);
    // The connection comes up in the background. Deleting the character before it is in the room
    // would leave the check on its closing with nothing to prove.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fake.presence().inRoom(red.id); }, answerDeadline));
    expect<ServiceProfileReply::ProfileDeleted>(
        *profiles, ServiceProfileAction::DeleteProfile { red.id, "red" });

    // Apart from the deletion this upload would be accepted: it builds on the head, in an open
    // session, with the next counter.
    const ServiceSaveIntent intent(enrolled, std::string(32, '2'), image(2, 2), provenance(2));
    EXPECT_EQ(expectError(intent.uploadAction(session)),
        ServiceSaveError(ServiceSaveError::Case::credentialRejected));
    const auto second = await<ServiceSaveResult>(
        [&](auto completion) { secondDevice->start({ Action::CampaignStatus { rom } }, completion); });
    // Maps a success to `nullopt`, so an unexpected reply fails this comparison and the checks
    // after it still run.
    EXPECT_EQ(std::get_if<ServiceSaveError>(&second) ? std::optional(std::get<ServiceSaveError>(second))
                                                     : std::nullopt,
        ServiceSaveError(ServiceSaveError::Case::credentialRejected));
    // The rooms close its connection as one of a credential the service no longer takes, which the game's
    // device then forgets.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return !inTheRooms->token(ServiceAccount::credentialID).has_value(); }, answerDeadline));
    // Checked after the wait above, since the connection closes some time after the deletion is
    // answered.
    EXPECT_FALSE(fake.presence().inRoom(red.id));
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), std::nullopt);
    // Shut down here, while the fake service and the account it uses are still alive.
    room->shutdown();
}

// Once a character traded, or was asked to, the trade ledger keeps its save: deleting the character drops
// that save too.
TEST_F(SaveClientEndToEndTest, ADeletedCharactersSaveTheTradeLedgerKeptIsGone)
{
    // Only the stored save matters here, so the receipt and session are dropped.
    enrolledSession();
    fake.devices().saves.admitForTrades(red.id, rom);
    // The copy in the ledger and the one in the save store are both confirmed first; otherwise
    // their absence after the deletion would prove nothing.
    ASSERT_TRUE(fake.ledger().held().saves.contains(red.id));
    ASSERT_TRUE(fake.devices().saves.headImage(red.id, rom));
    expect<ServiceProfileReply::ProfileDeleted>(
        *profiles, ServiceProfileAction::DeleteProfile { red.id, "red" });
    EXPECT_FALSE(fake.ledger().held().saves.contains(red.id));
    EXPECT_EQ(fake.devices().saves.headImage(red.id, rom), std::nullopt);
    EXPECT_EQ(fake.devices().saves.headRevision(red.id, rom), std::nullopt);
}

} // namespace
} // namespace fakeservice::saveclienttests
