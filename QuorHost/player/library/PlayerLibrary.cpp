/*
 * Runs library operations as coroutines: file work goes to another thread through offThread, and
 * the result then updates the list, message, selection and busy flag. Imports and plays claim the
 * busy flag before their first background step and release it on each way out while the object
 * lives; renaming, removing and refreshing leave it alone. Playing funnels into one shared step
 * that opens the image, selects the entry and records the play. After a suspension, a QPointer
 * tells whether the object still exists before its members are touched.
 */
#include "QuorHost/player/library/PlayerLibrary.hpp"

#include "QuorHost/support/ChosenFile.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/library/DataFolder.hpp"
#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>

#include <algorithm>

namespace quorhost {

namespace {

QString describeLibraryFailure(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

QString trimmedTitle(const std::string& title)
{
    return QString::fromStdString(title).trimmed();
}

} // namespace

PlayerLibrary::PlayerLibrary(const std::filesystem::path& applicationSupport, Surroundings surroundings)
    : m_surroundings(std::move(surroundings))
    , m_library(
          std::make_shared<prylruntime::GameLibrary>(prylruntime::datafolder::library(applicationSupport)))
{
}

PlayerLibrary::~PlayerLibrary() = default;

void PlayerLibrary::setMessage(const QString& message)
{
    // An error is replaced even by the same text, which then no longer tells an error.
    if (!m_messageIsError && m_message == message)
        return;
    m_messageIsError = false;
    m_message = message;
    m_surroundings.messageChanged();
}

void PlayerLibrary::setError(const QString& message)
{
    // Unlike setMessage this has no early return, so the same failure happening twice is announced
    // twice.
    m_message = message;
    m_messageIsError = true;
    m_surroundings.messageChanged();
}

void PlayerLibrary::clearSelection()
{
    setSelectedGameID({});
}

void PlayerLibrary::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_surroundings.busyChanged();
}

void PlayerLibrary::setSelectedGameID(const QString& id)
{
    if (m_selectedGameID == id)
        return;
    m_selectedGameID = id;
    m_surroundings.selectionChanged();
}

std::optional<prylruntime::LibraryGame> PlayerLibrary::gameAt(int row) const
{
    const auto& games = m_games.games();
    if (row < 0 || row >= static_cast<int>(games.size()))
        return std::nullopt;
    // Returned by value, so the entry outlives a list replaced while a coroutine still works with
    // it.
    return games[static_cast<std::size_t>(row)];
}

void PlayerLibrary::playAt(int row)
{
    if (auto game = gameAt(row))
        play(*game);
}

void PlayerLibrary::renameAt(int row, const std::string& title)
{
    if (auto game = gameAt(row))
        rename(*game, title);
}

void PlayerLibrary::removeAt(int row)
{
    if (auto game = gameAt(row))
        remove(*game);
}

void PlayerLibrary::importFile(std::filesystem::path file)
{
    // The returned task is dropped, so failures have to be caught inside the coroutine; nobody
    // awaits it here.
    importShowingFailure(std::move(file));
}

QCoro::Task<> PlayerLibrary::importShowingFailure(std::filesystem::path file)
{
    const QPointer<PlayerLibrary> self(this);
    try {
        co_await importGame(std::move(file));
    } catch (const std::exception& error) {
        if (self)
            setError(describeLibraryFailure(error));
    }
}

QCoro::Task<> PlayerLibrary::refresh()
{
    const QPointer<PlayerLibrary> self(this);
    // The background job holds its own shared pointer, so the library lives until the job ends
    // even if this object is destroyed first.
    auto library = m_library;
    try {
        auto games = co_await offThread([library] { return library->games(); });
        if (self)
            m_games.setGames(std::move(games));
    } catch (const std::exception& error) {
        if (self)
            setError(describeLibraryFailure(error));
    }
}

QCoro::Task<prylruntime::LibraryGame> PlayerLibrary::importGame(std::filesystem::path file)
{
    // Thrown before the flag is set and outside the try block, so a refused import does not clear
    // the busy flag of the operation under way.
    if (m_busy)
        throw prylruntime::EmulatorError::native("An import is already in progress.");
    const QPointer<PlayerLibrary> self(this);
    setBusy(true);
    auto library = m_library;
    try {
        // The import and the new listing run in one job, so the list shown afterwards already
        // contains the entry.
        auto [imported, games] = co_await offThread([library, file] {
            requireReadableFile(file);
            auto entry = library->importGame(file);
            return std::pair(entry, library->games());
        });
        if (self) {
            m_games.setGames(std::move(games));
            setMessage(QString::fromStdString(imported.title) + QStringLiteral(" is in your library."));
            setBusy(false);
        }
        co_return imported;
    } catch (...) {
        if (self)
            setBusy(false);
        // The caller still gets the failure; importShowingFailure turns it into the message.
        throw;
    }
}

QCoro::Task<bool> PlayerLibrary::beginPlaying(const prylruntime::LibraryGame& game)
{
    if (m_busy)
        co_return false;
    // Selection alone is not enough: an entry selected without a loaded cartridge is opened again.
    if (m_selectedGameID == QString::fromStdString(game.romSHA1) && m_surroundings.gameLoaded()) {
        co_await m_surroundings.returnToGame();
        co_return false;
    }
    // Claimed with no suspension since the check above, so two plays cannot both get past it.
    setBusy(true);
    co_return true;
}

QCoro::Task<> PlayerLibrary::play(prylruntime::LibraryGame game)
{
    const QPointer<PlayerLibrary> self(this);
    if (!co_await beginPlaying(game))
        co_return;
    auto library = m_library;
    std::optional<prylcore::CartridgeImage> image;
    try {
        image = co_await offThread([library, game] { return library->loadGame(game); });
    } catch (const std::exception& error) {
        if (self) {
            setError(describeLibraryFailure(error));
            setBusy(false);
        }
        co_return;
    }
    // The busy flag is still set here, and playLoaded takes over clearing it.
    if (self)
        co_await playLoaded({ std::move(game), std::move(*image) });
}

QCoro::Task<> PlayerLibrary::play(prylruntime::LoadedGame loaded)
{
    const QPointer<PlayerLibrary> self(this);
    if (co_await beginPlaying(loaded.game) && self)
        co_await playLoaded(std::move(loaded));
}

QCoro::Task<> PlayerLibrary::playFile(std::filesystem::path file)
{
    // The entry is unknown until the file is imported, so beginPlaying's return to a game already
    // running does not apply here.
    if (m_busy)
        co_return;
    const QPointer<PlayerLibrary> self(this);
    setBusy(true);
    auto library = m_library;
    std::optional<prylruntime::LoadedGame> loaded;
    try {
        loaded = co_await offThread([library, file] {
            requireReadableFile(file);
            return library->importAndLoadGame(file);
        });
    } catch (const std::exception& error) {
        if (self) {
            setError(describeLibraryFailure(error));
            setBusy(false);
        }
        co_return;
    }
    if (self)
        co_await playLoaded(std::move(*loaded));
}

QCoro::Task<> PlayerLibrary::playLoaded(prylruntime::LoadedGame loaded)
{
    const QPointer<PlayerLibrary> self(this);
    auto library = m_library;
    // Copied because the entry is needed after the image has been moved out and the game opened.
    const prylruntime::LibraryGame game = loaded.game;
    const bool opened
        = co_await m_surroundings.open(std::move(loaded.image), QString::fromStdString(game.title));
    if (!self)
        co_return;
    if (!opened) {
        // Shown as a plain message, not as an error; the previous selection stays.
        setMessage(m_surroundings.gameMessage());
        setBusy(false);
        co_return;
    }
    // Selected before the play is recorded: if markPlayed or the listing fails, the game is
    // running all the same and stays selected.
    setSelectedGameID(QString::fromStdString(game.romSHA1));
    try {
        auto games = co_await offThread([library, game] {
            library->markPlayed(game);
            return library->games();
        });
        if (!self)
            co_return;
        m_games.setGames(std::move(games));
        setMessage({});
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        setError(describeLibraryFailure(error));
    }
    // Reached after success and after a failed recording alike, since the game opened in both
    // cases.
    setBusy(false);
}

QCoro::Task<> PlayerLibrary::rename(prylruntime::LibraryGame game, std::string title)
{
    const QPointer<PlayerLibrary> self(this);
    auto library = m_library;
    try {
        auto games = co_await offThread([library, game, title] {
            library->rename(game, title);
            return library->games();
        });
        if (!self)
            co_return;
        m_games.setGames(std::move(games));
        // Only the playing entry affects the title shown over the game. The title is trimmed for
        // display, so " Red " appears as "Red", while the library is given the text as typed.
        if (m_selectedGameID == QString::fromStdString(game.romSHA1))
            m_surroundings.retitle(trimmedTitle(title));
        // An earlier failure no longer describes the library.
        setMessage({});
    } catch (const std::exception& error) {
        if (self)
            setError(describeLibraryFailure(error));
    }
}

QCoro::Task<> PlayerLibrary::remove(prylruntime::LibraryGame game)
{
    const QPointer<PlayerLibrary> self(this);
    auto library = m_library;
    try {
        auto games = co_await offThread([library, game] {
            library->remove(game);
            return library->games();
        });
        if (!self)
            co_return;
        m_games.setGames(std::move(games));
        // Clearing the selection means no entry counts as playing, so playing this game again goes
        // through opening it instead of returning to it.
        if (m_selectedGameID == QString::fromStdString(game.romSHA1))
            setSelectedGameID({});
        setMessage(QStringLiteral("Game removed. Its save data is kept on this device."));
    } catch (const std::exception& error) {
        if (self)
            setError(describeLibraryFailure(error));
    }
}

QCoro::Task<std::filesystem::path> PlayerLibrary::gameFile(std::string sha, bool offered) const
{
    auto library = m_library;
    // The job works on captured copies and does not touch this object, so no QPointer is needed.
    co_return co_await offThread([library, sha, offered] {
        const auto games = library->games();
        const auto game = std::ranges::find(games, sha, &prylruntime::LibraryGame::romSHA1);
        // The listing is read first, so a failure to read it is reported even for a game that is
        // not offered. Not offered and not imported give the same error.
        if (!offered || game == games.end())
            throw prylruntime::LibraryError(prylruntime::LibraryError::Case::missingGame);
        return library->gameURL(*game);
    });
}

} // namespace quorhost
