/*
 * Wraps a blocking GameLibrary so that each call runs through offThread and the lobby can await
 * it. Every lambda holds its own shared_ptr to the library, which keeps it alive until the work is
 * done even if this object goes first.
 */
#include "QuorHost/lobby/LobbyGameLibrary.hpp"

#include "QuorHost/support/OffThread.hpp"

namespace quorhost {

GameLibraryOffThread::GameLibraryOffThread(std::shared_ptr<prylruntime::GameLibrary> library)
    : m_library(std::move(library))
{
}

QCoro::Task<std::vector<prylruntime::LibraryGame>> GameLibraryOffThread::games()
{
    co_return co_await offThread([library = m_library] { return library->games(); });
}

QCoro::Task<prylruntime::LoadedGame> GameLibraryOffThread::loadGame(prylruntime::LibraryGame game)
{
    // The entry is returned with its image, so a caller can compare the entry's hash without
    // asking again.
    co_return co_await offThread([library = m_library, game] {
        return prylruntime::LoadedGame { game, library->loadGame(game) };
    });
}

QCoro::Task<prylruntime::LibraryGame> GameLibraryOffThread::importGame(std::filesystem::path file)
{
    co_return co_await offThread([library = m_library, file] { return library->importGame(file); });
}

QCoro::Task<std::vector<prylruntime::LibraryGame>> GameLibraryOffThread::prepareDerivedGames(
    std::string baseSHA1)
{
    co_return co_await offThread(
        [library = m_library, baseSHA1] { return library->prepareDerivedGames(baseSHA1); });
}

} // namespace quorhost
