#pragma once

#include "QuorHost/companions/Companions.hpp"

#include "PrylRuntime/session/EmulatorSession.hpp"

namespace quorhost {

// The session's sound through the system's audio device (or the null output where there is none). The
// session must outlive the audio.
std::unique_ptr<GameAudio> makeSessionAudio(prylruntime::EmulatorSession& session);

} // namespace quorhost
