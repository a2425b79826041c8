/*
 * Runs the emulator on a thread of its own and offers its operations to other threads as
 * coroutines. A call checks what it can on the caller's side, queues an operation in the shared
 * mailbox and waits on a future, which the mailbox's callback completes with a result or an
 * exception. The mailbox is the link between the two sides, and the emulator thread holds its own
 * share of it. A session ends either by a stop request and a join, or by being abandoned when game
 * code runs for too long.
 */
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "Platform/CancellationError.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylRuntime/session/EmulatorSessionRequest.hpp"

#include "PrylRuntime/session/EmulatorOwner.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <pthread.h>

#include <algorithm>
#include <string_view>

namespace prylruntime {

namespace op = sessionoperation;

namespace {

constexpr std::string_view threadName = "Tellurim.Emulator";
// Linux keeps 15 characters of a thread's name and refuses a longer one outright.
constexpr std::size_t threadNameLimit = 15;

// 32 MiB. A ROM of exactly this size is accepted.
constexpr std::size_t maximumROMSize = 33'554'432;
constexpr std::size_t randomizerSeedSize = 32;
// Together with maximumStepFrames this limits one script to 64 * 600 = 38,400 frames, nearly
// eleven minutes at about 60 frames a second.
constexpr std::size_t maximumScriptSteps = 64;
constexpr std::uint32_t maximumStepFrames = 600;

bool validROM(const prylcore::CartridgeImage& rom)
{
    return !rom.bytes().empty() && rom.bytes().size() <= maximumROMSize;
}

bool validSeed(const Bytes& seed)
{
    return seed.size() == randomizerSeedSize
        && std::any_of(seed.begin(), seed.end(), [](auto b) { return b != 0; });
}

bool supportedSaveSize(const Bytes& save)
{
    return BatterySaveImage::supportedByteCounts().contains(save.size());
}

// Meant for a worker thread: an exception has to travel through the promise, since it must not
// escape into the thread pool. The promise is finished on both paths, as its awaiter would
// otherwise wait forever.
template <typename Value> void settle(QPromise<Value>& promise, const std::function<Value()>& produce)
{
    try {
        promise.addResult(produce());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}

} // namespace

EmulatorSession::EmulatorSession(bool diagnosticsEnabled, FrameDeliveryPolicy frameDeliveryPolicy,
    EmulationCadence cadence, PresentationProcessor presentationProcessor)
    : EmulatorSession(SessionMailbox::make(
                          diagnosticsEnabled, frameDeliveryPolicy, cadence, std::move(presentationProcessor)),
        {})
{
}

// The owner is built inside the lambda, so it is created, run and destroyed on the emulator thread
// and never touched by the thread that makes the session.
EmulatorSession::EmulatorSession(std::shared_ptr<SessionMailbox> mailbox, FrameObserver frameObserver)
    : EmulatorSession(ConsoleTag {}, std::move(mailbox),
        [frameObserver = std::move(frameObserver)](std::shared_ptr<SessionMailbox> served) mutable {
            EmulatorOwner owner(std::move(served), std::move(frameObserver));
            owner.run();
        })
{
}

// Runs a given console in place of an EmulatorOwner. The console has to return once the mailbox is
// asked to stop, because shutDown joins its thread.
std::shared_ptr<EmulatorSession> EmulatorSession::overConsole(
    std::shared_ptr<SessionMailbox> mailbox, Console console)
{
    return std::shared_ptr<EmulatorSession>(
        new EmulatorSession(ConsoleTag {}, std::move(mailbox), std::move(console)));
}

EmulatorSession::EmulatorSession(ConsoleTag, std::shared_ptr<SessionMailbox> mailbox, Console console)
    : m_mailbox(std::move(mailbox))
{
    // The lambda captures a share of the mailbox and not the session, so a detached or abandoned
    // thread can outlive this object.
    m_thread = std::thread([mailbox = m_mailbox, console = std::move(console)]() mutable {
        // The name has 17 characters, so its last two are cut.
        pthread_setname_np(pthread_self(), std::string(threadName.substr(0, threadNameLimit)).c_str());
        console(std::move(mailbox));
    });
}

EmulatorSession::~EmulatorSession()
{
    shutDown();
}

// The stop request goes out before the lock is taken. A repeated call, such as the destructor's
// after an explicit one, finds no joinable thread and returns.
void EmulatorSession::shutDown()
{
    m_mailbox->requestStop({});
    std::lock_guard guard(m_shutDownLock);
    if (!m_thread.joinable())
        return;
    // A thread cannot join itself; join would throw here.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach(); // released by its own frame observer: the thread ends right after this frame
        return;
    }
    m_thread.join();
    m_mailbox->endProcessing();
}

// Does not join, because the thread may never return. Moving it to heldthreads also leaves
// m_thread empty, so a later shutDown has nothing to wait for; a std::thread destroyed while still
// joinable would terminate the program.
void EmulatorSession::abandon()
{
    std::lock_guard guard(m_shutDownLock);
    m_mailbox->abandon();
    m_mailbox->endProcessing();
    if (m_thread.joinable())
        heldthreads::keep(std::move(m_thread));
}

// Once true, the answer stays true. If several callers cross the time limit together, the exchange
// lets just one of them run abandon, and the others still report true. When no game code is
// running there is no time to measure and the answer is false.
bool EmulatorSession::abandonIfUnresponsive()
{
    if (m_unresponsive)
        return true;
    const auto running = gameCodeRunningSeconds();
    if (!running || *running < unresponsiveAfterSeconds)
        return false;
    if (!m_unresponsive.exchange(true))
        abandon();
    return true;
}

// Waits until the mailbox reports the stop, but does not join the thread; that is left to
// shutDown.
QCoro::Task<> EmulatorSession::stop()
{
    auto promise = std::make_shared<QPromise<void>>();
    auto future = promise->future();
    promise->start();
    m_mailbox->requestStop([promise] { promise->finish(); });
    co_await future;
}

// Takes the mailbox as an argument so that a caller can go on sending after the session is
// destroyed. The token is looked at only here, before queueing: a later cancellation does not
// withdraw the operation.
QCoro::Task<SessionOperationResult> EmulatorSession::send(
    std::shared_ptr<SessionMailbox> mailbox, SessionOperation operation, std::stop_token cancellation)
{
    if (cancellation.stop_requested())
        throw platform::CancellationError();
    auto promise = std::make_shared<QPromise<SessionOperationResult>>();
    auto future = promise->future();
    promise->start();
    // The callback shares ownership of the promise, so it stays valid until the outcome arrives
    // even if the waiting coroutine is gone by then.
    mailbox->enqueue(std::move(operation), [promise](const SessionOutcome& outcome) {
        if (const auto* result = std::get_if<SessionOperationResult>(&outcome))
            promise->addResult(*result);
        else
            promise->setException(std::get<std::exception_ptr>(outcome));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<SessionOperationResult> EmulatorSession::request(
    SessionOperation operation, std::stop_token cancellation)
{
    return send(m_mailbox, std::move(operation), std::move(cancellation));
}

QCoro::Task<> EmulatorSession::load(prylcore::CartridgeImage rom, std::optional<Bytes> save,
    std::optional<CartridgeRTCState> rtc, std::optional<Bytes> randomizerSeed)
{
    // No save at all is fine, and an empty one passes when a clock state comes with it. That
    // matches observeBatterySave, which can retain an empty save beside a clock.
    bool saveAccepted = !save || supportedSaveSize(*save) || (save->empty() && rtc);
    if (!validROM(rom) || (randomizerSeed && !validSeed(*randomizerSeed)) || !saveAccepted)
        throw EmulatorError::native("Invalid ROM or save size");
    // QCoro tasks start eagerly, so the operation is queued by this call and not by the co_await
    // after it. The other methods here follow the same pattern.
    auto answer = request(op::Load { std::move(rom), std::move(save), rtc, std::move(randomizerSeed) });
    co_await answer;
}

QCoro::Task<> EmulatorSession::loadFerryPreparation(
    prylcore::CartridgeImage rom, std::optional<Bytes> save, Bytes randomizerSeed)
{
    // Stricter than load: the seed is required, and there is no clock state that could excuse an
    // empty save.
    if (!validROM(rom) || !validSeed(randomizerSeed) || (save && !supportedSaveSize(*save)))
        throw EmulatorError::native("Invalid ferry cartridge or save");
    auto answer
        = request(op::LoadFerryPreparation { std::move(rom), std::move(save), std::move(randomizerSeed) });
    co_await answer;
}

QCoro::Task<> EmulatorSession::advanceFerryBootFrame(
    std::uint64_t expectedGeneration, std::string expectedROMID)
{
    auto answer = request(op::AdvanceFerryBootFrame { expectedGeneration, std::move(expectedROMID) });
    co_await answer;
}

QCoro::Task<EmulatorCartridgeIdentity> EmulatorSession::cartridgeIdentity()
{
    auto answer = requestResult<EmulatorCartridgeIdentity>(op::CartridgeIdentity {});
    co_return co_await answer;
}

QCoro::Task<std::optional<CartridgeRTCState>> EmulatorSession::captureRTCState(
    std::uint64_t expectedGeneration)
{
    // The optional travels inside RTCState, so a missing clock comes back as an answer and not as
    // an error.
    auto answer = requestResult<sessionresult::RTCState>(op::CaptureRTCState { expectedGeneration });
    auto state = co_await answer;
    co_return state.rtc;
}

QCoro::Task<> EmulatorSession::unload()
{
    auto answer = request(op::Unload {});
    co_await answer;
}

QCoro::Task<> EmulatorSession::resume()
{
    auto answer = request(op::Resume {});
    co_await answer;
}

QCoro::Task<> EmulatorSession::pause()
{
    auto answer = request(op::Pause {});
    co_await answer;
}

QCoro::Task<> EmulatorSession::cancelScriptAndReleaseKeys()
{
    auto answer = request(op::ReleaseKeys {});
    co_await answer;
}

QCoro::Task<> EmulatorSession::setKeys(prylcore::GBAKeys keys)
{
    // Refused before anything is queued, so unknown key bits do not reach the emulator thread
    // through this call.
    if (!prylcore::GBAKeys::all.contains(keys))
        throw EmulatorError(EmulatorError::Case::invalidKeys);
    auto answer = request(op::Keys { keys.rawValue });
    co_await answer;
}

QCoro::Task<> EmulatorSession::execute(prylcore::EmulatorCommand command)
{
    // Only key scripts are bounded here. A step of 1 or 600 frames passes, one of 0 or 601 fails
    // the whole script, and so does an empty step list.
    if (const auto* script = std::get_if<prylcore::KeyScript>(&command)) {
        const auto& steps = script->steps();
        bool withinBounds = !steps.empty() && steps.size() <= maximumScriptSteps
            && std::all_of(steps.begin(), steps.end(), [](const prylcore::KeyScriptStep& step) {
                   return step.frameCount() >= 1 && step.frameCount() <= maximumStepFrames;
               });
        if (!withinBounds)
            throw EmulatorError(EmulatorError::Case::scriptOutsideNativeBounds);
    }
    auto answer = request(op::Execute { std::move(command) });
    co_await answer;
}

QCoro::Task<RawSaveCandidate> EmulatorSession::captureSaveCandidate(std::uint64_t expectedGeneration)
{
    auto answer = requestResult<RawSaveCandidate>(op::CaptureSaveCandidate { expectedGeneration });
    co_return co_await answer;
}

QCoro::Task<std::shared_ptr<GameSaveObservation>> EmulatorSession::beginGameSaveObservation(
    std::uint64_t expectedGeneration, std::string expectedROMID, std::shared_ptr<RAMMutationPermit> permit)
{
    // One object is shared by both sides: the emulator thread feeds and cancels it, and the caller
    // watches it. It is returned only after the request was accepted.
    auto observation
        = std::make_shared<GameSaveObservation>(expectedGeneration, expectedROMID, std::move(permit));
    auto answer = request(op::ObserveGameSave { observation });
    co_await answer;
    co_return observation;
}

QCoro::Task<CartridgeSaveBoundary> EmulatorSession::cartridgeSaveBoundary(
    std::uint64_t expectedGeneration, std::string expectedROMID)
{
    auto answer = requestResult<CartridgeSaveBoundary>(
        op::CartridgeSaveBoundary { expectedGeneration, std::move(expectedROMID) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::acknowledgeBatterySave(std::string digest, std::uint64_t expectedGeneration)
{
    auto answer = request(op::AcknowledgeBatterySave { std::move(digest), expectedGeneration });
    co_await answer;
}

QCoro::Task<> EmulatorSession::acknowledgeCompletedSave(std::string digest, std::uint64_t expectedGeneration)
{
    auto answer = request(op::AcknowledgeCompletedSave { std::move(digest), expectedGeneration });
    co_await answer;
}

// Works in three steps: the owner issues a ticket, the store commits it on a worker, and the owner
// finishes with what was loaded. If the first step fails there is no ticket and the error goes
// straight to the caller; a later failure aborts the ticket first. The store is used by reference
// on the worker thread, so it must outlive the commit.
QCoro::Task<AuthoritativeRestoreReceipt> EmulatorSession::replaceAuthoritativeBattery(
    std::shared_ptr<const AuthoritativeBatteryReplacement> replacement, BatterySaveStore& store,
    std::shared_ptr<AuthoritativeRestorePermit> permit, std::optional<std::string> expectedBatteryDigest,
    std::stop_token cancellation)
{
    permit->validateReplacement(*replacement);
    if (expectedBatteryDigest && !platform::isLowercaseHex(*expectedBatteryDigest, platform::sha256HexLength))
        throw AuthoritativeRestoreError(AuthoritativeRestoreError::Case::invalidContext);
    // Runs at once if the token is already stopped, and otherwise at the moment of cancellation,
    // even while the coroutine is suspended.
    std::stop_callback revokeOnCancel(cancellation, [permit] { permit->revoke(); });
    // The session may be destroyed while the store commits: every step after that awaits uses `mailbox`.
    auto mailbox = m_mailbox;
    auto answer = requestResult<std::shared_ptr<AuthoritativeRestoreTicket>>(
        op::BeginAuthoritativeRestore { replacement, permit, expectedBatteryDigest }, cancellation);
    auto ticket = co_await answer;
    std::exception_ptr failure;
    try {
        // The store blocks on its files: commit on a worker and resume here.
        auto promise = std::make_shared<QPromise<LoadedBatterySave>>();
        auto committed = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise, ticket, &store] {
            settle<LoadedBatterySave>(*promise, [&] { return store.commitAuthoritative(*ticket); });
        });
        auto loaded = co_await committed;
        // A cancellation during the commit makes send throw before the finish is queued, which
        // leads to the abort below.
        auto finished
            = send(mailbox, op::FinishAuthoritativeRestore { ticket, std::move(loaded) }, cancellation);
        co_return std::get<AuthoritativeRestoreReceipt>(co_await finished);
    } catch (...) {
        // The exception is kept and dealt with after the handler, because C++ does not allow
        // co_await inside a catch block.
        failure = std::current_exception();
    }
    try {
        // Without the cancellation: a cancelled caller's ticket is abandoned too.
        auto aborted = send(mailbox, op::AbortAuthoritativeRestore { ticket });
        co_await aborted;
    } catch (...) {
        // The caller sees the error of the step that failed, never the abort's.
    }
    std::rethrow_exception(failure);
}

// The reservation obtained here is handed back to the capture, advance, RAM and release calls
// below. This side does not check whether it still holds; that is left to the emulator thread.
QCoro::Task<Reservation> EmulatorSession::reserveInput(
    std::uint64_t expectedGeneration, std::string expectedROMID)
{
    auto answer
        = requestResult<Reservation>(op::ReserveInput { expectedGeneration, std::move(expectedROMID) });
    co_return co_await answer;
}

QCoro::Task<ReservedEmulatorSnapshot> EmulatorSession::captureReservedMemory(Reservation reservation)
{
    auto answer
        = requestResult<ReservedEmulatorSnapshot>(op::CaptureReservedMemory { std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<ReservedEmulatorSnapshot> EmulatorSession::advanceReservedInput(
    GuardedInputBatch batch, Reservation reservation)
{
    auto answer = requestResult<ReservedEmulatorSnapshot>(
        op::AdvanceReservedInput { std::move(batch), std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::releaseInputReservation(Reservation reservation)
{
    auto answer = request(op::ReleaseInputReservation { std::move(reservation) });
    co_await answer;
}

QCoro::Task<RAMTransactionReceipt> EmulatorSession::applyRAMTransaction(
    prylcore::GuardedRAMTransaction transaction, std::shared_ptr<RAMMutationPermit> permit,
    Reservation reservation)
{
    auto answer = requestResult<RAMTransactionReceipt>(
        op::RAMTransaction { std::move(transaction), std::move(permit), std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<std::shared_ptr<NativeFrameObservation>> EmulatorSession::beginNativeFrameObservation(
    std::uint64_t expectedGeneration, std::string expectedROMID, std::stop_token cancellation)
{
    auto observation = std::make_shared<NativeFrameObservation>(expectedGeneration, expectedROMID);
    // Lives as long as this coroutine: a stop during the request cancels the observation, but once
    // it has been returned the token no longer affects it.
    std::stop_callback cancelOnStop(cancellation, [observation] { observation->cancel(); });
    auto answer = request(op::ObserveNativeFrames { observation }, cancellation);
    co_await answer;
    // An observation that ended on its own (a newer one, a cartridge change) is still handed over: its
    // last event tells the watcher why.
    if (cancellation.stop_requested() && !observation->isActive())
        throw NativeFrameObservationError(NativeFrameObservationError::Case::cancelled);
    co_return observation;
}

} // namespace prylruntime
