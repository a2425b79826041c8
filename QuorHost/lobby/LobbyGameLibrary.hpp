#pragma once

#include "PrylRuntime/library/GameLibrary.hpp"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorhost {

// The game library as the lobby awaits it from the main thread.
class LobbyGameLibrary {
public:
    virtual ~LobbyGameLibrary() = default;

    virtual QCoro::Task<std::vector<prylruntime::LibraryGame>> games() = 0;
    // Re-reads the entry and its stored image, read and hashed once; throws LibraryError.
    virtual QCoro::Task<prylruntime::LoadedGame> loadGame(prylruntime::LibraryGame game) = 0;
    virtual QCoro::Task<prylruntime::LibraryGame> importGame(std::filesystem::path file) = 0;
    virtual QCoro::Task<std::vector<prylruntime::LibraryGame>> prepareDerivedGames(std::string baseSHA1) = 0;
};

// Over a GameLibrary, each call run on a worker thread.
class GameLibraryOffThread final : public LobbyGameLibrary {
public:
    explicit GameLibraryOffThread(std::shared_ptr<prylruntime::GameLibrary> library);

    QCoro::Task<std::vector<prylruntime::LibraryGame>> games() override;
    QCoro::Task<prylruntime::LoadedGame> loadGame(prylruntime::LibraryGame game) override;
    QCoro::Task<prylruntime::LibraryGame> importGame(std::filesystem::path file) override;
    QCoro::Task<std::vector<prylruntime::LibraryGame>> prepareDerivedGames(std::string baseSHA1) override;

private:
    std::shared_ptr<prylruntime::GameLibrary> m_library;
};

} // namespace quorhost
