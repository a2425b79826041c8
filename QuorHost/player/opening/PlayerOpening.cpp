/*
 * Replaces the running game with another one. Both open overloads wrap their source in a function
 * that yields the image, and openImage saves and retires the current game, reads the new image and
 * its save off the main thread, loads them into the session and then binds the rest of the model
 * to the new cartridge. The stage's busy flag keeps a second open out while this one is suspended.
 * Since this object may be destroyed at a suspension, the guarded pointer is tested before members
 * are used again.
 */
#include "QuorHost/player/opening/PlayerOpening.hpp"
#include "QuorHost/player/PlayerStage.hpp"
#include "QuorHost/player/opening/GameFile.hpp"

#include "QuorHost/ferry/FerryTicketFlow.hpp"

#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>
#include <QUuid>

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
    // Null when no save profile matches the image; the game still opens, but no older local save
    // is looked up.
    const prylruntime::GameSaveProfile* profile = nullptr;
    std::optional<Bytes> save;
    std::optional<prylruntime::CartridgeRTCState> rtc;
    bool recovered = false;
};

// The battery save wins; an older game save is moved into the battery store first, so that it is found
// there next time.
void chooseSave(
    OpenedImage& image, prylruntime::BatterySaveStore& batteries, prylruntime::LocalSaveStore& saves)
{
    std::optional<prylruntime::LoadedBatterySave> battery = batteries.load(image.romID());
    if (!battery && image.profile)
        if (auto local = saves.load(*image.profile)) {
            // Migration yields a battery save of its own, so the mark that a backup was recovered
            // is carried over by hand; the status text depends on it.
            battery = batteries.migrateLegacy(local->image);
            battery->recoveredBackup = local->recoveredBackup;
        }
    if (!battery)
        return;
    // An empty battery image leaves the save unset, so the game loads as one without a save, yet
    // its clock state below is still taken.
    if (!battery->image.bytes().empty())
        image.save = battery->image.bytes();
    image.rtc = battery->image.rtc();
    image.recovered = battery->recoveredBackup;
}

// What the player reads when `failure` ended an open; a recovery that settled the run is no failure.
QString openFailureText(const std::exception_ptr& failure, bool recoveredRun)
{
    // The stored exception is thrown again to recover its type. The two emulator cases get
    // instructions for the player, and other errors keep their own text, with a prefix unless the
    // run was settled.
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

PlayerOpening::PlayerOpening(const PlayerCore& core, PlayerStage& stage, Surroundings surroundings)
    : m_core(core)
    , m_stage(stage)
    , m_surroundings(std::move(surroundings))
{
}

PlayerOpening::~PlayerOpening() = default;

void PlayerOpening::unloadCartridge()
{
    m_saveProfile = nullptr;
    m_saveROMID.reset();
}

QCoro::Task<bool> PlayerOpening::open(std::filesystem::path file)
{
    // The read is deferred, so the file is not touched until the current game is saved. The title
    // is the file name without its last extension: game.v2.gba is shown as game.v2.
    co_return co_await openSettlingTheRun(
        [file] { return readGameFile(file); }, QString::fromStdString(file.stem().string()));
}

QCoro::Task<bool> PlayerOpening::open(prylcore::CartridgeImage image, QString title)
{
    co_return co_await openSettlingTheRun([image] { return image; }, std::move(title));
}

QCoro::Task<bool> PlayerOpening::openSettlingTheRun(
    std::function<prylcore::CartridgeImage()> readImage, QString title)
{
    QPointer<PlayerOpening> self(this);
    // The reader is passed as a copy because a second attempt may need it. A failed load clears
    // the busy flag before returning, which lets that attempt in.
    if (co_await openImage(readImage, title))
        co_return true;
    // The open settled the run's interrupted events with the service instead: the next one loads the save
    // they synchronised, as joining the character again would.
    if (!self || !m_surroundings.nuzlockeRecoveredAtOpen())
        co_return false;
    co_return co_await openImage(std::move(readImage), std::move(title));
}

QCoro::Task<bool> PlayerOpening::openImage(std::function<prylcore::CartridgeImage()> readImage, QString title)
{
    QPointer<PlayerOpening> self(this);
    co_await m_surroundings.waitForBackgroundSave();
    if (!self || m_stage.busy())
        co_return false;
    m_stage.setBusy(true);
    m_surroundings.forgetNuzlockeRecoveryAtOpen();

    // A game that is paused behind the library skips this save; in every other state it must
    // succeed before anything is closed.
    if (!(m_stage.showingLibrary() && m_stage.paused())) {
        const bool saved = co_await m_surroundings.saveBeforeLeavingGame();
        if (!self)
            co_return false;
        if (!saved) {
            m_stage.setBusy(false);
            // A message left by the failed save is more specific, so the general one fills in only
            // when there is none.
            if (m_stage.message().isEmpty())
                m_stage.setMessage(QStringLiteral(
                    "Return to the current game and let saving finish before switching games."));
            if (m_stage.showingLibrary())
                m_surroundings.setLibraryMessage(m_stage.message());
            co_return false;
        }
    }
    m_surroundings.closeSaveAdmission();
    m_core.companions.saveHub->retire();
    co_await m_surroundings.reconcilePlayback();
    if (!self)
        co_return false;
    if (!co_await m_surroundings.storePendingSave()) {
        if (self)
            m_stage.setBusy(false);
        co_return false;
    }

    std::optional<OpenedImage> image;
    std::exception_ptr failure;
    try {
        co_await m_core.companions.saveHub->prepareToReplaceCartridge();
        auto batteries = m_surroundings.batterySaves();
        auto saves = m_surroundings.localSaves();
        // Copied here on the main thread, so that the work below does not read the model from
        // another thread.
        std::optional<std::string> boundROM
            = m_core.joined ? std::optional(m_core.joined->profile.rom) : std::nullopt;
        image = co_await offThread([readImage, batteries, saves, boundROM] {
            OpenedImage opened(readImage());
            // Checked before any save is looked up or migrated, and before the current game is
            // unloaded, so an image from the wrong region changes neither.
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
        m_surroundings.clearCartridgePresentation();
        // The seed must exist before the load that takes it. This step can also throw after
        // settling an interrupted run, which ends this attempt and lets openSettlingTheRun try
        // once more.
        auto seed = co_await m_surroundings.prepareNuzlockeLoad(image->rom, image->romID());
        if (!self)
            co_return false;
        co_await m_core.session->load(image->rom, image->save, image->rtc, std::move(seed));
        // The run is bound to the loaded game before playback is requested at the end.
        if (const auto owner = m_surroundings.nuzlockeOwner()) {
            const auto identity = co_await m_core.session->cartridgeIdentity();
            if (!self)
                co_return false;
            co_await owner->prepareNative(m_core.session, identity, image->rom);
        }
    } catch (const std::exception&) {
        // Only recorded here, because a coroutine cannot await inside a catch handler and the
        // cleanup below has to.
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        m_stage.wantsPlayback = false;
        m_stage.setMessage(openFailureText(failure, m_surroundings.nuzlockeRecoveredAtOpen()));
        // A failure before the unload can leave the old game loaded and the view as it was;
        // without a loaded game, the library is what remains to show.
        if (!m_stage.loaded())
            m_stage.setShowingLibrary(true);
        if (m_stage.showingLibrary())
            m_surroundings.setLibraryMessage(m_stage.message());
        m_stage.setBusy(false);
        co_await m_surroundings.reconcilePlayback();
        co_return false;
    }

    m_surroundings.installExtendedViewPainter(image->rom);
    // Each load gets a new token, so loading the same game twice still gives two distinct
    // cartridges. Ownership comes first because the following calls read the token from the core.
    m_surroundings.ownCartridge(OwnedCartridge { QUuid::createUuid(), image->rom, image->romID() });
    m_surroundings.prepareAutosave(image->rom, m_core.ownedCartridge->token);
    co_await m_surroundings.prepareFollowerTalk(image->rom, m_core.ownedCartridge->token);
    if (!self)
        co_return false;
    if (auto* tickets = m_core.companions.ferry->ferryTickets(); tickets && m_core.ownedCartridge)
        co_await tickets->prepare(
            { m_core.ownedCartridge->token, m_core.ownedCartridge->rom, m_core.ownedCartridge->romID });
    if (!self)
        co_return false;
    // The profile and identifier are published only now, after the load and its preparations, so
    // an open that failed earlier does not set them for the new game.
    m_saveProfile = image->profile;
    m_saveROMID = image->romID();
    m_stage.setSaveStatus(image->recovered ? QStringLiteral("Recovered your last good save")
                                           : QStringLiteral("Local saves ready · use the game's Save menu"));
    m_stage.setLoaded(true);
    m_surroundings.advanceShellTone();
    m_stage.setShowingLibrary(false);
    m_stage.setTitle(title);
    m_surroundings.bindCartridgePresentation(*m_core.ownedCartridge, image->save);
    m_surroundings.applyCharacterSettings();
    co_await m_surroundings.applyMigrationObedience();
    if (!self)
        co_return false;
    m_surroundings.updateFollowerArt();
    m_stage.setMessage({});
    m_surroundings.setLibraryMessage({});
    // Playback is requested after the cartridge is bound and the character's settings are applied;
    // the reconcile below then acts on it.
    m_stage.wantsPlayback = true;
    m_stage.audioInterruptionPending = false;
    m_stage.setBusy(false);
    co_await m_surroundings.reconcilePlayback();
    co_return true;
}

} // namespace quorhost
