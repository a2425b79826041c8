#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorhost::testing {

// A nuzlocke run whose area record answers as the test sets (the next record or a failure, held back while
// the gate is unfinished), which has ended or plays a replacement region's game as the test says, whose close
// or reopening fails when the test asks, whose seed is the test's, which has no checkpoint pending, and which
// records the calls it gets.
class ScriptedNuzlockeOwner final : public QuorNuzlockeOwner {
public:
    bool ended() const override { return runEnded; }
    bool replacementRegion() const override { return inReplacementRegion; }
    QCoro::Task<prylfeatures::NuzlockeServerSnapshot> areaTracker() override
    {
        ++loads;
        if (gate) {
            QFuture<void> released = gate->future();
            co_await released;
        }
        if (!record)
            throw std::runtime_error("The nuzlocke service refused the request.");
        co_return *record;
    }
    void retireTransport() override { calls.push_back("retireTransport"); }
    QCoro::Task<> stopPolling() override
    {
        calls.push_back("stopPolling");
        co_return;
    }
    QCoro::Task<> close() override
    {
        calls.push_back("close");
        if (closeFails)
            throw std::runtime_error("The run's session could not be closed.");
        co_return;
    }
    QCoro::Task<> closeForFerry() override
    {
        calls.push_back("closeForFerry");
        co_return;
    }
    QCoro::Task<> resumeAfterUnsentFerry() override
    {
        calls.push_back("resumeAfterUnsentFerry");
        if (resumeFails)
            throw std::runtime_error("The run's session could not be reopened.");
        co_return;
    }
    QCoro::Task<> prepareSave(prylruntime::Reservation reservation) override
    {
        calls.push_back("prepareSave");
        if (onPrepareSave)
            onPrepareSave(reservation);
        co_return;
    }
    QCoro::Task<> beforeLocalSaveCommit() override
    {
        calls.push_back("beforeLocalSaveCommit");
        co_return;
    }
    QCoro::Task<> beforeSaveCommit() override
    {
        calls.push_back("beforeSaveCommit");
        co_return;
    }
    QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt) override
    {
        calls.push_back("acceptedSave");
        co_return;
    }
    QCoro::Task<std::optional<prylcore::NuzlockeNativeCheckpoint>> pendingRecoveryCheckpoint() override
    {
        co_return std::nullopt;
    }
    QCoro::Task<pryltrade::ServiceSaveReceipt> recoverPending(std::shared_ptr<prylruntime::EmulatorSession>,
        std::string, SaveTransport, std::optional<prylcore::NuzlockeNativeEvent>) override
    {
        throw std::runtime_error("No checkpoint is pending.");
        co_return {};
    }
    QCoro::Task<std::optional<std::vector<std::uint8_t>>> seedBeforeLoad(std::string) override
    {
        calls.push_back("seedBeforeLoad");
        co_return seed;
    }
    QCoro::Task<> prepareNative(std::shared_ptr<prylruntime::EmulatorSession>,
        prylruntime::EmulatorCartridgeIdentity, prylcore::CartridgeImage) override
    {
        calls.push_back("prepareNative");
        co_return;
    }
    void startPolling() override { calls.push_back("startPolling"); }
    QCoro::Task<> pauseForCredentialRenewal() override
    {
        calls.push_back("pauseForCredentialRenewal");
        co_return;
    }
    QCoro::Task<> reauthorize() override
    {
        calls.push_back("reauthorize");
        co_return;
    }

    // Told of each prepareSave, with the reservation it was given.
    std::function<void(const prylruntime::Reservation&)> onPrepareSave;
    std::optional<prylfeatures::NuzlockeServerSnapshot> record;
    std::shared_ptr<QPromise<void>> gate;
    // None: the game loads without the rules' randomizer, as the test cartridge has none.
    std::optional<std::vector<std::uint8_t>> seed;
    bool runEnded = false;
    bool inReplacementRegion = false;
    bool closeFails = false;
    bool resumeFails = false;
    int loads = 0;
    std::vector<std::string> calls;
};

} // namespace quorhost::testing
