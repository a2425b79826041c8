/*
 * Turns successive memory captures into observations and counts how many frames in a row the game
 * has been idle. Live frames and readings under a reservation share one path, which either
 * replaces the whole remembered state or clears it, so no part of an older frame survives beside a
 * newer one. The sequence mark against repeated frames is kept apart and outlives a reset. A live
 * frame extends the count, while a reserved reading has to match the latest observation and takes
 * over its count.
 */
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include <algorithm>
#include <limits>

namespace prylfeatures {

namespace {

// The frame counter moves on while the game runs, so its guard would make two otherwise equal
// readings differ.
std::vector<prylcore::RAMExpectation> withoutFrameCounter(
    const std::vector<prylcore::RAMExpectation>& guards, std::uint32_t frameCounter)
{
    std::vector<prylcore::RAMExpectation> kept;
    std::ranges::copy_if(guards, std::back_inserter(kept),
        [&](const prylcore::RAMExpectation& guard) { return guard.address() != frameCounter; });
    return kept;
}

} // namespace

std::optional<GameTradeObservation> GameTradeSession::observe(
    const std::optional<prylcore::NativeMemoryCapture>& capture,
    const std::optional<pryltrade::TradeDeliveryIdentity>& identity, bool isRunning)
{
    return observeFrame(capture, identity, isRunning, false);
}

std::optional<GameTradeObservation> GameTradeSession::revalidateReserved(
    const prylcore::MemorySnapshot& memory, std::uint64_t generation, std::string_view romSHA1,
    const pryltrade::TradeDeliveryIdentity& identity)
{
    // Needs a latest observation that is already ready for delivery. A mismatch also clears the
    // session, after which the stable frames must be gathered anew.
    if (!m_latest || !m_latest->readyForDelivery() || m_latest->identity != identity
        || generation != identity.nativeGeneration() || romSHA1 != m_romSHA1)
        return refuse();
    // The new memory is given the sequence and frame number of the latest observation, so the
    // reading keeps that observation's place in the run of frames.
    const prylcore::NativeMemoryCapture capture { generation, m_latest->capture.sequence,
        m_latest->capture.emulatorFrame, memory, false };
    return observeFrame(capture, identity, true, true);
}

void GameTradeSession::reset()
{
    m_latest.reset();
    m_lastBlock1.reset();
    m_lastBlock2.reset();
    m_lastMap.reset();
    m_lastMemory.reset();
}

std::optional<GameTradeObservation> GameTradeSession::refuse()
{
    reset();
    return std::nullopt;
}

std::optional<GameTradeObservation> GameTradeSession::observeFrame(
    const std::optional<prylcore::NativeMemoryCapture>& capture,
    const std::optional<pryltrade::TradeDeliveryIdentity>& identity, bool isRunning, bool reserved)
{
    // Sequence 0 is refused; it is also the value the mark starts from.
    if (!capture || !identity || identity->romSHA1() != m_romSHA1
        || identity->nativeGeneration() != capture->generation || capture->sequence == 0)
        return refuse();
    if (!reserved) {
        // A frame that is not newer than the newest accepted one of this cartridge is stale or repeated.
        if (m_highWaterIdentity == identity && m_highWaterSequence >= capture->sequence)
            return refuse();
        // The mark moves before the running and idle checks, so a frame refused by those cannot be
        // offered a second time. Reserved readings skip this block because they reuse a sequence
        // already marked.
        m_highWaterIdentity = identity;
        m_highWaterSequence = capture->sequence;
    }
    if (!isRunning)
        return refuse();
    std::optional<IdleMemory> idle;
    try {
        idle.emplace(readIdleMemory(capture->memory, *identity, m_profile));
    } catch (const std::exception&) {
        // A busy game and an unreadable snapshot end the same way: the run of stable frames is
        // broken.
        return refuse();
    }
    int stableFrames = 0;
    if (reserved) {
        if (!reservedReadingMatches(*identity, *idle))
            return refuse();
        // The match above has already established that a latest observation exists.
        stableFrames = m_latest->stableFrameCount;
    } else {
        stableFrames = stableCount(*capture, *identity, *idle);
    }
    // The guards are moved out of the reading here; the lines below use its other fields.
    GameTradeObservation observation { .identity = *identity,
        .capture = { capture->generation, capture->sequence, capture->emulatorFrame },
        .gameFrame = idle->gameFrame,
        .party = idle->party,
        .ownerRAMRevalidated = reserved,
        .ramExpectations = std::move(idle->guards),
        .stableFrameCount = stableFrames,
        .receivingObedienceCap = obedienceCap(idle->badges),
        .speciesCount = speciesLimit() };
    m_latest = observation;
    m_lastBlock1 = idle->block1;
    m_lastBlock2 = idle->block2;
    m_lastMap = idle->map;
    m_lastMemory = capture->memory;
    return observation;
}

// Counts the present frame too, so a first frame or one after a gap gives 1. Both frame numbers
// may wrap, 0xFFFFFFFF being followed by 0, but the sequence may not. The save blocks and the map
// must also be unchanged.
int GameTradeSession::stableCount(const prylcore::NativeMemoryCapture& capture,
    const pryltrade::TradeDeliveryIdentity& identity, const IdleMemory& idle) const
{
    if (!m_latest)
        return 1;
    const auto& last = m_latest->capture;
    const bool consecutive = m_latest->identity == identity
        && last.sequence != std::numeric_limits<std::uint64_t>::max() && last.sequence + 1 == capture.sequence
        && static_cast<std::uint32_t>(last.emulatorFrame + 1) == capture.emulatorFrame
        && static_cast<std::uint32_t>(m_latest->gameFrame + 1) == idle.gameFrame
        && m_lastBlock1 == idle.block1 && m_lastBlock2 == idle.block2 && m_lastMap == idle.map;
    // The count stops at the required number, however long the game stays idle.
    return consecutive ? std::min(m_latest->stableFrameCount + 1, requiredStableFrames) : 1;
}

bool GameTradeSession::reservedReadingMatches(
    const pryltrade::TradeDeliveryIdentity& identity, const IdleMemory& idle) const
{
    const auto frameCounter = m_profile.main.vblankCounter2();
    // The party is compared by itself because the guards do not cover it. The guard lists are
    // compared element by element, which works because one profile is read in a fixed order.
    return m_latest && m_latest->readyForDelivery() && m_latest->identity == identity
        && m_latest->party == idle.party && m_lastBlock1 == idle.block1 && m_lastBlock2 == idle.block2
        && m_lastMap == idle.map
        && withoutFrameCounter(m_latest->ramExpectations, frameCounter)
        == withoutFrameCounter(idle.guards, frameCounter);
}

} // namespace prylfeatures
