/*
 * Replaces the running cartridge with one from a file or from memory. The current game is saved
 * and paused first, then the new image and its save are read on another thread, and only after
 * that is the old cartridge unloaded and the new one loaded. The stage's busy flag spans the whole
 * switch and turns away a second open. Whatever fails inside the loading block is turned into a
 * message, and an open that settled an interrupted run instead of loading is tried once more. Each
 * wait is followed by a check that the model still exists.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/character/PlayerCharacterSettings.hpp"
#include "QuorHost/player/follower/PlayerFollowerArt.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/nuzlocke/PlayerNuzlockeRun.hpp"
#include "QuorHost/player/presentation/PlayerPresentation.hpp"
#include "QuorHost/player/save/PlayerSaves.hpp"

#include "QuorHost/ferry/FerryTicketFlow.hpp"

#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>
#include <QUuid>

#include <fstream>

namespace quorhost {

namespace {

// What a run of `open` found on disk for the new cartridge.
struct OpenedImage {
    explicit OpenedImage(prylcore::CartridgeImage image)
        : rom(std::move(image))
    {
    }
    const std::string& romID() const { return rom.sha1(); }

    prylcore::CartridgeImage rom;
    // Null when no known profile matches the image; older game saves are then not looked up.
    const prylruntime::GameSaveProfile* profile = nullptr;
    // Stays empty for a cartridge without stored save bytes, so the load starts without a battery
    // save.
    std::optional<Bytes> save;
    std::optional<prylruntime::CartridgeRTCState> rtc;
    bool recovered = false;
};

Bytes readWholeFile(const std::filesystem::path& file)
{
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    // A missing file, an empty one and one above the limit all end here, before any buffer is
    // allocated.
    if (sizeError || size == 0 || size > PlayerModel::maximumImageBytes)
        throw prylruntime::EmulatorError::native("Choose a GBA file under 32 MB.");
    std::ifstream stream(file, std::ios::binary);
    Bytes bytes(size);
    // A file that shrank after its size was taken makes the read come up short, which counts as a
    // failure rather than yielding a partly filled image.
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw prylruntime::EmulatorError::native(
            "The game file could not be read. Check that it still exists.");
    return bytes;
}

// The battery save wins; an older game save is moved into the battery store first, so that it is found
// there next time.
void chooseSave(
    OpenedImage& image, prylruntime::BatterySaveStore& batteries, prylruntime::LocalSaveStore& saves)
{
    std::optional<prylruntime::LoadedBatterySave> battery = batteries.load(image.romID());
    if (!battery && image.profile)
        if (auto local = saves.load(*image.profile)) {
            battery = batteries.migrateLegacy(local->image);
            // Migration starts from the image alone, so the mark that a backup was used is carried
            // over by hand; the status line after opening depends on it.
            battery->recoveredBackup = local->recoveredBackup;
        }
    if (!battery)
        return;
    // Empty bytes are treated as no save, yet the clock state is still taken over. A record with
    // zero bytes and a clock gives an empty `save` and a filled `rtc`.
    if (!battery->image.bytes().empty())
        image.save = battery->image.bytes();
    image.rtc = battery->image.rtc();
    image.recovered = battery->recoveredBackup;
}

// What the player reads when `failure` ended an open; a recovery that settled the run is no failure.
QString openFailureText(const std::exception_ptr& failure, bool recoveredRun)
{
    // Rethrowing is the way to look inside an exception pointer. An unreadable file, for example,
    // reads "Could not open this game. The game file could not be read…", while the two save cases
    // replace the text entirely.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        using Case = prylruntime::EmulatorError::Case;
        const auto* emulator = dynamic_cast<const prylruntime::EmulatorError*>(&error);
        if (emulator && emulator->errorCase() == Case::saveInProgress)
            return QStringLiteral(
                "The current game is still saving. Open it, choose Menu → Return to Game, and "
                "let saving finish before switching.");
        if (emulator && emulator->errorCase() == Case::pendingSave)
            return QStringLiteral(
                "The current game's save is not stored yet. Open it and choose Menu → Return "
                "to Game to retry saving before switching.");
        if (recoveredRun)
            return QString::fromUtf8(error.what());
        return QStringLiteral("Could not open this game. ") + QString::fromUtf8(error.what());
    }
}

} // namespace

QCoro::Task<bool> PlayerModel::open(std::filesystem::path file)
{
    // The file is read when the function is called, which happens on the worker thread. The title
    // is the name without folder or extension: "games/Blue.gba" gives "Blue".
    co_return co_await openSettlingTheRun([file] { return prylcore::CartridgeImage(readWholeFile(file)); },
        QString::fromStdString(file.stem().string()));
}

QCoro::Task<bool> PlayerModel::open(prylcore::CartridgeImage image, QString title)
{
    co_return co_await openSettlingTheRun([image] { return image; }, std::move(title));
}

QCoro::Task<bool> PlayerModel::openSettlingTheRun(
    std::function<prylcore::CartridgeImage()> readImage, QString title)
{
    QPointer<PlayerModel> self(this);
    // Reader and title are copied here because a second attempt may need both.
    if (co_await openImage(readImage, title))
        co_return true;
    // The open settled the run's interrupted events with the service instead: the next one loads the save
    // they synchronised, as joining the character again would.
    if (!self || !m_nuzlocke->recoveredAtOpen())
        co_return false;
    // There is no third attempt: whatever this one returns is the result.
    co_return co_await openImage(std::move(readImage), std::move(title));
}

QCoro::Task<bool> PlayerModel::openImage(std::function<prylcore::CartridgeImage()> readImage, QString title)
{
    QPointer<PlayerModel> self(this);
    co_await m_saves->waitForBackgroundSave();
    if (!self || m_stage.busy())
        co_return false;
    m_stage.setBusy(true);
    // Cleared per attempt, so that a recovery seen afterwards belongs to this open and cannot
    // trigger a needless repeat.
    m_nuzlocke->forgetRecoveryAtOpen();

    // A game paused behind the library skips this save; whatever it still has pending is stored
    // further down.
    if (!(m_stage.showingLibrary() && m_stage.paused())) {
        const bool saved = co_await m_saves->saveBeforeLeavingGame(true);
        if (!self)
            co_return false;
        if (!saved) {
            m_stage.setBusy(false);
            if (m_stage.message().isEmpty())
                setMessage(QStringLiteral(
                    "Return to the current game and let saving finish before switching games."));
            if (m_stage.showingLibrary())
                setLibraryMessage(m_stage.message());
            co_return false;
        }
    }
    closeSaveAdmission(true);
    m_core.companions.saveHub->retire();
    // With the busy flag set, reconciling cannot choose to play, so this brings the old game to a
    // stop.
    co_await reconcilePlayback();
    if (!self)
        co_return false;
    // The old cartridge is not given up while its save cannot be stored; the open ends here with
    // that cartridge still loaded.
    if (!co_await m_saves->persistPendingSave(false)) {
        if (self)
            m_stage.setBusy(false);
        co_return false;
    }

    std::optional<OpenedImage> image;
    // The exception is kept for later because C++ does not allow `co_await` inside a catch
    // handler, and the failure path has to wait for playback to be reconciled.
    std::exception_ptr failure;
    try {
        co_await m_core.companions.saveHub->prepareToReplaceCartridge();
        auto batteries = m_batterySaveStore;
        auto saves = m_saveStore;
        std::optional<std::string> boundROM
            = m_core.joined ? std::optional(m_core.joined->profile.rom) : std::nullopt;
        // The worker captures the stores and the bound ROM, not the model. Since everything that
        // can refuse the new image runs before the unload, an unreadable file or a wrong region
        // leaves the old cartridge in place.
        image = co_await offThread([readImage, batteries, saves, boundROM] {
            OpenedImage opened(readImage());
            if (boundROM && opened.romID() != *boundROM)
                throw prylruntime::EmulatorError::native(
                    "This profile is bound to its current region. Travel to another region in the game.");
            opened.profile = prylruntime::GameSaveProfile::matching(opened.romID());
            chooseSave(opened, *batteries, *saves);
            return opened;
        });
        if (!self)
            co_return false;
        co_await m_core.session->unload();
        if (!self)
            co_return false;
        clearCartridgePresentation();
        // May throw after settling an interrupted run, which skips the load below and leads to the
        // retry in `openSettlingTheRun`.
        auto seed = co_await m_nuzlocke->prepareBeforeLoad(image->rom, image->romID());
        if (!self)
            co_return false;
        co_await m_core.session->load(image->rom, image->save, image->rtc, std::move(seed));
        if (const auto owner = m_nuzlocke->owner()) {
            const auto identity = co_await m_core.session->cartridgeIdentity();
            if (!self)
                co_return false;
            co_await owner->prepareNative(m_core.session, identity, image->rom);
        }
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        m_stage.wantsPlayback = false;
        setMessage(openFailureText(failure, m_nuzlocke->recoveredAtOpen()));
        // If the failure came after the old game was gone, there is nothing to return to, so the
        // library is shown.
        if (!m_stage.loaded())
            m_stage.setShowingLibrary(true);
        if (m_stage.showingLibrary())
            setLibraryMessage(m_stage.message());
        m_stage.setBusy(false);
        co_await reconcilePlayback();
        co_return false;
    }

    m_presentation->installExtendedViewPainter(image->rom);
    // The fresh token tells this opening apart from an earlier one of the same ROM; work that
    // outlasts a wait can compare it.
    m_core.ownedCartridge = OwnedCartridge { QUuid::createUuid(), image->rom, image->romID() };
    m_saves->prepareAutosaveSession(image->rom, m_core.ownedCartridge->token);
    m_saves->installAutosaveObservation();
    co_await m_followerTalk->prepare(image->rom, m_core.ownedCartridge->token);
    if (!self)
        co_return false;
    if (auto* tickets = m_core.companions.ferry->ferryTickets(); tickets && m_core.ownedCartridge)
        co_await tickets->prepare(
            { m_core.ownedCartridge->token, m_core.ownedCartridge->rom, m_core.ownedCartridge->romID });
    if (!self)
        co_return false;
    m_saveProfile = image->profile;
    m_saveROMID = image->romID();
    m_stage.setSaveStatus(image->recovered ? QStringLiteral("Recovered your last good save")
                                           : QStringLiteral("Local saves ready · use the game's Save menu"));
    m_stage.setLoaded(true);
    m_presentation->advanceShellTone();
    m_stage.setShowingLibrary(false);
    // Must precede the binding below, which passes the stage's title on to read-aloud.
    m_stage.setTitle(title);
    bindCartridgePresentation(*m_core.ownedCartridge, image->save);
    m_admin->applyRadicalRedAdmin();
    m_characterSettings->applySharedDex();
    co_await m_characterSettings->applyMigrationObedience();
    if (!self)
        co_return false;
    m_followerArt->updatePresentation();
    setMessage({});
    setLibraryMessage({});
    m_stage.wantsPlayback = true;
    m_stage.audioInterruptionPending = false;
    // Cleared before reconciling, since a busy stage is not allowed to play.
    m_stage.setBusy(false);
    co_await reconcilePlayback();
    co_return true;
}

} // namespace quorhost
