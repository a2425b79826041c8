#pragma once

#include "PrylReading/ReadingInterfaces.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace prylreading {

// Decides what to say from the game's memory: each new dialogue page, the menu item under the cursor and
// the area the player enters, holding a menu item or an area name back while something else is spoken.
// Main thread only; the closures are called inline and never kept.
class ReadingMemoryDecisions {
public:
    using IsSpeaking = std::function<bool()>;
    // Queues the lines; with the flag set, current and queued speech are dropped first.
    using Speak = std::function<void(const std::vector<std::string>&, bool)>;

    struct PendingMenuSpeech {
        std::string key;
        std::string text; // already speakable
        bool operator==(const PendingMenuSpeech&) const = default;
    };

    // For each accepted memory frame while the game runs and automatic reading is on.
    void receive(const MemoryReadingFrame& frame, MemoryReadingCadence cadence, const IsSpeaking& isSpeaking,
        const Speak& speak);
    // For the latest frame, at most every automatic tick.
    void automaticTick(const MemoryReadingFrame& frame, const IsSpeaking& isSpeaking, const Speak& speak);

    const std::optional<DialoguePage>& lastMemoryMessage() const { return m_lastMemoryMessage; }
    const std::optional<MenuSelection>& lastMenuState() const { return m_lastMenuState; }
    const std::optional<PendingMenuSpeech>& pendingMenuSpeech() const { return m_pendingMenuSpeech; }
    const std::optional<std::string>& pendingAreaName() const { return m_pendingAreaName; }

private:
    void speakPage(const DialoguePage& page, const Speak& speak);
    void followMenu(
        const std::optional<MenuSelection>& menu, const IsSpeaking& isSpeaking, const Speak& speak);
    void followArea(const MapArea& area, const IsSpeaking& isSpeaking, const Speak& speak);
    void releaseOneHeldItem(const IsSpeaking& isSpeaking, const Speak& speak);

    std::optional<DialoguePage> m_lastMemoryMessage;
    // The selection of the last frame-hook frame.
    std::optional<MenuSelection> m_lastMenuState;
    // A menu that opened while speech was busy.
    std::optional<PendingMenuSpeech> m_pendingMenuSpeech;
    // Recorded outside battles and quest-log playback.
    std::optional<int> m_lastMapSection;
    // As the memory reader gave it; made speakable when spoken.
    std::optional<std::string> m_pendingAreaName;
    bool m_wasQuestLogPlayback = false;
};

} // namespace prylreading
