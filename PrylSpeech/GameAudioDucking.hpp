#pragma once

namespace prylspeech {

// The game's own sound, lowered while speech plays. Main thread only.
class GameAudioDucking {
public:
    virtual ~GameAudioDucking() = default;

    virtual bool isGameRunning() const = 0;
    virtual void setGameVolume(float volume) = 0;
};

} // namespace prylspeech
