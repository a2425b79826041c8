/*
 * Drives the process-wide battle pair through its C calls, under one lock. The constructor opens
 * the pair and then starts the key exchange; from then on key presses collect between ticks, and a
 * tick feeds them in, steps the battle, refreshes the status and gathers sound. Pictures, audio,
 * key words and reports are fetched by separate calls between ticks. Once closed, an object no
 * longer reaches the pair, and its fetching calls return empty values.
 */
#include "PrylRuntime/session/battle/LockstepBattle.hpp"

#include "VeskCore/battle/QuorBattle.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace prylruntime {

Q_LOGGING_CATEGORY(battlePairLog, "tellurim.battle")

namespace {

constexpr std::size_t packetSize = QUOR_BATTLE_PACKET_SIZE;
constexpr int maximumInputDelay = 120;
constexpr std::uint32_t stepLimit = 8;
constexpr std::uint16_t battleKeys = 0x00F3; // A, B, Right, Left, Up, Down
constexpr int latchedFrames = 2;
constexpr std::size_t pixelCount = std::size_t { LockstepBattle::width } * LockstepBattle::height;
// Counted in frames of two samples, so the scratch buffer holds 2 × 4096 = 8192 values.
constexpr std::uint32_t localAudioFrames = 4096;
constexpr std::uint32_t otherAudioFrames = 256;

// Every battle in the process shares the one battle pair, so every call into it holds this lock.
std::mutex& battleLock()
{
    static std::mutex lock;
    return lock;
}

std::string hashText(std::uint64_t hash)
{
    // Sixteen digits and the terminating zero; the zero padding keeps the text of a small hash at
    // full length.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// The battle pair's report lines join the app's log under the battle's category, as every other line does.
void logPairLine(const char* line)
{
    qCWarning(battlePairLog).noquote() << line;
}

// For a win the native code itself becomes the slot, so the two PLAYER_WON codes have to equal the
// slots 0 and 1 for `result()` to be right. A code not listed here reads as an error.
LockstepBattle::Status statusOf(std::int32_t result)
{
    using Kind = LockstepBattle::Status::Kind;
    switch (result) {
    case QUOR_BATTLE_RUNNING:
        return { Kind::running, 0 };
    case QUOR_BATTLE_PLAYER0_WON:
    case QUOR_BATTLE_PLAYER1_WON:
        return { Kind::won, result };
    case QUOR_BATTLE_DRAW:
        return { Kind::draw, 0 };
    case QUOR_BATTLE_ABORTED:
        return { Kind::aborted, 0 };
    default:
        return { Kind::error, 0 };
    }
}

std::vector<std::uint16_t> keyWords(const std::vector<int>& keys)
{
    std::vector<std::uint16_t> words(keys.size());
    std::transform(keys.begin(), keys.end(), words.begin(), [](int key) { return std::uint16_t(key); });
    return words;
}

} // namespace

const char* LockstepBattleErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidPacket:
        return "The link battle's packet or settings are invalid.";
    case Case::rejected:
        return "The link battle could not be opened; close any other battle and try again.";
    case Case::startFailed:
        return "The link battle's key exchange could not start.";
    }
    // Reached only by a value outside the enum, since each case above returns.
    return "The link battle failed.";
}

std::optional<std::string> LockstepBattle::Status::result() const
{
    if (kind == Kind::won)
        return std::to_string(slot);
    if (kind == Kind::draw)
        return "draw";
    return std::nullopt;
}

LockstepBattle::LockstepBattle(const std::filesystem::path& romPath, const std::vector<std::uint8_t>& packet,
    int slot, int inputDelay, int reportEvery, double now)
    : m_audioScratch(2 * localAudioFrames)
{
    // Checked before the lock and the first native call, so bad arguments leave the pair, and a
    // battle another object may have open, untouched.
    if (packet.size() != packetSize || slot < 0 || slot > 1 || inputDelay < 1
        || inputDelay > maximumInputDelay || reportEvery < 1)
        throw LockstepBattleError(LockstepBattleError::Case::invalidPacket);
    std::lock_guard guard(battleLock());
    // Set before the open call, so that lines reported while opening reach the log too.
    quor_battle_set_log(&logPairLine);
    // No close follows a refused open: the refusal may mean that another object's battle is open,
    // and closing would end that one.
    if (quor_battle_open(romPath.c_str(), packet.data()) != 0)
        throw LockstepBattleError(LockstepBattleError::Case::rejected);
    if (quor_lockstep_start(std::uint32_t(slot), std::uint32_t(inputDelay), std::uint32_t(reportEvery), now)
        != 0) {
        // A constructor that throws gets no destructor call, so the pair opened above has to be
        // closed here or it would stay open.
        quor_battle_close();
        throw LockstepBattleError(LockstepBattleError::Case::startFailed);
    }
    m_slot = slot;
    m_open = true;
    m_audioRate = quor_battle_audio_rate();
}

LockstepBattle::~LockstepBattle()
{
    close();
}

std::string LockstepBattle::lastRefusal()
{
    std::lock_guard guard(battleLock());
    return quor_battle_refusal();
}

LockstepBattle::Status LockstepBattle::status() const
{
    std::lock_guard guard(battleLock());
    return m_status;
}

void LockstepBattle::close()
{
    std::lock_guard guard(battleLock());
    // The close call acts on the one shared pair. Without this test a second close, or the
    // destructor after a close, could end a battle that another object has opened since.
    if (!m_open)
        return;
    quor_battle_close();
    m_open = false;
}

void LockstepBattle::setHeld(prylcore::GBAKeys keys)
{
    std::lock_guard guard(battleLock());
    if (!m_open)
        return;
    const std::uint16_t filtered = keys.rawValue & battleKeys;
    // Only keys that have just gone down: with 0x01 held and 0x11 arriving, `pressed` is 0x10.
    // Latching them lets a tap that starts and ends between two ticks still reach the battle.
    const std::uint16_t pressed = filtered & ~m_held;
    if (pressed != 0) {
        m_latch |= pressed;
        // Restarts the count for the whole latch, so a key latched earlier is kept along with the
        // new one.
        m_latchFrames = latchedFrames;
    }
    m_held = filtered;
}

bool LockstepBattle::tick(double now)
{
    std::lock_guard guard(battleLock());
    // A battle that has left the running state is not stepped again, so its final status stays as
    // it is.
    if (!m_open || m_status.kind != Status::Kind::running)
        return false;
    const std::uint32_t before = quor_battle_frame();
    m_status = statusOf(quor_lockstep_tick(m_held | m_latch, stepLimit, now));
    const std::uint32_t after = quor_battle_frame();
    const std::uint32_t advanced = after - before;
    // The latch is spent by battle frames, not by ticks: a tick that advances nothing leaves it
    // for the next. From 2, one frame leaves 1 and keeps the keys, and a second clears them.
    if (m_latchFrames > 0 && advanced > 0) {
        const int previous = m_latchFrames;
        // Signed 64-bit arithmetic lets the difference go below zero: 2 − 3 gives −1 and then 0,
        // where unsigned arithmetic would wrap to a huge count.
        m_latchFrames = int(std::max<std::int64_t>(0, std::int64_t { m_latchFrames } - advanced));
        if (advanced >= std::uint32_t(previous))
            m_latch = 0;
    }
    collectAudio();
    // The initial 0xFFFFFFFF differs from frame 0, so the opening picture counts as new even if no
    // frame was stepped. Without a picture the shown frame is not updated, and a later tick can
    // still report it.
    if (after == m_shownFrame || !quor_battle_video(m_slot))
        return false;
    m_shownFrame = after;
    return true;
}

// Called by `tick` with the lock already held; taking the non-recursive mutex again here would
// deadlock.
void LockstepBattle::collectAudio()
{
    const std::uint32_t read = quor_battle_audio(m_slot, m_audioScratch.data(), localAudioFrames);
    m_audio.insert(m_audio.end(), m_audioScratch.begin(), m_audioScratch.begin() + std::ptrdiff_t(2 * read));
    // The other player's sound is read and dropped. It lands in the same scratch buffer, so this
    // has to follow the copy of the local samples.
    quor_battle_audio(1 - m_slot, m_audioScratch.data(), otherAudioFrames);
    // Keeps at most one second of sound, dropping the oldest: at a rate of 32,768 that is 65,536
    // values. The limit is even, so left and right samples stay paired.
    const std::size_t limit = 2 * std::size_t(std::max<std::uint32_t>(m_audioRate, 1));
    if (m_audio.size() > limit)
        m_audio.erase(m_audio.begin(), m_audio.end() - std::ptrdiff_t(limit));
}

std::vector<AudioChunk> LockstepBattle::audioChunks()
{
    std::lock_guard guard(battleLock());
    if (!m_open || m_audio.empty() || m_audioRate == 0)
        return {};
    // The exchange empties the buffer, so a sample is handed out once.
    return { AudioChunk { 1, m_audioRate, std::exchange(m_audio, {}), EmulationCadence::hardware } };
}

std::optional<LockstepBattle::Picture> LockstepBattle::image() const
{
    std::lock_guard guard(battleLock());
    // The core's picture changes only within a tick, under the same lock: it is copied once, from there.
    const std::uint32_t* video = m_open ? quor_battle_video(m_slot) : nullptr;
    if (!video)
        return std::nullopt;
    // 240 × 160 × 4 = 153,600 bytes. The copy takes its length from this buffer, which must not be
    // larger than the core's picture.
    std::vector<std::uint8_t> pixels = m_pictures->take(pixelCount * 4);
    std::memcpy(pixels.data(), video, pixels.size());
    return Picture { m_pictures->share(std::move(pixels)) };
}

LockstepBattle::Outgoing LockstepBattle::outgoing(int limit)
{
    std::lock_guard guard(battleLock());
    if (!m_open || limit <= 0)
        return {};
    std::vector<std::uint16_t> words(static_cast<std::size_t>(limit));
    std::uint32_t first = 0;
    const std::uint32_t count = quor_lockstep_outgoing(&first, words.data(), std::uint32_t(limit));
    return { int(first), std::vector<int>(words.begin(), words.begin() + std::ptrdiff_t(count)) };
}

void LockstepBattle::acknowledge(int frame)
{
    std::lock_guard guard(battleLock());
    // A negative frame is ignored, as the cast would turn −1 into 4,294,967,295.
    if (m_open && frame >= 0)
        quor_lockstep_acked(std::uint32_t(frame));
}

void LockstepBattle::receivePeer(int from, const std::vector<int>& keys)
{
    std::lock_guard guard(battleLock());
    if (!m_open || keys.empty() || from < 0)
        return;
    const auto words = keyWords(keys);
    quor_lockstep_peer(std::uint32_t(from), words.data(), std::uint32_t(words.size()));
}

bool LockstepBattle::restoreOwn(int from, const std::vector<int>& keys)
{
    std::lock_guard guard(battleLock());
    if (!m_open || from < 0)
        return false;
    const auto words = keyWords(keys);
    return quor_lockstep_restore_own(std::uint32_t(from), words.data(), std::uint32_t(words.size())) == 0;
}

int LockstepBattle::want() const
{
    std::lock_guard guard(battleLock());
    return m_open ? int(quor_lockstep_want()) : 0;
}

bool LockstepBattle::waiting() const
{
    std::lock_guard guard(battleLock());
    return m_open && quor_lockstep_waiting();
}

std::optional<LockstepBattle::Report> LockstepBattle::takeReport()
{
    std::lock_guard guard(battleLock());
    std::uint32_t frame = 0;
    std::uint64_t hash = 0;
    if (!m_open || !quor_lockstep_report(&frame, &hash))
        return std::nullopt;
    return Report { int(frame), hashText(hash) };
}

std::optional<LockstepBattle::Final> LockstepBattle::final() const
{
    std::lock_guard guard(battleLock());
    // Only a win or a draw has a result, so an aborted or failed battle yields nothing here. The
    // frame and hash come from the open pair, so this has to be asked before `close`.
    auto result = m_status.result();
    if (!m_open || !result)
        return std::nullopt;
    return Final { int(quor_battle_frame()), hashText(quor_battle_hash()), *result };
}

} // namespace prylruntime
