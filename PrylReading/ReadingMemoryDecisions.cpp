/*
 * Turns memory frames into speech through two entry points that share the held menu item and area
 * name. The frame path speaks pages and menu moves at once, interrupting other speech; the tick
 * path follows the area and lets held items go, without interrupting. Each kind of held item has
 * one slot, so a newer one replaces an older one.
 */
#include "PrylReading/ReadingMemoryDecisions.hpp"

#include "PrylReading/ReadingTextPolicy.hpp"

namespace prylreading {

void ReadingMemoryDecisions::receive(const MemoryReadingFrame& frame, MemoryReadingCadence cadence,
    const IsSpeaking& isSpeaking, const Speak& speak)
{
    // The page goes before the menu, so a menu that opens with it can find speech busy and wait
    // instead of cutting the page off.
    if (frame.page)
        speakPage(*frame.page, speak);
    // Periodic frames may miss menus between their samples, so only frame-hook frames follow the menu.
    if (cadence == MemoryReadingCadence::frameHook)
        followMenu(frame.menu, isSpeaking, speak);
}

void ReadingMemoryDecisions::speakPage(const DialoguePage& page, const Speak& speak)
{
    // Pages are not compared with the last one: every frame that carries a page gets it spoken, so
    // a frame must carry it only when it first appears.
    m_lastMemoryMessage = page;
    std::string line = ReadingTextPolicy::spoken(page.text);
    if (page.isBattle && page.introducedLevel)
        line += " Level " + std::to_string(*page.introducedLevel) + ".";
    speak({ line }, true);
}

void ReadingMemoryDecisions::followMenu(
    const std::optional<MenuSelection>& menu, const IsSpeaking& isSpeaking, const Speak& speak)
{
    // Forgetting the selection makes the same menu count as newly opened next time, and dropping
    // the held text keeps a closed menu from being read out later.
    if (!menu) {
        m_lastMenuState.reset();
        m_pendingMenuSpeech.reset();
        return;
    }
    // The whole selection is compared, so an item whose speech changes under the same key is
    // spoken again.
    if (menu == m_lastMenuState)
        return;
    const bool justOpened = !m_lastMenuState;
    m_lastMenuState = menu;
    auto text = ReadingTextPolicy::spoken(menu->speech);
    // Only the opening of a menu waits for speech to end. A later cursor move interrupts, because
    // the player is already choosing.
    if (justOpened && isSpeaking()) {
        m_pendingMenuSpeech = PendingMenuSpeech { menu->key, std::move(text) };
        return;
    }
    m_pendingMenuSpeech.reset();
    speak({ text }, true);
}

void ReadingMemoryDecisions::automaticTick(
    const MemoryReadingFrame& frame, const IsSpeaking& isSpeaking, const Speak& speak)
{
    if (frame.isQuestLogPlayback) {
        m_wasQuestLogPlayback = true;
    } else {
        if (m_wasQuestLogPlayback) {
            m_wasQuestLogPlayback = false;
            // The area the player stands in once the replay ends.
            if (frame.area) {
                // Recording the section here makes the followArea call below see no change, so the
                // name is not announced twice. It is held even if the section is the one from
                // before the replay.
                m_lastMapSection = frame.area->section;
                m_pendingAreaName = frame.area->name;
            }
        }
        if (!frame.isBattle && frame.area)
            followArea(*frame.area, isSpeaking, speak);
    }
    releaseOneHeldItem(isSpeaking, speak);
}

void ReadingMemoryDecisions::followArea(const MapArea& area, const IsSpeaking& isSpeaking, const Speak& speak)
{
    if (m_lastMapSection == area.section)
        return;
    const bool firstArea = !m_lastMapSection;
    m_lastMapSection = area.section;
    // The first area is held even in silence, but the release at the end of the same tick can
    // already speak it.
    if (firstArea || isSpeaking())
        m_pendingAreaName = area.name;
    else
        speak({ ReadingTextPolicy::spoken(area.name) }, false);
}

void ReadingMemoryDecisions::releaseOneHeldItem(const IsSpeaking& isSpeaking, const Speak& speak)
{
    // One item goes out per call, the area name first; the menu text waits for a later tick that
    // finds speech idle. The exchange empties the slot so that nothing is repeated.
    if (isSpeaking())
        return;
    if (m_pendingAreaName)
        speak({ ReadingTextPolicy::spoken(*std::exchange(m_pendingAreaName, std::nullopt)) }, false);
    else if (m_pendingMenuSpeech)
        speak({ std::exchange(m_pendingMenuSpeech, std::nullopt)->text }, false);
}

} // namespace prylreading
