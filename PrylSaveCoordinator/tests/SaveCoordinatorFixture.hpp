#pragma once

#include "tests/service/tests/DeviceClientFixture.hpp"

#include "PrylSaveCoordinator/OrdinarySaveRecovery.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "tests/support/Gen3SaveImage.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace savecoordinatortests {

// A save image of the kanto cartridge whose game save counter is `counter`.
inline std::vector<std::uint8_t> saveImage(std::uint32_t counter, int rotation = 0)
{
    return testsupport::Gen3SaveImage().writeSlot(0, counter, rotation).bytes();
}

// Operation id number `n`: 32 lowercase hexadecimal digits.
inline std::string operationID(unsigned n)
{
    const std::string digits = std::to_string(n);
    return std::string(32 - digits.size(), 'a') + digits;
}

// The player "red" enrolled on the service with an open save session, an ordinary save journal in a
// folder of its own, and the upload recovery wired to the real save client. `send` may be replaced to
// tamper with what the service says.
class SaveCoordinatorTest : public fakeservice::DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        rom = cartridgeROM();
        saves = std::make_shared<prylservices::ServiceSaveClient>(account, http, clock);
        saves->setActive(true);
        send = [this](pryltrade::ServiceSaveAction action) {
            ++sent;
            return prylsavecoordinator::sendSaveAction(saves, std::move(action));
        };
        enrolled = reply<pryltrade::ServiceSaveReply::Enrolled>(
            { pryltrade::ServiceSaveAction::Enroll { rom, operationID(1), image(1) } })
                       .receipt;
        sessionID = reply<pryltrade::ServiceSaveReply::Session>(
            { pryltrade::ServiceSaveAction::Begin { enrolled } })
                        .sessionID;
        player = prylsavecoordinator::SaveReconciliationAccount::make(
            account->credentialRevision(), red.id, origin, prefix);
        owner = pryltradestorage::OrdinarySaveOwner::make(enrolled.scope.accountID, origin, prefix);
        selection = { QUuid::createUuid(), rom, 7 };
        journal = std::make_shared<prylsavecoordinator::OrdinarySaveJournal>(journalRoot());
        recovery = makeRecovery();
        sent = 0;
    }

    // The cartridge the player is enrolled with, and its save image whose game save counter is `counter`.
    virtual std::string cartridgeROM() const
    {
        return prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::kanto).romSHA1();
    }
    virtual std::vector<std::uint8_t> image(std::uint32_t counter) const { return saveImage(counter); }

    std::string journalRoot() const
    {
        return QUrl::fromLocalFile(QString::fromStdString((folder.path() / journalName).string()))
            .toString()
            .toStdString();
    }
    std::string asideFolder() const { return (folder.path() / (journalName + "-aside")).string(); }
    std::filesystem::path setAsideFolder() const { return folder.path() / "SetAsideSaves"; }

    // The recovery over a journal object of its own, on its own thread, over the test's journal folder.
    std::unique_ptr<prylsavecoordinator::OrdinarySaveRecovery> makeRecovery()
    {
        prylsavecoordinator::OrdinarySaveRecoveryPorts ports {
            [this](pryltrade::ServiceSaveAction action) { return send(std::move(action)); },
            [this] { return player; },
            // A copy: QCoro's co_return moves from a non-const lvalue.
            [this]() -> QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> {
                co_return prylsavecoordinator::SaveReconciliationSelection(selection);
            },
            [this] { return presence; },
            [this] { saves->resetConnection(); },
            [this] { return operationID(++operations); },
        };
        return std::make_unique<prylsavecoordinator::OrdinarySaveRecovery>(
            std::make_shared<prylsavecoordinator::OrdinarySaveJournalWorker>(journalRoot()),
            prylsavecoordinator::OrdinarySaveLeftovers(journalRoot(), asideFolder()),
            prylsavecoordinator::SetAsideSaves(setAsideFolder(), asideFolder()), std::move(ports));
    }

    template <typename State> State reply(pryltrade::ServiceSaveAction action)
    {
        return std::get<State>(
            testsupport::runTask(prylsavecoordinator::sendSaveAction(saves, std::move(action))).state);
    }

    std::int64_t head() { return fake.devices().saves.headRevision(red.id, rom).value_or(0); }

    // An ordinary upload of a save with `counter` on `base`, made from the running cartridge.
    pryltrade::ServiceSaveIntent upload(const pryltrade::ServiceSaveReceipt& base, std::uint32_t counter)
    {
        return pryltrade::ServiceSaveIntent(base, operationID(100 + counter), image(counter),
            pryltrade::ServiceSaveProvenance::make(selection.token, selection.generation, 600,
                QUuid::createUuid(), std::string(64, 'd'), counter));
    }

    // The session the coordinator admitted on the service's current head.
    prylsavecoordinator::ReconciledSaveSession admitted(const pryltrade::ServiceSaveReceipt& onHead)
    {
        return { selection, player, onHead, sessionID, *presence };
    }

    std::optional<prylsavecoordinator::RetainedOrdinarySave> resolve()
    {
        return testsupport::runTask(recovery->resolve(owner, player, selection));
    }

    static constexpr const char* origin = "https://saves.example.com";
    static constexpr const char* prefix = "/v1";
    testsupport::TemporaryFolder folder;
    std::string journalName = "journal";
    std::string rom;
    std::shared_ptr<prylservices::ServiceSaveClient> saves;
    std::function<QCoro::Task<pryltrade::ServiceSaveReply>(pryltrade::ServiceSaveAction)> send;
    int sent = 0;
    unsigned operations = 1000;
    pryltrade::ServiceSaveReceipt enrolled;
    std::string sessionID;
    prylsavecoordinator::SaveReconciliationAccount player;
    pryltradestorage::OrdinarySaveOwner owner;
    prylsavecoordinator::SaveReconciliationSelection selection;
    std::optional<prylservices::ServicePresenceContext> presence
        = prylservices::ServicePresenceContext { "", 7, 1, {} };
    std::shared_ptr<prylsavecoordinator::OrdinarySaveJournal> journal;
    std::unique_ptr<prylsavecoordinator::OrdinarySaveRecovery> recovery;
};

} // namespace savecoordinatortests
