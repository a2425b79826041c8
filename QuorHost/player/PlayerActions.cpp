#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/follower/PlayerFollowerTalk.hpp"
#include "QuorHost/player/input/PlayerInput.hpp"

#include "QuorHost/display/DisplayClock.hpp"

#include "Platform/KeyboardMap.hpp"

namespace quorhost {

std::optional<prylruntime::LibraryGame> PlayerModel::gameAt(int row) const
{
    const auto& games = m_games.games();
    if (row < 0 || row >= static_cast<int>(games.size()))
        return std::nullopt;
    return games[static_cast<std::size_t>(row)];
}

void PlayerModel::playGameAt(int row)
{
    if (auto game = gameAt(row))
        playLibraryGame(*game);
}

void PlayerModel::importFile(const QUrl& file)
{
    // An import refused or failed shows the failure's own description under the library.
    [](QPointer<PlayerModel> self, std::filesystem::path path) -> QCoro::Task<> {
        try {
            co_await self->importGame(path);
        } catch (const std::exception& error) {
            if (self)
                self->setLibraryError(QString::fromStdString(error.what()));
        }
    }(this, file.toLocalFile().toStdString());
}

void PlayerModel::renameGameAt(int row, const QString& title)
{
    if (auto game = gameAt(row))
        renameGame(*game, title.toStdString());
}

void PlayerModel::removeGameAt(int row)
{
    if (auto game = gameAt(row))
        removeGame(*game);
}

void PlayerModel::showLibrary()
{
    returnToLibrary();
}

void PlayerModel::resumeGame()
{
    returnToGame();
}

void PlayerModel::presentMenu(bool presented)
{
    setMenuPresented(presented);
}

void PlayerModel::presentImporter(bool presented)
{
    setImporterPresented(presented);
}

bool PlayerModel::keyboardKey(int qtKey, bool pressed)
{
    const prylcore::GBAKeys key(platform::handheldKeyForKeyboard(qtKey));
    if (key.isEmpty())
        return false;
    if (pressed && m_followerTalk->dismiss(key))
        return true;
    m_input->keyboardKey(key, pressed);
    return true;
}

void PlayerModel::windowActivityChanged(bool active)
{
    if (active != m_core.sceneActive)
        setSceneActive(active);
}

QVariantList PlayerModel::currentChatBubbles() const
{
    QVariantList bubbles;
    for (const ChatBubble& bubble : chatBubbles(displayClockSeconds()))
        bubbles.append(QVariantMap { { QStringLiteral("id"), QString::fromStdString(bubble.id) },
            { QStringLiteral("text"), QString::fromStdString(bubble.text) },
            { QStringLiteral("x"), bubble.x }, { QStringLiteral("y"), bubble.y } });
    return bubbles;
}

void PlayerModel::requestExtendedViewSides(int left, int right, int top, int bottom)
{
    requestExtendedView(prylcore::ExtendedViewSides(left, right, top, bottom));
}

void PlayerModel::requestQuit()
{
    prepareToQuit();
}

} // namespace quorhost
