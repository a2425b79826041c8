/*
 * Lists, imports, plays, renames and removes library games for the model. Store work runs through
 * offThread on a local copy of the library pointer, and its result is applied after the co_await,
 * once a QPointer shows that the model still exists. The paths that start a game raise the library
 * busy flag and meet in openLoadedGame, which opens the cartridge, records the play and lowers the
 * flag again. Failures of the store end as library messages, except in importGame, which rethrows
 * them to its caller.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "QuorHost/support/ChosenFile.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

namespace quorhost {

namespace {

QString describe(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

QString trimmedTitle(const std::string& title)
{
    return QString::fromStdString(title).trimmed();
}

} // namespace

QCoro::Task<> PlayerModel::refreshLibrary()
{
    QPointer<PlayerModel> self(this);
    // The worker lambda captures this local, not the model, so it reads no member from the other
    // thread and does not depend on the model outliving the work.
    auto library = m_library;
    try {
        auto games = co_await offThread([library] { return library->games(); });
        if (self)
            m_games.setGames(std::move(games));
    } catch (const std::exception& error) {
        if (self)
            setLibraryError(describe(error));
    }
}

QCoro::Task<prylruntime::LibraryGame> PlayerModel::importGame(std::filesystem::path file)
{
    // The flag is tested here and raised just below with no suspension in between, so of two
    // imports started one after the other the second is refused with an exception.
    if (m_libraryBusy)
        throw prylruntime::EmulatorError::native("An import is already in progress.");
    QPointer<PlayerModel> self(this);
    setLibraryBusy(true);
    auto library = m_library;
    try {
        auto [imported, games] = co_await offThread([library, file] {
            // Checked inside the worker, so an unreadable file fails before the library is touched
            // and leaves by the same catch as a failed import.
            requireReadableFile(file);
            auto entry = library->importGame(file);
            return std::pair(entry, library->games());
        });
        if (self) {
            m_games.setGames(std::move(games));
            setLibraryMessage(
                QString::fromStdString(imported.title) + QStringLiteral(" is in your library."));
            setLibraryBusy(false);
        }
        co_return imported;
    } catch (...) {
        // Lowered before the rethrow: a flag left up would make later imports and plays turn away
        // at their first test.
        if (self)
            setLibraryBusy(false);
        throw;
    }
}

// Returns true after raising the busy flag, and the caller then owes its lowering, in its own
// catch or through openLoadedGame. False means there is nothing left to do: the library is busy,
// or the game was already loaded and has been brought back.
QCoro::Task<bool> PlayerModel::beginPlaying(const prylruntime::LibraryGame& game)
{
    if (m_libraryBusy)
        co_return false;
    if (m_selectedGameID == QString::fromStdString(game.romSHA1) && m_loaded) {
        // Has to come before the busy flag goes up, because returnToGame does nothing while
        // m_libraryBusy is set.
        co_await returnToGame();
        co_return false;
    }
    setLibraryBusy(true);
    co_return true;
}

QCoro::Task<> PlayerModel::playLibraryGame(prylruntime::LibraryGame game)
{
    QPointer<PlayerModel> self(this);
    if (!co_await beginPlaying(game))
        co_return;
    auto library = m_library;
    // An optional, because the image is assigned inside the try and used after it. The opening
    // itself stays outside, so this catch reports failures of loading alone.
    std::optional<prylcore::CartridgeImage> image;
    try {
        image = co_await offThread([library, game] { return library->loadGame(game); });
    } catch (const std::exception& error) {
        if (self) {
            setLibraryError(describe(error));
            setLibraryBusy(false);
        }
        co_return;
    }
    if (self)
        co_await openLoadedGame({ std::move(game), std::move(*image) });
}

QCoro::Task<> PlayerModel::playLibraryGame(prylruntime::LoadedGame loaded)
{
    QPointer<PlayerModel> self(this);
    // The order of the two operands matters: beginPlaying can suspend, so self is tested once it
    // has finished.
    if (co_await beginPlaying(loaded.game) && self)
        co_await openLoadedGame(std::move(loaded));
}

QCoro::Task<> PlayerModel::playGameFile(std::filesystem::path file)
{
    // beginPlaying wants a LibraryGame, which exists here only after the import, so this path does
    // the busy test and raises the flag itself.
    if (m_libraryBusy)
        co_return;
    QPointer<PlayerModel> self(this);
    setLibraryBusy(true);
    auto library = m_library;
    std::optional<prylruntime::LoadedGame> loaded;
    try {
        loaded = co_await offThread([library, file] {
            requireReadableFile(file);
            return library->importAndLoadGame(file);
        });
    } catch (const std::exception& error) {
        if (self) {
            setLibraryError(describe(error));
            setLibraryBusy(false);
        }
        co_return;
    }
    if (self)
        co_await openLoadedGame(std::move(*loaded));
}

QCoro::Task<> PlayerModel::openLoadedGame(prylruntime::LoadedGame loaded)
{
    QPointer<PlayerModel> self(this);
    auto library = m_library;
    const prylruntime::LibraryGame game = loaded.game;
    const bool opened = co_await open(std::move(loaded.image), QString::fromStdString(game.title));
    if (!self)
        co_return;
    // A failed open leaves the selection as it was and records no play; the reason the open gave
    // is shown in the library.
    if (!opened) {
        setLibraryMessage(m_message);
        setLibraryBusy(false);
        co_return;
    }
    // Set before the play is recorded: the game is open by now, so a failure in markPlayed shows
    // an error but keeps the game selected.
    setSelectedGameID(QString::fromStdString(game.romSHA1));
    try {
        auto games = co_await offThread([library, game] {
            library->markPlayed(game);
            return library->games();
        });
        if (!self)
            co_return;
        m_games.setGames(std::move(games));
        setLibraryMessage({});
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        setLibraryError(describe(error));
    }
    setLibraryBusy(false);
}

QCoro::Task<> PlayerModel::returnToGame()
{
    if (!m_loaded || m_busy || m_libraryBusy)
        co_return;
    setShowingLibrary(false);
    co_await reconcilePlayback();
}

QCoro::Task<> PlayerModel::renameGame(prylruntime::LibraryGame game, std::string title)
{
    QPointer<PlayerModel> self(this);
    auto library = m_library;
    try {
        auto games = co_await offThread([library, game, title] {
            library->rename(game, title);
            return library->games();
        });
        if (!self)
            co_return;
        m_games.setGames(std::move(games));
        // The store receives the title as typed, while the running game shows it trimmed, so " Red
        // " appears as "Red".
        if (m_selectedGameID == QString::fromStdString(game.romSHA1))
            setTitle(trimmedTitle(title));
        // An earlier failure no longer describes the library.
        setLibraryMessage({});
    } catch (const std::exception& error) {
        if (self)
            setLibraryError(describe(error));
    }
}

QCoro::Task<> PlayerModel::removeGame(prylruntime::LibraryGame game)
{
    QPointer<PlayerModel> self(this);
    auto library = m_library;
    try {
        auto games = co_await offThread([library, game] {
            library->remove(game);
            return library->games();
        });
        if (!self)
            co_return;
        m_games.setGames(std::move(games));
        if (m_selectedGameID == QString::fromStdString(game.romSHA1))
            setSelectedGameID({});
        setLibraryMessage(QStringLiteral("Game removed. Its save data is kept on this device."));
    } catch (const std::exception& error) {
        if (self)
            setLibraryError(describe(error));
    }
}

QCoro::Task<> PlayerModel::returnToLibrary()
{
    QPointer<PlayerModel> self(this);
    co_await waitForBackgroundSave();
    // Tested after the wait, since the model may have gone or become busy while the background
    // save finished.
    if (!self || m_busy)
        co_return;
    setBusy(true);
    if (!co_await saveBeforeLeavingGame(true)) {
        if (self)
            setBusy(false);
        co_return;
    }
    if (!self)
        co_return;
    setShowingLibrary(true);
    co_await reconcilePlayback();
    if (!self)
        co_return;
    // A save still pending in the session keeps the game's message visible in the library;
    // otherwise an old message is wiped. This precedes the refresh, whose own error would then
    // stay on show.
    if (m_core.session->pendingCompletedSave() || m_core.session->pendingBatterySave())
        setLibraryMessage(m_message);
    else
        setLibraryMessage({});
    co_await refreshLibrary();
    if (self)
        setBusy(false);
}

} // namespace quorhost
