#pragma once

#include "QuorHost/companions/Companions.hpp"

#include <memory>

namespace prylspeech {
class AuthenticatedSpeechTransport;
class GameAudioDucking;
} // namespace prylspeech

namespace quorhost {

// Read-aloud of the running game: the read-aloud controller with the system's voice and text recognition,
// speaking remotely through `transport` and lowering the game's sound through `audio`. Main thread only.
std::unique_ptr<ReadAloudCompanion> makePlayerReadAloud(std::shared_ptr<prylspeech::GameAudioDucking> audio,
    std::shared_ptr<prylspeech::AuthenticatedSpeechTransport> transport);

} // namespace quorhost
