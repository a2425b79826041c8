/*
 * Watches emulator frames for a finished game save and returns it once memory and save bytes
 * agree. Each candidate goes either to the direct save path or to the path that follows the game's
 * own dialog. Both open an epoch with the save counter before the write, keep it while the write
 * runs and end in the same completion proof. An epoch is dropped on a timeout, a failed phase, an
 * unexpected step or a new session. Frames must arrive in increasing sequence, since older or
 * repeated ones are ignored.
 */
#include "PrylRuntime/saves/FireRedSaveTracker.hpp"

#include "PrylRuntime/saves/AddedGameProfiles.hpp"
#include "PrylRuntime/saves/InclementEmeraldSaveSymbols.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

#include <algorithm>
#include <vector>

namespace prylruntime {
namespace {

constexpr std::size_t taskCount = 16;
constexpr std::uint32_t taskSize = 40;
constexpr std::uint32_t liveTrainerIDOffset = 10;
constexpr std::uint32_t block2PointerSpan = 124;

// Scans the task table for a live entry that belongs to saving. Each 40-byte entry holds its
// function address at offset 0 and an active flag at offset 4, so entry 2 starts 80 bytes into the
// table.
bool hasActiveSaveDialog(std::string_view romSHA1, const FireRedSaveTracker::Read8& read8,
    const FireRedSaveTracker::Read32& read32)
{
    if (!GameSaveProfile::matching(romSHA1))
        return false;
    const SaveCompletionSymbols& symbols = SaveCompletionSymbols::forROM(romSHA1);
    for (std::uint32_t i = 0; i < taskCount; ++i) {
        const std::uint32_t entry = symbols.tasks + taskSize * i;
        if (read8(entry + 4) == 0)
            continue;
        const std::uint32_t function = read32(entry);
        if (function == symbols.scriptTask)
            return true;
        // The input task alone does not prove that a save is going on, so the menu callback must
        // also point at the running save.
        if (function == symbols.inputTask && read32(symbols.menuCallback) == symbols.running)
            return true;
    }
    return false;
}

// Turns a rejected image into an empty result, because bytes read in the middle of a write are
// expected to fail validation. Other exceptions still pass through.
std::optional<ValidatedSaveImage> validated(
    const GameSaveProfile& profile, const std::vector<std::uint8_t>& bytes)
{
    try {
        return profile.validate(bytes);
    } catch (const SaveError&) {
        return std::nullopt;
    }
}

} // namespace

const SaveCompletionSymbols& SaveCompletionSymbols::forROM(std::string_view romSHA1)
{
    static const SaveCompletionSymbols fireRedFamily { 0x03005090, 0x0806F6D5, 0x0806F1F1, 0x020370F0,
        0x0806F5C9, 0x03000FA4, 0x03005390, 0x0806F925, 0x0806F941, 0x03005420, 0x0300538C, 0x0300500C,
        0x02024588,
        { 0x0806F7A9, 0x0806F7DD, 0x0806F7F9, 0x0806F86D, 0x0806F8A5, 0x0806F8C1, 0x0806F8DD, 0x0806F925 },
        { 0x0806F97D, 0x0806F9B9, 0x0806F9E1 } };
    static const SaveCompletionSymbols emerald { 0x03005E00, 0x0809FFD1, 0x0809FA35, 0x03005DF4, 0x0809FE45,
        0x0203761C, 0x03006200, 0x080A0235, 0x080A024D, 0x03006294, 0x030061FC, 0x03005D90, 0x02024A54,
        { 0x080A00A1, 0x080A00ED, 0x080A0109, 0x080A017D, 0x080A01B5, 0x080A01D1, 0x080A01ED, 0x080A0235 },
        { 0x080A02B1, 0x080A02D9 } };
    namespace ie = InclementEmeraldSaveSymbols;
    static const SaveCompletionSymbols inclementEmerald { ie::tasks, ie::scriptTask, ie::inputTask,
        ie::menuCallback, ie::running, ie::step, ie::counter, ie::savingMessage, ie::doSave,
        ie::attemptStatus, ie::damage, ie::block2Pointer, ie::block2Base,
        { ie::prompts.begin(), ie::prompts.end() }, { ie::successes.begin(), ie::successes.end() } };
    if (romSHA1 == GameSaveProfile::inclementEmerald().romSHA1())
        return inclementEmerald;
    if (romSHA1 == GameSaveProfile::emerald().romSHA1())
        return emerald;
    if (const AddedGameProfile* added = findAddedGameProfile(romSHA1))
        return added->completion;
    // Any identity not matched above gets this table, including unknown ones. Callers here
    // therefore check GameSaveProfile::matching() first.
    return fireRedFamily;
}

// One candidate with what every step reads of it.
struct FireRedSaveTracker::Frame {
    // These are references, so a Frame is valid only during the observe() call that made it.
    const RawSaveCandidate& candidate;
    const GameSaveProfile& profile;
    const SaveCompletionSymbols& symbols;

    std::uint64_t sequence() const { return candidate.frameSequence; }
    std::uint32_t read32(std::uint32_t address) const { return candidate.memory.read32(address); }
    bool dialogActive() const
    {
        return hasActiveSaveDialog(
            candidate.romSHA1, [this](std::uint32_t a) { return candidate.memory.read8(a); },
            [this](std::uint32_t a) { return candidate.memory.read32(a); });
    }
};

std::optional<DirectSaveEvidence::Phase> DirectSaveEvidence::phaseFromRawValue(std::uint8_t rawValue)
{
    // The range check makes the cast valid and relies on failed having the highest value in Phase.
    if (rawValue > static_cast<std::uint8_t>(Phase::failed))
        return std::nullopt;
    return static_cast<Phase>(rawValue);
}

bool DirectSaveEvidence::needsObservation() const
{
    // A finished save stays of interest for 120 frames, which leaves time for the flash to go idle
    // and the proof to succeed.
    return request != 0
        && (phase == Phase::armed || phase == Phase::running
            || (phase == Phase::done && framesSinceFinish <= 120));
}

bool DirectSaveEvidence::writingInBackground() const
{
    return request != 0 && background && phase == Phase::running;
}

bool DirectSaveEvidence::ended() const
{
    return request != 0 && (phase == Phase::refused || phase == Phase::failed);
}

std::uint64_t FireRedSaveTracker::maximumCompletionFramesFor(std::string_view romSHA1)
{
    // This ROM has its own, fixed limit for the time between the start of writing and the proof.
    return romSHA1 == GameSaveProfile::radicalRed().romSHA1() ? 1'500 : maximumCompletionFrames;
}

void FireRedSaveTracker::reset()
{
    *this = FireRedSaveTracker();
}

bool FireRedSaveTracker::needsObservation(std::string_view romSHA1,
    const std::optional<DirectSaveEvidence>& directSave, const Read8& read8, const Read32& read32)
{
    if (directSave && directSave->needsObservation())
        return true;
    return hasActiveSaveDialog(romSHA1, read8, read32);
}

std::optional<CompletedGameSave> FireRedSaveTracker::observe(const RawSaveCandidate& candidate)
{
    const GameSaveProfile* profile = GameSaveProfile::matching(candidate.romSHA1);
    if (!profile) {
        // State is cleared before the throw, so a later valid candidate does not continue an epoch
        // from before it.
        reset();
        throw SaveError(SaveError::Case::wrongGame);
    }
    // Sequence numbers and counters mean nothing across sessions or ROMs. Clearing the last
    // sequence lets a new session start again from a low frame number.
    if (m_sessionGeneration != candidate.sessionGeneration || m_sessionROM != candidate.romSHA1) {
        m_lastSequence.reset();
        m_epoch.reset();
        m_sessionGeneration = candidate.sessionGeneration;
        m_sessionROM = candidate.romSHA1;
    }
    if (m_lastSequence && candidate.frameSequence <= *m_lastSequence)
        return std::nullopt;
    m_lastSequence = candidate.frameSequence;

    const Frame frame { candidate, *profile, SaveCompletionSymbols::forROM(candidate.romSHA1) };
    const auto& direct = candidate.directSave;
    // A request that no longer needs observation still goes this way while its epoch is open. That
    // is how a refused or failed phase reaches observeDirect() and closes the epoch.
    const bool directBranch = direct && direct->request != 0
        && direct->phase != DirectSaveEvidence::Phase::idle
        && (direct->needsObservation() || (m_epoch && m_epoch->directRequest == direct->request));
    if (!directBranch)
        return observeInGame(frame);
    // While the request is only armed, a dialog does not take over.
    if (direct->background && direct->phase != DirectSaveEvidence::Phase::armed && frame.dialogActive()) {
        // The game opened its own save dialog over the background save: follow the dialog instead.
        if (m_epoch && m_epoch->directRequest)
            m_epoch.reset();
        return observeInGame(frame);
    }
    return observeDirect(frame, *direct);
}

std::optional<CompletedGameSave> FireRedSaveTracker::observeDirect(
    const Frame& frame, const DirectSaveEvidence& evidence)
{
    using Phase = DirectSaveEvidence::Phase;
    const std::uint64_t sequence = frame.sequence();
    const std::uint32_t counterNow = frame.read32(frame.symbols.counter);
    // The epoch must come from this same request and have started at the same counter; otherwise
    // it proves nothing about this write.
    const bool matching = m_epoch && m_epoch->directRequest == evidence.request
        && m_epoch->baselineCounter == evidence.baselineCounter;
    switch (evidence.phase) {
    case Phase::armed:
        // The baseline is taken once per request, and later armed frames keep it. If no epoch can
        // be opened, one left from an earlier request is dropped.
        if (!(m_epoch && m_epoch->directRequest == evidence.request)
            && !openEpoch(frame, counterNow, evidence.request))
            m_epoch.reset();
        return std::nullopt;
    case Phase::running:
        // An epoch cannot be opened here, since the write may already have changed the counter and
        // the bytes.
        if (!matching) {
            m_epoch.reset();
            return std::nullopt;
        }
        if (!m_epoch->writingSince)
            m_epoch->writingSince = sequence;
        if (!evidence.background) {
            if (frame.candidate.flashBusy || counterNow == m_epoch->baselineCounter + 1)
                m_epoch->hasStartedFlashWrite = true;
            expireIfNeeded(sequence);
        } else {
            m_epoch->hasStartedFlashWrite = true;
            // Background saves are measured against their own limit instead of the one for the
            // ROM.
            if (sequence - *m_epoch->writingSince > maximumBackgroundCompletionFrames)
                m_epoch.reset();
        }
        return std::nullopt;
    case Phase::done: {
        if (!matching) {
            m_epoch.reset();
            return std::nullopt;
        }
        m_epoch->hasStartedFlashWrite = true;
        // If no running frame was seen, time counts from the frame that opened the epoch, which
        // openEpoch() stores as the last prompt.
        const std::uint64_t start = m_epoch->writingSince.value_or(m_epoch->lastPromptSequence);
        const std::uint64_t limit = evidence.background ? maximumBackgroundCompletionFrames
                                                        : maximumCompletionFramesFor(frame.candidate.romSHA1);
        // Completion must be seen on a later frame than the baseline, and a save that took too
        // long is given up.
        if (m_epoch->firstSequence >= sequence || sequence - start > limit) {
            m_epoch.reset();
            return std::nullopt;
        }
        // A busy flash or a counter that does not agree yet keeps the epoch open, so the next
        // frame can try again.
        if (!frame.candidate.flashBusy && evidence.attemptStatus == 1 && evidence.counter == counterNow)
            return proveCompletion(frame, counterNow);
        return std::nullopt;
    }
    case Phase::idle:
    case Phase::refused:
    case Phase::failed:
        m_epoch.reset();
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<CompletedGameSave> FireRedSaveTracker::observeInGame(const Frame& frame)
{
    // Without the dialog there is nothing to follow, so a save cancelled by the player leaves no
    // epoch behind.
    if (!frame.dialogActive()) {
        m_epoch.reset();
        return std::nullopt;
    }
    const SaveCompletionSymbols& symbols = frame.symbols;
    const std::uint64_t sequence = frame.sequence();
    const std::uint32_t stepNow = frame.read32(symbols.step);
    const std::uint32_t counterNow = frame.read32(symbols.counter);
    auto noteFlashWrite = [&] {
        if (frame.candidate.flashBusy || counterNow == m_epoch->baselineCounter + 1)
            m_epoch->hasStartedFlashWrite = true;
    };
    // The first prompt takes the baseline, before the write begins. Time spent waiting at prompts
    // does not count towards the limit, because the clock starts at the saving message or at the
    // save step.
    if (symbols.isPrompt(stepNow)) {
        if (!m_epoch && !openEpoch(frame, counterNow, std::nullopt))
            return std::nullopt;
        m_epoch->lastPromptSequence = sequence;
        if (stepNow == symbols.savingMessage && !m_epoch->writingSince)
            m_epoch->writingSince = sequence;
        expireIfNeeded(sequence);
        return std::nullopt;
    }
    // Reaching this step without an epoch means that the earlier prompts were not followed. No
    // baseline is taken now, so this save will not be reported.
    if (stepNow == symbols.doSave) {
        if (m_epoch) {
            noteFlashWrite();
            if (!m_epoch->writingSince)
                m_epoch->writingSince = sequence;
        }
        expireIfNeeded(sequence);
        return std::nullopt;
    }
    if (symbols.isSuccess(stepNow)) {
        if (!m_epoch)
            return std::nullopt;
        noteFlashWrite();
        const std::uint64_t start = m_epoch->writingSince.value_or(m_epoch->lastPromptSequence);
        if (m_epoch->firstSequence >= sequence
            || sequence - start > maximumCompletionFramesFor(frame.candidate.romSHA1)) {
            m_epoch.reset();
            return std::nullopt;
        }
        // The success message can be up while the flash is still busy. The epoch is kept and
        // checked again on the next frame.
        if (frame.candidate.flashBusy)
            return std::nullopt;
        return proveCompletion(frame, counterNow);
    }
    // Any step outside the known save sequence ends the attempt.
    m_epoch.reset();
    return std::nullopt;
}

// Records the state before the write. If the current bytes are valid, their generation must equal
// the live counter, or the two do not describe the same save. Invalid bytes are allowed and leave
// the epoch without a previous image, so a first save can still be followed.
bool FireRedSaveTracker::openEpoch(
    const Frame& frame, std::uint32_t counterNow, std::optional<std::uint64_t> directRequest)
{
    std::optional<ValidatedSaveImage> previous = validated(frame.profile, frame.candidate.bytes);
    if (previous && previous->generation != counterNow)
        return false;
    m_epoch = Epoch { counterNow, std::move(previous), frame.sequence(), frame.sequence(), std::nullopt,
        false, directRequest };
    return true;
}

// Needs an open epoch. A failed check returns nothing but leaves the epoch open, so the caller can
// try again on a later frame until its limit passes.
std::optional<CompletedGameSave> FireRedSaveTracker::proveCompletion(
    const Frame& frame, std::uint32_t counterNow)
{
    const SaveCompletionSymbols& symbols = frame.symbols;
    const prylcore::MemorySnapshot& memory = frame.candidate.memory;
    // The game must report success without damage, and the counter must have risen by exactly one:
    // a baseline of 7 needs 8 now. The cast lets the counter wrap from its highest value to 0.
    if (memory.read16(symbols.attemptStatus) != 1 || memory.read32(symbols.damage) != 0
        || counterNow != static_cast<std::uint32_t>(m_epoch->baselineCounter + 1))
        return std::nullopt;
    std::optional<ValidatedSaveImage> image = validated(frame.profile, frame.candidate.bytes);
    if (!image)
        return std::nullopt;
    const std::uint32_t pointer = memory.read32(symbols.block2Pointer);
    // The pointer is read from game memory, so it must be aligned and close to its base before it
    // is followed. With a base of 0x02024588, the last accepted address is 0x02024604.
    if (pointer % 4 != 0 || pointer < symbols.block2Base || pointer > symbols.block2Base + block2PointerSpan)
        return std::nullopt;
    // Ties the saved bytes to the running game: the image must carry the new counter value, and
    // its lineage must equal the trainer ID in live memory.
    if (image->generation != counterNow || memory.read32(pointer + liveTrainerIDOffset) != image->lineage)
        return std::nullopt;
    // The epoch is moved out before the reset because the result still needs the digest and
    // lineage of the previous image.
    const Epoch closed = std::move(*m_epoch);
    m_epoch.reset();
    return CompletedGameSave { std::move(*image), frame.candidate.sessionGeneration, frame.sequence(),
        closed.previous ? std::optional(closed.previous->digest) : std::nullopt,
        closed.previous ? std::optional(closed.previous->lineage) : std::nullopt };
}

void FireRedSaveTracker::expireIfNeeded(std::uint64_t frameSequence)
{
    // An epoch whose writing has not started does not expire. The limit itself is still allowed,
    // and only a longer wait drops the epoch.
    if (m_epoch && m_epoch->writingSince && m_sessionROM
        && frameSequence - *m_epoch->writingSince > maximumCompletionFramesFor(*m_sessionROM))
        m_epoch.reset();
}

} // namespace prylruntime
