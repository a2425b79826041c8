#pragma once

#include <QObject>
#include <QString>

namespace quorhost {

// The game screen's state, which the model publishes and its parts share: what is shown (the title, the
// message, the library or the game, the menu), whether a game is loaded, busy or paused, and the wishes and
// gates that playback follows. Each setter announces a published value only when it changed.
// Main thread only.
class PlayerStage : public QObject {
    Q_OBJECT

public:
    bool hasFrame() const { return m_hasFrame; }
    void setHasFrame(bool value);
    QString title() const { return m_title; }
    void setTitle(const QString& value);
    QString message() const { return m_message; }
    void setMessage(const QString& value);
    bool loaded() const { return m_loaded; }
    void setLoaded(bool value);
    bool busy() const { return m_busy; }
    void setBusy(bool value);
    bool paused() const { return m_paused; }
    void setPaused(bool value);
    bool showingLibrary() const { return m_showingLibrary; }
    void setShowingLibrary(bool value);
    bool enteringAdventure() const { return m_enteringAdventure; }
    void setEnteringAdventure(bool value);
    bool menuPresented() const { return m_menuPresented; }
    void setMenuPresented(bool value);
    QString saveStatus() const { return m_saveStatus; }
    void setSaveStatus(const QString& value);
    bool readyToQuit() const { return m_readyToQuit; }
    void setReadyToQuit(bool value);
    bool gameUnresponsive() const { return m_gameUnresponsive; }
    void setGameUnresponsive(bool value);
    bool saving() const { return m_saving; }
    void setSaving(bool value);

    // Unpublished: the file importer covers the game.
    bool importerPresented = false;
    // The player's wish to play, which reconciliation follows when nothing else holds the game.
    bool wantsPlayback = false;
    // The sound output was interrupted; playback waits until it comes back or the player resumes.
    bool audioInterruptionPending = false;
    // The game's saves are admitted (set once a started game proved its saves; closed on every stop).
    bool saveAdmissionAllowed = false;
    // The nuzlocke run failed: the game stays stopped.
    bool nuzlockeFailure = false;
    // The app is quitting: nothing starts again.
    bool quitting = false;

signals:
    void hasFrameChanged();
    void titleChanged();
    void messageChanged();
    void loadedChanged();
    void busyChanged();
    void pausedChanged();
    void showingLibraryChanged();
    void enteringAdventureChanged();
    void menuPresentedChanged();
    void saveStatusChanged();
    void readyToQuitChanged();
    void gameUnresponsiveChanged();
    void savingChanged();

private:
    template <typename Value, typename Signal> void publish(Value& field, Value value, Signal changed)
    {
        if (field == value)
            return;
        field = std::move(value);
        emit(this->*changed)();
    }

    bool m_hasFrame = false;
    QString m_title = QStringLiteral("Quor");
    QString m_message = QStringLiteral("Choose a game to play.");
    bool m_loaded = false;
    bool m_busy = false;
    bool m_paused = true;
    bool m_showingLibrary = true;
    bool m_enteringAdventure = false;
    bool m_menuPresented = false;
    QString m_saveStatus;
    bool m_readyToQuit = false;
    bool m_gameUnresponsive = false;
    bool m_saving = false;
};

} // namespace quorhost
