/*
 * Stores the screen's published values through one shared helper, which compares, stores and then
 * emits, so a slot that reads the getter already sees the new value. The setters do not touch one
 * another's fields.
 */
#include "QuorHost/player/PlayerStage.hpp"

namespace quorhost {

void PlayerStage::setHasFrame(bool value)
{
    publish(m_hasFrame, value, &PlayerStage::hasFrameChanged);
}

void PlayerStage::setTitle(const QString& value)
{
    publish(m_title, value, &PlayerStage::titleChanged);
}

void PlayerStage::setMessage(const QString& value)
{
    publish(m_message, value, &PlayerStage::messageChanged);
}

// Loaded and busy are announced separately: a slot run by the first signal still sees the old
// value of the one set second.
void PlayerStage::setLoaded(bool value)
{
    publish(m_loaded, value, &PlayerStage::loadedChanged);
}

void PlayerStage::setBusy(bool value)
{
    publish(m_busy, value, &PlayerStage::busyChanged);
}

// A new stage starts paused, so setPaused(true) on it emits nothing, while setPaused(false) stores
// the value and emits once.
void PlayerStage::setPaused(bool value)
{
    publish(m_paused, value, &PlayerStage::pausedChanged);
}

void PlayerStage::setShowingLibrary(bool value)
{
    publish(m_showingLibrary, value, &PlayerStage::showingLibraryChanged);
}

void PlayerStage::setEnteringAdventure(bool value)
{
    publish(m_enteringAdventure, value, &PlayerStage::enteringAdventureChanged);
}

void PlayerStage::setMenuPresented(bool value)
{
    publish(m_menuPresented, value, &PlayerStage::menuPresentedChanged);
}

void PlayerStage::setSaveStatus(const QString& value)
{
    publish(m_saveStatus, value, &PlayerStage::saveStatusChanged);
}

void PlayerStage::setReadyToQuit(bool value)
{
    publish(m_readyToQuit, value, &PlayerStage::readyToQuitChanged);
}

void PlayerStage::setGameUnresponsive(bool value)
{
    publish(m_gameUnresponsive, value, &PlayerStage::gameUnresponsiveChanged);
}

void PlayerStage::setSaving(bool value)
{
    publish(m_saving, value, &PlayerStage::savingChanged);
}

} // namespace quorhost
