/*
 * Runs the open battle only as far as both players' key words are known, so that both devices can
 * step the same inputs. A tick extends this device's stream, works out the frame due by the clock
 * and steps while both streams hold a word for the current frame. The outgoing, acked and peer
 * calls let the caller exchange words with the other device. All of it shares the one unlocked
 * `ls`, which quor_lockstep_start fills once a battle is open and quor_battle_close clears.
 */
#include "VeskCore/battle/BattlePair.hpp"
#include "VeskCore/battle/QuorBattle.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace veskcore::battle {

namespace {

constexpr std::uint32_t streamWords = QUOR_BATTLE_FRAME_LIMIT;
constexpr double framesPerSecond = 59.7275;
constexpr std::uint32_t maximumDelay = 120;

// The two key streams of this device's battle: its own words (from its keys, with the input delay) and the
// peer's, one word per frame, only ever appended.
struct Lockstep {
    bool active = false;
    std::uint32_t side = 0;
    std::uint32_t delay = 0;
    std::uint32_t every = 0;
    std::vector<std::uint16_t> own;
    std::vector<std::uint16_t> peer;
    std::uint32_t ownLength = 0;
    std::uint32_t peerLength = 0;
    // Own words below this index are confirmed, and sending resumes from it.
    std::uint32_t acked = 0;
    // In seconds, and moved later while the peer is awaited, so it is not always the time the
    // battle began.
    double start = 0;
    double last = 0;
    bool reportPending = false;
    std::uint32_t reportFrame = 0;
    std::uint64_t reportHash = 0;
    bool waiting = false;
};

Lockstep ls;

// Appends past the end and requires agreement where words are held; a refusal changes nothing.
bool mergeInto(std::vector<std::uint16_t>& stream, std::uint32_t& length, std::uint32_t first,
    const std::uint16_t* words, std::uint32_t count)
{
    // A start beyond the end would leave a gap of unknown words. The sum is 64-bit so that it
    // cannot wrap.
    if (std::uint64_t { first } + count > streamWords || first > length)
        return false;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint32_t position = first + index;
        // Held positions come before new ones, so a mismatch is found before the first append.
        // With length 10, first 8 and count 5, words 8 and 9 are compared and 10 to 12 appended.
        if (position < length) {
            if (stream[position] != words[index])
                return false;
        } else {
            stream[position] = words[index];
            length += 1;
        }
    }
    return true;
}

// Keys pressed now take effect `delay` frames ahead: at frame 0 with a delay of 4, words 0 to 3
// are filled. Words already there are never rewritten, since the peer may hold them.
void padOwnStream(std::uint16_t keys)
{
    const std::uint32_t bound = std::min(quor_battle_frame() + ls.delay, streamWords);
    for (; ls.ownLength < bound; ++ls.ownLength)
        ls.own[ls.ownLength] = keys;
}

std::uint32_t targetFrame(double now)
{
    const double due = std::max(0.0, (now - ls.start) * framesPerSecond);
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    const auto dueFrame = std::uint32_t(std::min(due, double(streamWords)));
    // A peer that pads the same way has reached about peerLength - delay. With 130 words and a
    // delay of 10 the target is at least 120, even if the clock says 100.
    return ls.peerLength > ls.delay ? std::max(dueFrame, ls.peerLength - ls.delay) : dueFrame;
}

void stepOnce(std::uint16_t keys)
{
    const std::uint32_t frame = quor_battle_frame();
    const std::uint16_t ownWord = ls.own[frame];
    const std::uint16_t peerWord = ls.peer[frame];
    // Player 0's word goes first on both devices, or the two simulations would diverge.
    if (ls.side == 0)
        quor_battle_step(ownWord, peerWord);
    else
        quor_battle_step(peerWord, ownWord);
    padOwnStream(keys);
    const std::uint32_t stepped = quor_battle_frame();
    // An `every` of 0 turns reports off. Only the newest is kept, replacing one not yet collected.
    if (ls.every != 0 && stepped % ls.every == 0) {
        ls.reportPending = true;
        ls.reportFrame = stepped;
        ls.reportHash = quor_battle_hash();
    }
}

} // namespace

} // namespace veskcore::battle

using namespace veskcore::battle;

extern "C" {

void quor_battle_close(void)
{
    ls = Lockstep {};
    releaseBattle();
}

int32_t quor_lockstep_start(uint32_t side, uint32_t delay, uint32_t every, double now)
{
    // A delay of 0 would never put an own word at the current frame, so no step could run.
    if (delay < 1 || delay > maximumDelay || side > 1 || !battleIsOpen() || ls.active)
        return -1;
    try {
        ls.own.assign(streamWords, 0);
        ls.peer.assign(streamWords, 0);
    } catch (const std::bad_alloc&) {
        // The first stream may already be allocated when the second fails, so both are dropped.
        ls = Lockstep {};
        return -1;
    }
    ls.active = true;
    ls.side = side;
    ls.delay = delay;
    ls.every = every;
    ls.start = now;
    ls.last = now;
    return 0;
}

int32_t quor_lockstep_tick(uint16_t keys, uint32_t step_limit, double now)
{
    if (!ls.active || !battleIsOpen())
        return QUOR_BATTLE_FAILED;
    if (battleResult() != QUOR_BATTLE_RUNNING)
        return battleResult();
    // Must precede the loop, which needs an own word for the current frame.
    padOwnStream(keys);
    const std::uint32_t target = targetFrame(now);
    for (std::uint32_t steps = 0; steps < step_limit && battleResult() == QUOR_BATTLE_RUNNING; ++steps) {
        const std::uint32_t frame = quor_battle_frame();
        if (frame >= target || frame >= ls.ownLength || frame >= ls.peerLength)
            break;
        stepOnce(keys);
    }
    const std::uint32_t frame = quor_battle_frame();
    if (battleResult() != QUOR_BATTLE_RUNNING || frame >= target) {
        ls.waiting = false;
    } else {
        // Waiting means the peer's word is missing, not that step_limit ran out. Only then is the
        // time since the last tick added to `start`, which pauses the clock. After a step_limit
        // stop it keeps running, and later ticks catch up.
        ls.waiting = frame >= ls.peerLength;
        if (ls.waiting)
            ls.start += now - ls.last;
    }
    ls.last = now;
    return battleResult();
}

uint32_t quor_lockstep_outgoing(uint32_t* first_frame, uint16_t* words, uint32_t maximum)
{
    if (!first_frame || !ls.active)
        return 0;
    // Unconfirmed words are returned again on each call, so a lost message is repeated. Null
    // `words` just asks for the count.
    const std::uint32_t count = std::min(ls.ownLength - ls.acked, maximum);
    *first_frame = ls.acked;
    if (words && count > 0)
        std::copy_n(ls.own.begin() + ls.acked, count, words);
    return count;
}

void quor_lockstep_acked(uint32_t count)
{
    // Moves forward only: late or repeated confirmations are ignored, as are counts beyond what
    // exists.
    if (ls.active && ls.acked < count && count <= ls.ownLength)
        ls.acked = count;
}

uint32_t quor_lockstep_peer(uint32_t first_frame, const uint16_t* words, uint32_t count)
{
    if (ls.active && (words || count == 0))
        mergeInto(ls.peer, ls.peerLength, first_frame, words, count);
    // Returned whether or not the words were accepted, so the caller learns which frame is needed
    // next.
    return ls.peerLength;
}

int32_t quor_lockstep_restore_own(uint32_t first_frame, const uint16_t* words, uint32_t count)
{
    if (!ls.active || (!words && count != 0) || !mergeInto(ls.own, ls.ownLength, first_frame, words, count))
        return -1;
    // Every own word held now counts as confirmed, so none of them is sent again.
    ls.acked = std::max(ls.acked, ls.ownLength);
    return 0;
}

uint32_t quor_lockstep_want(void)
{
    return ls.peerLength;
}

bool quor_lockstep_waiting(void)
{
    return ls.active && ls.waiting;
}

bool quor_lockstep_report(uint32_t* frame, uint64_t* hash)
{
    if (!frame || !hash || !ls.active || !ls.reportPending)
        return false;
    *frame = ls.reportFrame;
    *hash = ls.reportHash;
    ls.reportPending = false;
    return true;
}

} // extern "C"
