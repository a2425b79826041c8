#pragma once

#include "PrylRuntime/session/AudioChunk.hpp"
#include "PrylRuntime/session/battle/LockstepBattleError.hpp"

#include "PrylCore/GBAKeys.hpp"
#include "PrylCore/RecycledBuffers.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace prylruntime {

// A link battle as the battle screen drives it: both players' games in lockstep on this device, fed with this
// player's keys and the peer's key words, ticked by the clock. Only one battle can be open in the process.
// Every member is safe from any thread: one lock serialises them and every call into the battle pair.
class LockstepBattle final {
public:
    static constexpr int width = 240;
    static constexpr int height = 160;

    struct Status {
        enum class Kind { won, running, draw, aborted, error };
        Kind kind = Kind::running;
        int slot = 0; // the winner's, for `won`
        // "0" or "1" for a win, "draw", else nothing.
        std::optional<std::string> result() const;
        bool operator==(const Status&) const = default;
    };
    struct Outgoing {
        int from = 0;
        std::vector<int> keys;
        bool operator==(const Outgoing&) const = default;
    };
    struct Report {
        int frame = 0;
        std::string hash; // 16 lowercase hexadecimal digits
        bool operator==(const Report&) const = default;
    };
    struct Final {
        int frame = 0;
        std::string hash;
        std::string result;
        bool operator==(const Final&) const = default;
    };
    // The local player's picture: 240 × 160 pixels of red, green, blue and an unused byte, rows of 960 bytes.
    // Its pixels go back to the battle for a later picture once the last holder lets go.
    struct Picture {
        std::shared_ptr<const std::vector<std::uint8_t>> rgbx;
    };

    // Throws LockstepBattleError; nothing stays open after a failure. `now` is seconds of the caller's clock.
    LockstepBattle(const std::filesystem::path& romPath, const std::vector<std::uint8_t>& packet, int slot,
        int inputDelay, int reportEvery, double now);
    ~LockstepBattle();
    // Why the battle pair refused the last battle opened in this process (LockstepBattleError's rejected),
    // in words for a log: the cartridge's failed check, or the packet.
    static std::string lastRefusal();
    LockstepBattle(const LockstepBattle&) = delete;
    LockstepBattle& operator=(const LockstepBattle&) = delete;

    Status status() const;
    void close();
    void setHeld(prylcore::GBAKeys keys);
    // True when the battle stepped to a new picture.
    bool tick(double now);
    std::vector<AudioChunk> audioChunks();
    // The picture last stepped to; none once the battle is closed.
    std::optional<Picture> image() const;

    Outgoing outgoing(int limit);
    void acknowledge(int frame);
    void receivePeer(int from, const std::vector<int>& keys);
    bool restoreOwn(int from, const std::vector<int>& keys);
    int want() const;
    bool waiting() const;
    std::optional<Report> takeReport();
    std::optional<Final> final() const;

private:
    void collectAudio();

    int m_slot = 0;
    bool m_open = false;
    std::uint16_t m_held = 0;
    std::uint16_t m_latch = 0;
    int m_latchFrames = 0;
    std::uint32_t m_shownFrame = 0xFFFFFFFF;
    std::vector<std::int16_t> m_audio;
    std::uint32_t m_audioRate = 0;
    std::vector<std::int16_t> m_audioScratch;
    Status m_status;
    std::shared_ptr<prylcore::RecycledBuffers> m_pictures = prylcore::RecycledBuffers::create(4);
};

} // namespace prylruntime
