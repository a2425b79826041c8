#ifndef QUOR_BATTLE_H
#define QUOR_BATTLE_H

/* The link battle pair: both players' games of one link battle, run side by side on two emulator cores joined
 * by an emulated link cable, stepped one frame at a time with the two players' key words, and the lockstep
 * key streams that feed it from this device's keys and the peer's. One battle per process; no call is
 * thread-safe: the caller serialises them all. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    QUOR_BATTLE_PACKET_SIZE = 1336,
    QUOR_BATTLE_WIDTH = 240,
    QUOR_BATTLE_HEIGHT = 160,
    QUOR_BATTLE_FRAME_LIMIT = 108000,
};

/* Results of a step and a tick. */
enum {
    QUOR_BATTLE_FAILED = -2,
    QUOR_BATTLE_RUNNING = -1,
    QUOR_BATTLE_PLAYER0_WON = 0,
    QUOR_BATTLE_PLAYER1_WON = 1,
    QUOR_BATTLE_DRAW = 2,
    QUOR_BATTLE_ABORTED = 3,
};

/* Where the pair's report lines go (a failed check, the emulator's errors), each without its newline;
 * standard error while none is set (null). The sink may be called from any thread that calls into the pair.
 */
typedef void (*quor_battle_log_sink)(const char* line);
void quor_battle_set_log(quor_battle_log_sink sink);

/* 0 when the battle is open; -1 when refused or opening failed (nothing then stays open). */
int32_t quor_battle_open(const char* path, const uint8_t* packet);
/* Why the last quor_battle_open refused, in words for a log: the failed check of the cartridge or the pair,
 * or that the packet was refused or a battle was open already. Valid until the next open. */
const char* quor_battle_refusal(void);
int32_t quor_battle_step(uint16_t player0_keys, uint16_t player1_keys);
/* 240 x 160 pixels of 4 bytes; null when nothing is open or the player is not 0 or 1. */
const uint32_t* quor_battle_video(int player);
/* Stereo frames read into `samples` (twice `frames` values). */
uint32_t quor_battle_audio(int player, int16_t* samples, uint32_t frames);
uint32_t quor_battle_audio_rate(void);
uint64_t quor_battle_hash(void);
uint32_t quor_battle_frame(void);
void quor_battle_close(void);

int32_t quor_lockstep_start(uint32_t side, uint32_t delay, uint32_t every, double now);
int32_t quor_lockstep_tick(uint16_t keys, uint32_t step_limit, double now);
uint32_t quor_lockstep_outgoing(uint32_t* first_frame, uint16_t* words, uint32_t maximum);
void quor_lockstep_acked(uint32_t count);
uint32_t quor_lockstep_peer(uint32_t first_frame, const uint16_t* words, uint32_t count);
int32_t quor_lockstep_restore_own(uint32_t first_frame, const uint16_t* words, uint32_t count);
uint32_t quor_lockstep_want(void);
bool quor_lockstep_waiting(void);
bool quor_lockstep_report(uint32_t* frame, uint64_t* hash);

#ifdef __cplusplus
}
#endif

#endif
