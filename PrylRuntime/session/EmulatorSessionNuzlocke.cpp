/*
 * Carries the Nuzlocke calls to the emulator thread, checking on the caller's side the byte
 * buffers whose layout is fixed here: death records, death identities, pending catches and the
 * quarantine images. A buffer of the wrong shape throws before any request is made, so the running
 * game is not touched. Checkpoints, events and recovered saves are passed on unchecked. One call,
 * the poll for a pending event, can finish without a request at all.
 */
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/EmulatorSessionRequest.hpp"

namespace prylruntime {

namespace op = sessionoperation;

namespace {

constexpr std::size_t boxedRecordBytes = 80;
// Room for 426 boxed records: 426 * 80 = 34,080.
constexpr std::size_t maximumBoxedRecordBytes = 34'080;
constexpr std::size_t deadIdentityBytes = 9;
// Room for 65,536 identities: 65,536 * 9 = 589,824.
constexpr std::size_t maximumDeadIdentityBytes = 589'824;
constexpr std::uint8_t maximumPartyCount = 6;

// True for a whole number of records within the limit. An empty buffer passes, since 0 %
// recordBytes is 0, and means no records; with 80-byte records, 160 bytes pass, 161 fail, and
// 34,160 fail on the limit although they divide evenly.
bool wholeRecords(const Bytes& bytes, std::size_t recordBytes, std::size_t maximumBytes)
{
    return bytes.size() % recordBytes == 0 && bytes.size() <= maximumBytes;
}

} // namespace

QCoro::Task<> EmulatorSession::prepareNuzlocke(
    std::uint64_t expectedGeneration, std::string expectedROMID, Bytes deadBoxRecords)
{
    if (!wholeRecords(deadBoxRecords, boxedRecordBytes, maximumBoxedRecordBytes))
        throw EmulatorError::native("Invalid Nuzlocke death records");
    // The last field tells the emulator thread how to read the bytes: false for 80-byte boxed
    // records, true for 9-byte identities. It must match the check above, because 720 bytes would
    // pass as either 9 records or 80 identities.
    auto answer = request(op::PrepareNuzlocke {
        expectedGeneration, std::move(expectedROMID), std::move(deadBoxRecords), false });
    co_await answer;
}

QCoro::Task<> EmulatorSession::prepareNuzlockeWithIdentities(
    std::uint64_t expectedGeneration, std::string expectedROMID, Bytes deadIdentities)
{
    // As this is a coroutine, the error is kept in the returned task and reaches the caller at its
    // co_await, not at the call itself.
    if (!wholeRecords(deadIdentities, deadIdentityBytes, maximumDeadIdentityBytes))
        throw EmulatorError::native("Invalid Nuzlocke death identities");
    auto answer = request(op::PrepareNuzlocke {
        expectedGeneration, std::move(expectedROMID), std::move(deadIdentities), true });
    co_await answer;
}

QCoro::Task<std::optional<prylcore::NuzlockeNativeEvent>> EmulatorSession::pendingNuzlockeEvent(
    std::uint64_t expectedGeneration)
{
    // Answered without waking the emulator thread when it has said it would answer none.
    if (m_mailbox->nuzlockeQuiet(expectedGeneration))
        co_return std::nullopt;
    // The event is optional, so it travels inside a result struct of its own; an empty one is a
    // normal answer meaning that nothing is pending.
    auto answer
        = requestResult<sessionresult::NuzlockeEvent>(op::PendingNuzlockeEvent { expectedGeneration });
    auto pending = co_await answer;
    co_return std::move(pending.event);
}

QCoro::Task<> EmulatorSession::acknowledgeNuzlockeEvent(
    prylcore::NuzlockeNativeEvent event, std::optional<bool> captureAllowed)
{
    auto answer = request(op::AcknowledgeNuzlockeEvent { std::move(event), captureAllowed });
    co_await answer;
}

QCoro::Task<prylcore::NuzlockeNativeCheckpoint> EmulatorSession::captureNuzlockeCheckpoint(
    prylcore::NuzlockeNativeEvent event)
{
    auto answer = requestResult<prylcore::NuzlockeNativeCheckpoint>(
        op::CaptureNuzlockeCheckpoint { std::move(event) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::retireNuzlockeRecoveredOwner(std::uint64_t expectedGeneration,
    prylcore::NuzlockeNativeCheckpoint checkpoint, prylcore::NuzlockeNativeRecoveredSave recovered,
    std::string acceptedDigest)
{
    auto answer = request(op::RetireNuzlockeRecoveredOwner {
        expectedGeneration, std::move(checkpoint), std::move(recovered), std::move(acceptedDigest) });
    co_await answer;
}

QCoro::Task<prylcore::NuzlockeNativeRecoveredSave> EmulatorSession::recoverNuzlockeCheckpoint(
    prylcore::NuzlockeNativeCheckpoint checkpoint, Bytes deadIdentityBytes)
{
    // In this method and in projectNuzlockeHeldSave, `deadIdentityBytes` is the parameter, which
    // hides the record size constant of the same name.
    auto answer = requestResult<prylcore::NuzlockeNativeRecoveredSave>(
        op::RecoverNuzlockeCheckpoint { std::move(checkpoint), std::move(deadIdentityBytes) });
    co_return co_await answer;
}

QCoro::Task<prylcore::NuzlockeNativeRecoveredSave> EmulatorSession::projectNuzlockeHeldSave(
    prylcore::NuzlockeNativeCheckpoint checkpoint, Bytes deadIdentityBytes)
{
    auto answer = requestResult<prylcore::NuzlockeNativeRecoveredSave>(
        op::ProjectNuzlockeHeldSave { std::move(checkpoint), std::move(deadIdentityBytes) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::applyNuzlockeRecoveryBaseline(prylcore::NuzlockeNativeEvent event,
    prylcore::NuzlockeNativeCheckpoint checkpoint, prylcore::NuzlockeNativeRecoveredSave recovered,
    std::string acceptedDigest)
{
    auto answer = request(op::ApplyNuzlockeRecoveryBaseline {
        std::move(event), std::move(checkpoint), std::move(recovered), std::move(acceptedDigest) });
    co_await answer;
}

QCoro::Task<NuzlockeNativeStorage> EmulatorSession::captureNuzlockeStorage(Reservation reservation)
{
    auto answer = requestResult<NuzlockeNativeStorage>(op::CaptureNuzlockeStorage { std::move(reservation) });
    co_return co_await answer;
}

QCoro::Task<> EmulatorSession::applyNuzlockeQuarantine(NuzlockeNativeStorage before, Bytes partyAfter,
    std::uint8_t partyCountAfter, Bytes boxesAfter, Reservation reservation)
{
    // The native call reads both images of each side with one length.
    const bool shaped = partyAfter.size() == NuzlockeNativeStorage::partyBytes
        && boxesAfter.size() == NuzlockeNativeStorage::boxesBytes && partyCountAfter <= maximumPartyCount
        && before.party.size() == partyAfter.size() && before.boxes.size() == boxesAfter.size();
    // The first two comparisons pin the new images to fixed sizes and the last two tie the old
    // images to them, so all four buffers have known lengths. A party count of 0 to 6 passes, 7
    // does not.
    if (!shaped)
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
    auto answer = request(op::ApplyNuzlockeQuarantine { std::move(before), std::move(partyAfter),
        partyCountAfter, std::move(boxesAfter), std::move(reservation) });
    co_await answer;
}

QCoro::Task<> EmulatorSession::setPendingNuzlockeCatches(Bytes catches, std::uint64_t expectedGeneration)
{
    // Pending catches use the same 80-byte record and limit as the death records, but a bad length
    // is reported as `nuzlockeNotReady`. An empty buffer is valid and is still sent.
    if (!wholeRecords(catches, boxedRecordBytes, maximumBoxedRecordBytes))
        throw EmulatorError(EmulatorError::Case::nuzlockeNotReady);
    auto answer = request(op::SetPendingNuzlockeCatches { std::move(catches), expectedGeneration });
    co_await answer;
}

} // namespace prylruntime
