#pragma once

#include <string>

namespace quorhost {

// What a text frame of the presence service says to a recovery lease.
enum class RecoveryPresenceFrame {
    // "recovery_ready" naming exactly the lease's character, cartridge and nonce, and nothing else.
    acknowledgement,
    // Any other "recovery_ready", or a frame larger than the presence codec reads: not the lease's service.
    refusal,
    // A roster of the character's world.
    roster,
    // Anything else, which proves nothing.
    other,
};

// The frame `text` to the lease of `profile` on `rom` whose hello carried `nonce`.
RecoveryPresenceFrame readRecoveryPresenceFrame(
    const std::string& text, const std::string& profile, const std::string& rom, const std::string& nonce);

} // namespace quorhost
