#pragma once

#include "PrylSpeech/GameAudioDucking.hpp"

#include <functional>

namespace prylspeech {

// Ducking over the player's game audio playback, given as two main-thread actions.
class ClosureGameAudioDucking final : public GameAudioDucking {
public:
    ClosureGameAudioDucking(std::function<bool()> isRunning, std::function<void(float)> setVolume)
        : m_running(std::move(isRunning))
        , m_setVolume(std::move(setVolume))
    {
    }

    bool isGameRunning() const override { return m_running(); }
    void setGameVolume(float volume) override { m_setVolume(volume); }

private:
    std::function<bool()> m_running;
    std::function<void(float)> m_setVolume;
};

} // namespace prylspeech
