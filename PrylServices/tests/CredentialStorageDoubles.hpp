#pragma once

#include "PrylServices/ServiceCredentialStorage.hpp"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A credential storage whose every step the test sees and steers: a log of operations, failures on
// demand, and operations held until the test lets them go.
namespace prylservices::doubles {

class ScriptedCredentialStorage final : public ServiceCredentialStorage {
public:
    using Bytes = std::vector<std::uint8_t>;

    QCoro::Task<std::optional<Bytes>> load() override
    {
        co_await pass("load");
        std::optional<Bytes> copy = record;
        co_return copy;
    }
    QCoro::Task<> store(Bytes data) override
    {
        co_await pass("store");
        record = std::move(data);
    }
    QCoro::Task<> remove() override
    {
        co_await pass("remove");
        record.reset();
    }
    bool sessionOnly() const override { return false; }

    // The next operations wait until release() lets the oldest one go.
    void hold() { holding = true; }
    void release()
    {
        auto gate = held.front();
        held.pop_front();
        gate->finish();
    }
    std::size_t waiting() const { return held.size(); }

    std::optional<Bytes> record;
    std::vector<std::string> log;
    // Operations whose turn (counted from 0 over all operations) fails with this keychain status.
    std::vector<std::size_t> failingTurns;
    int failureStatus = 7;

private:
    QCoro::Task<> pass(const char* operation)
    {
        auto turn = log.size();
        log.push_back(operation);
        if (holding) {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            held.push_back(gate);
            co_await gate->future();
        }
        if (std::find(failingTurns.begin(), failingTurns.end(), turn) != failingTurns.end())
            throw ServiceCredentialStorageError(failureStatus);
    }

    bool holding = false;
    std::deque<std::shared_ptr<QPromise<void>>> held;
};

} // namespace prylservices::doubles
