#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/UnheldDeviceSave.hpp"
#include "PrylSaveCoordinator/hub/LateWordFiles.hpp"

#include <QLoggingCategory>

#include <algorithm>

namespace prylsavecoordinator {

namespace {

// A save of this device set aside as the service's save, another device's, does not hold it, or sent as
// the service still holds the save it was made on ("tellurim.savehub").
Q_LOGGING_CATEGORY(setAsideLog, "tellurim.savehub")

// Why a save on this computer that the server does not hold was not sent, for the log.
const char* unsentSaveSetAside(SetAsideReason reason)
{
    switch (reason) {
    case SetAsideReason::overtaken:
        return "The save on this computer is none the server holds, and the server's save, made on another "
               "device since this computer last played online or sent its own, does not contain it.";
    case SetAsideReason::anotherTrainer:
        return "The save on this computer is another trainer's than the server's save of this character.";
    case SetAsideReason::older:
        return "The save on this computer is a save of this character no newer than the server's, which it "
               "would replace.";
    }
    return "The save on this computer cannot be sent.";
}

} // namespace

QCoro::Task<> SaveTradeCoordinator::setAsideOrdinarySave(ReconciledSaveSession session)
{
    const auto self = shared_from_this();
    m_preparationStep = "setting aside the save kept on this computer";
    const std::filesystem::path kept = co_await ordinaryRecovery().setAside(*m_retainedOrdinarySave, session);
    // The admission that follows recalls it to be told.
    m_retainedOrdinarySave.reset();
    qCInfo(setAsideLog).noquote()
        << "The save kept on this computer to send again was made on a save the server no longer holds as "
           "its newest: another device saved this character meanwhile. The game goes on from the server's "
           "save; the save kept here was set aside as"
        << QString::fromStdString(kept.string());
}

QCoro::Task<> SaveTradeCoordinator::setAsideUnheldSave(pryltrade::ServiceSaveReceipt head)
{
    const auto self = shared_from_this();
    const std::string& romSHA1 = head.scope.romSHA1;
    const std::optional<prylruntime::LoadedBatterySave> battery = m_store->load(romSHA1);
    if (!battery)
        co_return;
    const KnownServiceSaves known { head, co_await m_ordinarySaves->load(owner(head.scope.accountID)),
        m_admittedSaves.recalled(romSHA1) };
    if (!unheldByService(known, romSHA1, battery->image.bytes()))
        co_return;
    const std::optional<SetAsideReason> reason = reasonToSetAside(known, romSHA1, battery->image.bytes());
    // The player's progress on the head, newer than an upload kept to send again: it is sent in its place.
    if (!reason) {
        co_await retainUnsentSave(std::move(head), battery->image, known.journaled);
        co_return;
    }
    m_preparationStep = "setting aside the save on this computer that the server's save does not hold";
    // On the journal's thread, where a kept upload is set aside: one at a time in the folder.
    const std::filesystem::path kept = co_await m_ordinarySaves->run(
        [saves = m_setAsideSaves, image = battery->image.bytes(), reason = *reason](
            OrdinarySaveJournal&) { return saves.keep(image, std::chrono::system_clock::now(), reason); });
    // The admission that follows recalls it to be told.
    qCInfo(setAsideLog).noquote() << unsentSaveSetAside(*reason)
                                  << "The game goes on from the server's save; the save on this computer was "
                                     "set aside as"
                                  << QString::fromStdString(kept.string());
}

QCoro::Task<> SaveTradeCoordinator::retainUnsentSave(pryltrade::ServiceSaveReceipt head,
    prylruntime::BatterySaveImage battery, std::optional<OrdinarySaveSnapshot> journaled)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    m_preparationStep = "keeping the save on this computer to send to the server";
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    if (m_revision != epoch)
        throw SaveReconciliationError(SaveReconciliationError::Case::retired);
    const std::string accountID = head.scope.accountID;
    const std::uint32_t counter
        = prylruntime::GameSaveProfile::savedIdentity(head.scope.romSHA1, battery.bytes()).generation;
    // No frame of a completion was seen for a save found only in the battery: the first stands for it.
    const pryltrade::ServiceSaveIntent intent(std::move(head), platform::freshIdentifier(), battery.bytes(),
        pryltrade::ServiceSaveProvenance::make(
            selection.token, selection.generation, 1, QUuid::createUuid(), battery.digest(), counter));
    co_await m_ordinarySaves->prepare(
        intent, owner(accountID), journaled ? std::optional(journaled->token) : std::nullopt);
    if (m_revision != epoch)
        throw SaveReconciliationError(SaveReconciliationError::Case::retired);
    // Journaled first, so that a start cut short here settles and sends it all the same.
    co_await recoverOrdinarySave(accountID);
    qCInfo(setAsideLog).noquote()
        << "The save on this computer had not reached the server (the app stopped, its upload was cut "
           "off, or it played offline, before it could send it), and the server's save is still the one "
           "this computer last played online from or sent: it is sent as this computer's next save, and "
           "the game goes on from it.";
}

void SaveTradeCoordinator::recallSetAsideSaves()
{
    // What cannot be read now waits for the next admission.
    tolerantly([&] {
        for (SetAsideSave& save : m_setAsideSaves.untold())
            if (std::ranges::find(m_untoldSetAsideSaves, save.file, &SetAsideSave::file)
                == m_untoldSetAsideSaves.end())
                m_untoldSetAsideSaves.push_back(std::move(save));
    });
}

std::vector<SetAsideSave> SaveTradeCoordinator::takeSetAsideSaves()
{
    return std::exchange(m_untoldSetAsideSaves, {});
}

void SaveTradeCoordinator::setAsideSaveTold(const std::filesystem::path& save)
{
    std::erase_if(m_untoldSetAsideSaves, [&](const SetAsideSave& untold) { return untold.file == save; });
    // A marker that cannot go now tells it again at a later start.
    tolerantly([&] { m_setAsideSaves.told(save); });
}

} // namespace prylsavecoordinator
