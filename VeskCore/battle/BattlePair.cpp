/*
 * Runs two emulated games in one process, joined by an in-memory link, and plays one battle
 * between them for a C interface. Opening loads the image into two cores, lets them pair, calls
 * the games' own setup routines, installs the text hooks and writes both players' data; each step
 * then sets the keys, runs a frame and looks for the end. All of it shares one static session, so
 * one battle exists at a time and calls must not overlap. A failed check travels as an exception
 * to the public function that started the work.
 */
#include "VeskCore/battle/BattlePair.hpp"
#include "VeskCore/battle/BattleCheck.hpp"
#include "VeskCore/battle/BattleLog.hpp"
#include "VeskCore/battle/BattlePresentation.hpp"
#include "VeskCore/battle/BattleProfiles.hpp"
#include "VeskCore/battle/BattleText.hpp"
#include "VeskCore/battle/QuorBattle.h"
#include "VeskCore/internal/Mgba.hpp"

#include <mgba/internal/gba/sio/lockstep.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace veskcore::battle {

namespace {

constexpr std::size_t pictureSize = QUOR_BATTLE_WIDTH * QUOR_BATTLE_HEIGHT;
constexpr std::size_t saveSize = 0x20000;
constexpr int warmUpFrames = 600;
constexpr int pairingRounds = 4000;
// Rounds allowed per frame, with one frame's worth on top: a single frame may take 2 * 10000 =
// 20000 rounds.
constexpr std::uint32_t frameRoundBudget = 10000;
constexpr std::uint32_t callRoundBudget = 30'000'000;
constexpr unsigned audioRate = 48000;
constexpr std::uint32_t thumbState = 0x20;

struct Player {
    mCore* core = nullptr;
    GBASIOLockstepNode node {};
    mCoreCallbacks callbacks {};
    bool asleep = false;
    std::int32_t cyclesPosted = 0;
};

// One battle per process: what the pair holds while a battle is open or being opened.
struct Session {
    bool open = false;
    bool paired = false;
    GBASIOLockstep coordinator {};
    std::array<Player, 2> players {};
    unsigned waitMask = 0; // the players the first player waits for
    std::array<std::vector<std::uint8_t>, 2> baseline {};
    std::array<std::uint64_t, 2> sizes {};
    // The cores' save callbacks hold pointers to these counters, so the session must not move
    // while they live.
    std::array<std::uint32_t, 2> saveEvents {};
    // Latched when a game is seen in its battle-end callback, which is gone again by the time the
    // game counts as finished.
    std::array<bool, 2> ended {};
    std::uint32_t frame = 0;
    std::int32_t result = QUOR_BATTLE_RUNNING;
};

Session session;
BattleProfile kp;
std::array<std::array<std::uint32_t, pictureSize>, 2> video {};

// Link coordination on one thread: a player "asleep" is skipped by the rounds until the coordinator wakes it.
Session& sessionOf(mLockstep* lockstep)
{
    return *static_cast<Session*>(lockstep->context);
}

// Moves a sleeping player's next link event on by the cycles posted to it, then wakes it. The
// credit stays, for useCycles to take off.
void wakeWithPostedCycles(Player& player)
{
    if (player.asleep) {
        player.node.nextEvent = player.node.nextEvent + player.cyclesPosted;
        player.asleep = false;
    }
}

// Strikes the players in mask off the first player's waiting list and wakes it once the list is
// empty. True means this call woke it: with waitMask 2, mask 2 leaves 0 and returns true; a repeat
// returns false.
bool signalPlayers(mLockstep* lockstep, unsigned mask)
{
    Session& pair = sessionOf(lockstep);
    pair.waitMask &= ~mask;
    if (pair.waitMask == 0 && pair.players[0].asleep) {
        pair.players[0].asleep = false;
        return true;
    }
    return false;
}

// Puts the first player to sleep until signalPlayers has cleared the bits gathered here. A wait
// while it already sleeps adds its bits but returns false.
bool waitForPlayers(mLockstep* lockstep, unsigned mask)
{
    Session& pair = sessionOf(lockstep);
    pair.waitMask |= mask;
    if (!pair.players[0].asleep) {
        pair.players[0].asleep = true;
        return true;
    }
    return false;
}

// Cycles are credit to run on. The second player's call adds to its own balance; the first
// player's call adds to the second's and wakes it, but is dropped while their link modes differ.
void addCycles(mLockstep* lockstep, int id, std::int32_t cycles)
{
    Session& pair = sessionOf(lockstep);
    if (id != 0) {
        pair.players[std::size_t(id)].cyclesPosted += cycles;
        return;
    }
    Player& other = pair.players[1];
    if (other.node.mode != pair.players[0].node.mode)
        return;
    other.cyclesPosted += cycles;
    wakeWithPostedCycles(other);
}

// Spends a player's credit and puts it to sleep when none is left. The balance may go negative:
// 100 posted less 120 used gives -20, and a later post of 50 leaves 30.
std::int32_t useCycles(mLockstep* lockstep, int id, std::int32_t cycles)
{
    Player& player = sessionOf(lockstep).players[std::size_t(id)];
    player.cyclesPosted -= cycles;
    if (player.cyclesPosted <= 0)
        player.asleep = true;
    return player.cyclesPosted;
}

std::int32_t unusedCycles(mLockstep* lockstep, int id)
{
    return sessionOf(lockstep).players[std::size_t(id)].cyclesPosted;
}

// Leaving must not strand the other side. When the second player goes, the first stops waiting for
// it; when the first goes, the second is credited with the first's eventDiff and woken.
void unloadPlayer(mLockstep* lockstep, int id)
{
    Session& pair = sessionOf(lockstep);
    if (id != 0) {
        pair.players[std::size_t(id)].cyclesPosted = 0;
        signalPlayers(lockstep, 1u << id);
        return;
    }
    Player& other = pair.players[1];
    other.cyclesPosted += pair.players[0].node.eventDiff;
    wakeWithPostedCycles(other);
}

void countSaveEvent(void* context)
{
    ++*static_cast<std::uint32_t*>(context);
}

void quietBattleLog(mLogger*, int category, mLogLevel level, const char* format, va_list arguments)
{
    if ((level & (mLOG_FATAL | mLOG_ERROR)) == 0)
        return;
    char text[400];
    std::vsnprintf(text, sizeof text, format, arguments);
    battleLogLine("battle native[%s]: %s", mLogCategoryName(category), text);
}

mLogger quietBattleLogger { quietBattleLog, nullptr };

std::uint32_t read32(mCore* core, std::uint32_t address)
{
    return core->busRead32(core, address);
}

void write32(mCore* core, std::uint32_t address, std::uint32_t value)
{
    core->busWrite32(core, address, value);
}

void write16(mCore* core, std::uint32_t address, std::uint16_t value)
{
    core->busWrite16(core, address, value);
}

void writeBytes(mCore* core, std::uint32_t address, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t index = 0; index < count; ++index)
        core->busWrite8(core, address + std::uint32_t(index), bytes[index]);
}

// The signed difference keeps this right when the counter wraps: counter 2 against target
// 0xFFFFFFFE gives 4, so it is reached. Holds while the two are less than 2^31 apart.
bool reached(std::uint32_t counter, std::uint32_t target)
{
    return std::int32_t(counter - target) >= 0;
}

// One round: each awake player runs one slice of its run loop; the coordinator decides who sleeps.
void advance(std::uint32_t rounds)
{
    for (std::uint32_t round = 0; round < rounds; ++round) {
        // With both asleep no core would run, so neither could be woken again.
        battleCheck(!session.players[0].asleep || !session.players[1].asleep, 47,
            "!pair->players[0].asleep || !pair->players[1].asleep");
        for (Player& player : session.players) {
            if (!player.asleep)
                player.core->runLoop(player.core);
        }
    }
}

// Runs until each game has counted the given frames from its own counter; one may pass its target
// while the other catches up. The budget turns a stuck link into a failed check: 600 frames allow
// 601 * 10000 = 6,010,000 rounds.
void framePair(std::uint32_t frames)
{
    std::array<std::uint32_t, 2> targets {};
    for (std::size_t index = 0; index < 2; ++index) {
        mCore* core = session.players[index].core;
        targets[index] = core->frameCounter(core) + frames;
    }
    const std::uint64_t budget = (std::uint64_t { frames } + 1) * frameRoundBudget;
    for (std::uint64_t round = 0; round < budget; ++round) {
        mCore* first = session.players[0].core;
        mCore* second = session.players[1].core;
        if (reached(first->frameCounter(first), targets[0])
            && reached(second->frameCounter(second), targets[1]))
            return;
        advance(1);
    }
    failBattleCheck(
        54, "0", std::to_string(frames) + " frames not reached in " + std::to_string(budget) + " rounds");
}

// Between steps mGBA's program counter stands one instruction past the one that runs next, so one
// width is taken off: 2 bytes in Thumb state, 4 in ARM state.
std::uint32_t nextInstruction(const ARMCore* cpu)
{
    return std::uint32_t(cpu->gprs[ARM_PC]) - ((cpu->cpsr.packed & thumbState) ? 2 : 4);
}

// Runs the game routine at `routine` once in both games, from their main loops, instruction by instruction.
void callPair(std::uint32_t routine)
{
    struct Call {
        bool entered = false;
        bool done = false;
        std::uint32_t returnAddress = 0;
        std::uint32_t stack = 0;
        std::array<std::uint32_t, 4> kept {};
    };
    std::array<Call, 2> calls {};
    // The main loop calls what mainCallback2 holds, so the routine is entered from there; bit 0
    // marks Thumb code.
    for (Player& player : session.players) {
        write32(player.core, kp.mainCallback1, 0);
        write32(player.core, kp.mainCallback2, routine | 1);
    }
    for (std::uint32_t round = 0; round < callRoundBudget; ++round) {
        for (std::size_t index = 0; index < 2; ++index) {
            Player& player = session.players[index];
            if (player.asleep)
                continue;
            Call& call = calls[index];
            auto* cpu = static_cast<ARMCore*>(player.core->cpu);
            const std::uint32_t next = nextInstruction(cpu);
            if (!call.entered && next == routine) {
                call.entered = true;
                call.returnAddress = std::uint32_t(cpu->gprs[ARM_LR]) & ~1u;
                // Four zero words go on the stack and r0 to r3 are zeroed, so up to eight argument
                // words read as 0. The memory underneath is kept to be put back.
                cpu->gprs[ARM_SP] -= 16;
                call.stack = std::uint32_t(cpu->gprs[ARM_SP]);
                for (int reg = 0; reg < 4; ++reg)
                    cpu->gprs[reg] = 0;
                for (std::size_t word = 0; word < 4; ++word) {
                    call.kept[word] = read32(player.core, call.stack + 4 * std::uint32_t(word));
                    write32(player.core, call.stack + 4 * std::uint32_t(word), 0);
                }
            } else if (call.entered && !call.done && next == call.returnAddress) {
                // Back in the main loop: the borrowed 16 bytes and the stack pointer are restored
                // before the game goes on, and the callback is cleared so the routine is not
                // called again.
                for (std::size_t word = 0; word < 4; ++word)
                    write32(player.core, call.stack + 4 * std::uint32_t(word), call.kept[word]);
                cpu->gprs[ARM_SP] = std::int32_t(call.stack + 16);
                write32(player.core, kp.mainCallback2, 0);
                call.done = true;
            }
            // A finished player is still stepped until the other is done, so its side of the link
            // goes on answering.
            if (calls[0].done && calls[1].done)
                return;
            player.core->step(player.core);
        }
    }
    for (std::size_t index = 0; index < 2; ++index) {
        mCore* core = session.players[index].core;
        auto* cpu = static_cast<ARMCore*>(core->cpu);
        const bool thumb = (cpu->cpsr.packed & thumbState) != 0;
        battleLogLine("call player=%u pc=%08x lr=%08x sp=%08x return=%08x cb=%08x", unsigned(index),
            std::uint32_t(cpu->gprs[ARM_PC]) - (thumb ? 4 : 8), std::uint32_t(cpu->gprs[ARM_LR]),
            std::uint32_t(cpu->gprs[ARM_SP]), calls[index].returnAddress, read32(core, kp.mainCallback2));
    }
    battleLogLine("native call timeout %08x entered=%d/%d done=%d/%d", routine, int(calls[0].entered),
        int(calls[1].entered), int(calls[0].done), int(calls[1].done));
    failBattleCheck(86, "0", "the routine at " + hexAddress(routine) + " did not return");
}

// The games' clock: a fixed moment, so both devices' games see the same time.
std::int64_t battleEpochMilliseconds()
{
    std::tm moment {};
    moment.tm_year = 2024 - 1900;
    moment.tm_mon = 0;
    moment.tm_mday = 1;
    moment.tm_hour = 12;
    moment.tm_isdst = -1;
    return std::int64_t(std::mktime(&moment)) * 1000;
}

void createPair(const std::vector<std::uint8_t>& image)
{
    GBASIOLockstepInit(&session.coordinator);
    mLockstep& lockstep = session.coordinator.d;
    lockstep.context = &session;
    lockstep.signal = signalPlayers;
    lockstep.wait = waitForPlayers;
    lockstep.addCycles = addCycles;
    lockstep.useCycles = useCycles;
    lockstep.unusedCycles = unusedCycles;
    lockstep.unload = unloadPlayer;
    for (std::size_t index = 0; index < 2; ++index) {
        Player& player = session.players[index];
        mCore* core = GBACoreCreate();
        battleCheck(core && core->init(core), 73, "p->core && p->core->init(p->core)");
        // Stored once init has succeeded, so release can find the core if a later step fails.
        player.core = core;
        mCoreInitConfig(core, nullptr);
        mCoreConfigSetDefaultIntValue(&core->config, "useBios", 0);
        mCoreConfigSetDefaultIntValue(&core->config, "skipBios", 1);
        mCoreLoadForeignConfig(core, &core->config);
        core->rtc.override = RTC_FAKE_EPOCH;
        core->rtc.value = battleEpochMilliseconds();
        VFile* rom = VFileMemChunk(image.data(), image.size());
        battleCheck(rom != nullptr, 88, "vf");
        battleCheck(core->loadROM(core, rom), 89, "p->core->loadROM(p->core, vf)");
        VFile* save = VFileMemChunk(nullptr, saveSize);
        battleCheck(save != nullptr, 91, "save");
        battleCheck(core->loadSave(core, save), 92, "p->core->loadSave(p->core, save)");
        core->setVideoBuffer(core, reinterpret_cast<color_t*>(video[index].data()), QUOR_BATTLE_WIDTH);
        core->reset(core);
        for (int channel = 0; channel < 2; ++channel)
            blip_set_rates(core->getAudioChannel(core, channel), core->frequency(core), audioRate);
        player.asleep = false;
        GBASIOLockstepNodeCreate(&player.node);
        // Nodes get their ids in the order they attach, which makes the first core player 0; the
        // check after pairing holds the loop to it.
        GBASIOLockstepAttachNode(&session.coordinator, &player.node);
        auto* gba = static_cast<GBA*>(core->board);
        GBASIOSetDriver(&gba->sio, &player.node.d, SIO_MULTI);
        GBASIOSetDriver(&gba->sio, &player.node.d, SIO_NORMAL_32);
    }
    advance(pairingRounds);
    battleCheck(session.coordinator.d.attached == 2, 100,
        "GBASIOLockstepCoordinatorAttached(&pair->coordinator) == 2");
    battleCheck(session.players[0].node.id == 0 && session.players[1].node.id == 1, 101,
        "pair->players[0].assigned == 0 && pair->players[1].assigned == 1");
}

// Removing a driver and detaching a node still use the coordinator, so the cores are destroyed
// after both nodes are off, and the coordinator goes last. A core that was never stored is
// skipped.
void finishPair()
{
    for (Player& player : session.players) {
        if (!player.core)
            continue;
        auto* gba = static_cast<GBA*>(player.core->board);
        GBASIOSetDriver(&gba->sio, nullptr, SIO_MULTI);
        GBASIOSetDriver(&gba->sio, nullptr, SIO_NORMAL_32);
        GBASIOLockstepDetachNode(&session.coordinator, &player.node);
    }
    battleCheck(session.coordinator.d.attached == 0, 147,
        "GBASIOLockstepCoordinatorAttached(&pair->coordinator) == 0");
    for (Player& player : session.players) {
        if (!player.core)
            continue;
        mCoreConfigDeinit(&player.core->config);
        player.core->deinit(player.core);
        player.core = nullptr;
    }
    mLockstepDeinit(&session.coordinator.d);
}

void release()
{
    try {
        // Cores made before a failed pairing go too.
        if (session.paired || session.players[0].core || session.players[1].core)
            finishPair();
    } catch (const BattleCheckFailure&) {
        // Clearing goes on whatever the check found.
    }
    session = Session {};
}

// The player's identity, party and link role written into its game, and the save it must keep.
void preparePlayer(std::size_t index, const std::uint8_t* packet)
{
    mCore* core = session.players[index].core;
    const std::uint32_t saveBlock2 = read32(core, kp.saveBlock2Pointer);
    // Packet fields lie in pairs, player 0 first: four bytes each from 10, eight each from 18, 600
    // each from 38, with the shared seed at 34. For player 1 that gives 14, 26 and 638, ending at
    // byte 1237.
    writeBytes(core, saveBlock2, packet + 18 + 8 * index, 8);
    writeBytes(core, saveBlock2 + 10, packet + 10 + 4 * index, 4);
    writeBytes(core, kp.party, packet + 38 + 600 * index, 600);
    core->busWrite8(core, kp.partyCount, packet[8 + index]);
    if (kp.savedLinkCount != 0) {
        core->busWrite8(core, kp.savedLinkCount, 2);
        writeBytes(core, kp.savedLinkPlayers + 4, packet + 10, 4);
        writeBytes(core, kp.savedLinkPlayers + 32, packet + 14, 4);
    }
    void* clone = nullptr;
    // The baseline is taken before the change callback is registered, so saves made during setup
    // do not count against the battle. The clone belongs to the caller and is freed whatever its
    // size.
    const std::size_t size = core->savedataClone(core, &clone);
    if (clone && size == saveSize) {
        const auto* bytes = static_cast<const std::uint8_t*>(clone);
        session.baseline[index].assign(bytes, bytes + size);
    }
    std::free(clone);
    session.sizes[index] = size;
    battleCheck(session.sizes[index] == saveSize && !session.baseline[index].empty(), 139,
        "session.sizes[i] == 0x20000 && session.baseline[i]");
    Player& player = session.players[index];
    player.callbacks = {};
    player.callbacks.savedataUpdated = countSaveEvent;
    player.callbacks.context = &session.saveEvents[index];
    core->addCoreCallbacks(core, &player.callbacks);
    write16(core, kp.playerNumber, std::uint16_t(index));
    write16(core, kp.linkType, 0x2211);
    write32(core, kp.battleTypeFlags, 0x0000000A);
    write16(core, kp.opponentID, 0x0800);
    write32(core, kp.mainCallback1 + 8, 0);
    write32(core, kp.mainCallback2, kp.battleStart | 1);
    std::uint32_t seed = 0;
    // Byte 34 is not aligned for a 32-bit read, hence memcpy. Both games get the same seed.
    std::memcpy(&seed, packet + 34, 4);
    write32(core, kp.rngState, seed);
}

void openBattle(const char* path, const std::uint8_t* packet)
{
    // The order matters: the games must have booted before their routines can be called, and
    // player data goes in after the last setup call so that setup cannot overwrite it.
    BattleImage image = loadBattleImage(path);
    kp = image.profile;
    createPair(image.bytes);
    image.bytes = {};
    session.paired = true;
    framePair(warmUpFrames);
    callPair(kp.setupCalls[0]);
    callPair(kp.setupCalls[1]);
    // An offset of 0 skips this. Otherwise one character and the 0xFF that ends game text are
    // stored, before the third setup call runs.
    if (kp.saveNameOffset != 0) {
        for (Player& player : session.players) {
            const std::uint32_t name = read32(player.core, kp.saveBlock1Pointer) + kp.saveNameOffset;
            player.core->busWrite8(player.core, name, 0xC1);
            player.core->busWrite8(player.core, name + 1, 0xFF);
        }
    }
    callPair(kp.setupCalls[2]);
    // The battle text shows both display names; a name it cannot show refuses the battle here.
    installPresentation(
        { session.players[0].core, session.players[1].core }, kp, packet + displayNamesOffset);
    for (std::size_t index = 0; index < 2; ++index)
        preparePlayer(index, packet);
}

// Bytes 8 and 9 are the party counts, which preparePlayer later writes into the games as they
// stand.
bool packetAccepted(const std::uint8_t* packet)
{
    return std::memcmp(packet, "REZUVED2", 8) == 0 && packet[8] >= 1 && packet[8] <= 6 && packet[9] >= 1
        && packet[9] <= 6;
}

// True when neither game touched its save since preparePlayer. Events are tested besides contents,
// so writing back the same bytes still counts as a change. The size test comes first and keeps
// memcmp within the baseline.
bool savesUnchanged()
{
    for (std::size_t index = 0; index < 2; ++index) {
        mCore* core = session.players[index].core;
        void* clone = nullptr;
        const std::size_t size = core->savedataClone(core, &clone);
        const bool same = clone && size == session.sizes[index]
            && std::memcmp(clone, session.baseline[index].data(), size) == 0
            && session.saveEvents[index] == 0;
        std::free(clone);
        if (!same)
            return false;
    }
    return true;
}

// The games must agree on a winner, one reporting 1 and the other 2. Any other pair, such as 1 and
// 1, is a draw.
std::int32_t outcomeOf(std::uint8_t first, std::uint8_t second)
{
    if (first == 1 && second == 2)
        return QUOR_BATTLE_PLAYER0_WON;
    if (first == 2 && second == 1)
        return QUOR_BATTLE_PLAYER1_WON;
    return QUOR_BATTLE_DRAW;
}

std::int32_t stepBattle(std::uint16_t player0Keys, std::uint16_t player1Keys)
{
    const std::uint32_t battleEndCallback = kp.battleEnd | 1;
    session.players[0].core->setKeys(session.players[0].core, player0Keys);
    session.players[1].core->setKeys(session.players[1].core, player1Keys);
    framePair(1);
    session.frame += 1;
    bool finished = true;
    for (std::size_t index = 0; index < 2; ++index) {
        mCore* core = session.players[index].core;
        // A game is finished once it has been seen in its battle-end callback and the callback is
        // now 0. Battle-end in frame 900 and 0 in frame 901 finishes it; a 0 with no battle-end
        // before it does not.
        const std::uint32_t callback = read32(core, kp.mainCallback2);
        if (callback == battleEndCallback)
            session.ended[index] = true;
        finished = finished && session.ended[index] && callback == 0;
    }
    if (!finished) {
        if (session.frame >= QUOR_BATTLE_FRAME_LIMIT)
            session.result = QUOR_BATTLE_ABORTED;
        return session.result;
    }
    // These two frames are not counted in session.frame; save writes made in them still fail the
    // check below.
    framePair(2);
    battleCheck(savesUnchanged(), 177, "unchanged");
    mCore* first = session.players[0].core;
    mCore* second = session.players[1].core;
    session.result
        = outcomeOf(first->busRead8(first, kp.battleOutcome), second->busRead8(second, kp.battleOutcome));
    return session.result;
}

} // namespace

bool battleIsOpen()
{
    return session.open;
}

std::int32_t battleResult()
{
    return session.result;
}

void releaseBattle()
{
    if (session.open || session.paired)
        release();
}

} // namespace veskcore::battle

using namespace veskcore::battle;

extern "C" {

// Returns 0 with the battle open, else -1. The packet's length is not passed, so it must reach
// byte 1237 and cover both display names at displayNamesOffset.
int32_t quor_battle_open(const char* path, const uint8_t* packet)
{
    if (!mLogGetContext())
        mLogSetDefaultLogger(&quietBattleLogger);
    // Cleared before the arguments are tested, so a refusal without a failed check leaves 0 for
    // quor_battle_refusal to tell apart.
    clearFailedBattleCheck();
    if (!packet || !path || session.open || session.paired || !packetAccepted(packet))
        return -1;
    session = Session {};
    try {
        openBattle(path, packet);
    } catch (const BattleCheckFailure&) {
        release();
        return -1;
    }
    // Set last, so stepping, pictures and sound are refused until the whole opening has succeeded.
    session.open = true;
    return 0;
}

// The returned text lives in one static string and holds until the next call rebuilds it.
const char* quor_battle_refusal(void)
{
    static std::string refusal;
    const int line = lastFailedBattleCheck();
    if (line == 0)
        refusal = "the battle packet was refused, or a battle was open already";
    else if (const char* words = lastFailedBattleCheckWords())
        refusal = words;
    else
        refusal = "the battle pair's check at line " + std::to_string(line) + " failed";
    return refusal.c_str();
}

int32_t quor_battle_step(uint16_t player0_keys, uint16_t player1_keys)
{
    if (!session.open)
        return QUOR_BATTLE_FAILED;
    // A result other than running is final: further steps return it and run no frame.
    if (session.result != QUOR_BATTLE_RUNNING)
        return session.result;
    try {
        return stepBattle(player0_keys, player1_keys);
    } catch (const BattleCheckFailure&) {
        session.result = QUOR_BATTLE_FAILED;
        return QUOR_BATTLE_FAILED;
    }
}

// The pointer leads to the live picture that later steps draw over; copy it to keep a frame.
const uint32_t* quor_battle_video(int player)
{
    if (!session.open || player < 0 || player > 1)
        return nullptr;
    return video[std::size_t(player)].data();
}

// Left and right samples are interleaved, so samples needs room for 2 * frames values; the return
// value counts pairs.
uint32_t quor_battle_audio(int player, int16_t* samples, uint32_t frames)
{
    if (!samples || frames == 0 || player < 0 || player > 1 || !session.open)
        return 0;
    mCore* core = session.players[std::size_t(player)].core;
    blip_t* left = core->getAudioChannel(core, 0);
    blip_t* right = core->getAudioChannel(core, 1);
    const int available = std::min(blip_samples_avail(left), blip_samples_avail(right));
    // The cap keeps the request within int. Taking the smaller channel keeps both in step: 1000
    // asked with 800 left and 790 right reads 790 pairs and leaves 10 on the left.
    const int count = std::min<int>(int(std::min<uint32_t>(frames, 1u << 20)), available);
    if (count <= 0)
        return 0;
    blip_read_samples(left, samples, count, 1);
    blip_read_samples(right, samples + 1, count, 1);
    return uint32_t(count);
}

uint32_t quor_battle_audio_rate(void)
{
    return session.open ? audioRate : 0;
}

// A 64-bit FNV-1a hash of both games' external and internal work RAM, mGBA's memory blocks 2 and
// 3, with player 0 first. 0 means no battle is open or a block was not available.
uint64_t quor_battle_hash(void)
{
    if (!session.open)
        return 0;
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (Player& player : session.players) {
        for (std::size_t block : { std::size_t { 2 }, std::size_t { 3 } }) {
            std::size_t size = 0;
            const auto* bytes
                = static_cast<const std::uint8_t*>(player.core->getMemoryBlock(player.core, block, &size));
            if (!bytes || size == 0)
                return 0;
            for (std::size_t index = 0; index < size; ++index) {
                hash ^= bytes[index];
                hash *= 0x100000001b3ULL;
            }
        }
    }
    return hash;
}

// Not tied to an open battle: the count stays readable after the end and is 0 again after release.
uint32_t quor_battle_frame(void)
{
    return session.frame;
}

} // extern "C"
