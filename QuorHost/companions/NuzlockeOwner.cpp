/*
 * Provides a substitute run owner for when nuzlocke runs are not available, and the message of the
 * owner's error. The substitute keeps no state: its queries answer false and its stopping and
 * closing calls finish at once, while fetching the tracker and the two save hooks fail.
 */
#include "QuorHost/companions/NuzlockeOwner.hpp"

#include "QuorHost/companions/NuzlockeSessionError.hpp"

namespace quorhost {

const char* NuzlockeOwnerError::what() const noexcept
{
    switch (m_case) {
    case Case::unavailable:
        return "Nuzlocke runs are not available in this version of Tellurim.";
    }
    return "Nuzlocke run error.";
}

namespace {

class UnavailableNuzlockeOwner final : public QuorNuzlockeOwner {
public:
    bool isAvailable() const override { return false; }
    bool ended() const override { return false; }
    bool replacementRegion() const override { return false; }
    QCoro::Task<NuzlockeServerSnapshot> areaTracker() override
    {
        throw NuzlockeOwnerError(NuzlockeOwnerError::Case::unavailable);
        // Never reached, but a co_return makes the function a coroutine, so the throw above is
        // stored in the task and surfaces when it is awaited.
        co_return {};
    }
    void retireTransport() override { }
    QCoro::Task<> stopPolling() override { co_return; }
    QCoro::Task<> close() override { co_return; }
    QCoro::Task<> closeForFerry() override { co_return; }
    QCoro::Task<> resumeAfterUnsentFerry() override { co_return; }
    QCoro::Task<> beforeSaveCommit() override
    {
        // Failing here keeps the save back, since no run can check it.
        throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
        co_return;
    }
    QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt) override
    {
        throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
        co_return;
    }
};

} // namespace

std::shared_ptr<QuorNuzlockeOwner> unavailableNuzlockeOwner()
{
    return std::make_shared<UnavailableNuzlockeOwner>();
}

} // namespace quorhost
