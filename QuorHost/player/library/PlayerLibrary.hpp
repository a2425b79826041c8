#pragma once

#include "QuorHost/player/library/GameListModel.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// The library beside the running game: its entries as the library screen lists them, the import, renaming
// and removal of entries, the entry selected as the one playing, and the busy flag and message shown under
// the list. Main thread only. A QObject only so that a step resuming after it is gone can tell.
class PlayerLibrary : public QObject {
public:
    // What the library needs of the rest of the model.
    struct Surroundings {
        // Opens an image read from the library as the running game, shown under `title`; false when it did
        // not open.
        std::function<QCoro::Task<bool>(prylcore::CartridgeImage image, QString title)> open;
        // What the model tells the player; after a failed open, the library shows it too.
        std::function<QString()> gameMessage;
        // A cartridge is loaded.
        std::function<bool()> gameLoaded;
        // Back from the library to the running game.
        std::function<QCoro::Task<>()> returnToGame;
        // The playing entry was renamed: the game is shown under its new title.
        std::function<void(const QString& title)> retitle;
        // The busy flag, the message (or whether it tells an error) or the selected entry changed.
        std::function<void()> busyChanged;
        std::function<void()> messageChanged;
        std::function<void()> selectionChanged;
    };

    PlayerLibrary(const std::filesystem::path& applicationSupport, Surroundings surroundings);
    ~PlayerLibrary();

    GameListModel* games() { return &m_games; }
    bool busy() const { return m_busy; }
    const QString& message() const { return m_message; }
    void setMessage(const QString& message);
    // Whether the message says what went wrong (a refused import, a failed removal).
    bool messageIsError() const { return m_messageIsError; }
    void setError(const QString& message);
    // The library's identifier of the entry playing; empty when none plays.
    const QString& selectedGameID() const { return m_selectedGameID; }
    void clearSelection();

    QCoro::Task<> refresh();
    // Puts the file into the library and returns its entry there.
    QCoro::Task<prylruntime::LibraryGame> importGame(std::filesystem::path file);
    QCoro::Task<> play(prylruntime::LibraryGame game);
    // Plays an entry with the image its caller already read from the library, which is not read again.
    QCoro::Task<> play(prylruntime::LoadedGame loaded);
    // Imports the file and plays its entry with the image the import read; failures land in the message.
    QCoro::Task<> playFile(std::filesystem::path file);
    QCoro::Task<> rename(prylruntime::LibraryGame game, std::string title);
    QCoro::Task<> remove(prylruntime::LibraryGame game);
    // The file of the library's image of `sha`; throws LibraryError::missingGame when it is not imported or
    // not `offered`, and passes the library's other errors through.
    QCoro::Task<std::filesystem::path> gameFile(std::string sha, bool offered) const;

    // The library screen's actions on the entry of a row; a row the list does not hold is ignored.
    void playAt(int row);
    void renameAt(int row, const std::string& title);
    void removeAt(int row);
    // An import refused or failed shows the failure's own description as the message.
    void importFile(std::filesystem::path file);

private:
    std::optional<prylruntime::LibraryGame> gameAt(int row) const;
    QCoro::Task<> importShowingFailure(std::filesystem::path file);
    // Whether an entry asked to play is to be opened: not while the library is busy, nor when it is the
    // entry already playing, to which the player returns instead. Makes the library busy when it is.
    QCoro::Task<bool> beginPlaying(const prylruntime::LibraryGame& game);
    // Plays an entry whose image is read; the library is busy until it returns.
    QCoro::Task<> playLoaded(prylruntime::LoadedGame loaded);
    void setBusy(bool busy);
    void setSelectedGameID(const QString& id);

    Surroundings m_surroundings;
    std::shared_ptr<prylruntime::GameLibrary> m_library;
    GameListModel m_games;
    bool m_busy = false;
    QString m_message;
    bool m_messageIsError = false;
    QString m_selectedGameID;
};

} // namespace quorhost
