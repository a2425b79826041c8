#pragma once

#include "QuorHost/lobby/LobbyFerry.hpp"

#include "PrylFerry/FerryError.hpp"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorhost::testing {

// The ferry as the lobby's tests see it: departures and journeys that record their steps in order.
using FerrySteps = std::shared_ptr<std::vector<std::string>>;

class RecordingFerryDeparture final : public LobbyFerryDeparture {
public:
    explicit RecordingFerryDeparture(FerrySteps log)
        : steps(std::move(log))
    {
    }
    QCoro::Task<> begin(std::vector<std::uint8_t> destinationROM) override
    {
        steps->push_back("begin " + std::string(destinationROM.begin(), destinationROM.end()));
        if (beginRefusal)
            throw std::runtime_error(*beginRefusal);
        co_return;
    }
    QCoro::Task<> abandonUnsent() override
    {
        abandoned += 1;
        if (refusal)
            throw std::runtime_error(*refusal);
        co_return;
    }
    ServiceFerryQuoteReview quoteReview() const override
    {
        if (!quote)
            throw prylferry::FerryError(prylferry::FerryError::Case::conflict);
        return *quote;
    }
    FerrySteps steps;
    // The quote the service answered; none: no quote is held.
    std::optional<ServiceFerryQuoteReview> quote;
    int abandoned = 0;
    std::optional<std::string> refusal;
    std::optional<std::string> beginRefusal;
};

// A journal with nothing unresolved, whose arrivals are recorded and end in `arrivalState`.
class SettledFerryJourney final : public LobbyFerryJourney {
public:
    SettledFerryJourney(FerrySteps log, std::optional<std::string> state)
        : steps(std::move(log))
        , arrivalState(std::move(state))
    {
    }
    QCoro::Task<> adoptPendingIfNeeded() override { co_return; }
    QCoro::Task<bool> hasUnresolvedJourney() override { co_return false; }
    QCoro::Task<bool> pendingIsCancel() override { co_return false; }
    QCoro::Task<std::optional<std::string>> resumeArrival() override
    {
        steps->push_back("arrive");
        co_return arrivalState;
    }
    QCoro::Task<FerryRecoveryResponse> recover(prylservices::ServiceFerryCapabilities) override
    {
        throw std::logic_error("A settled journey has nothing to recover.");
    }
    QCoro::Task<> retireAfterAuthoritativeJoin(
        prylservices::ServiceProfileJoin, FerryRecoveryResponse) override
    {
        co_return;
    }
    FerrySteps steps;
    std::optional<std::string> arrivalState;
};

// The journeys it opens are settled, and the journal and access of each are kept.
class ScriptedLobbyFerry final : public LobbyFerry {
public:
    std::unique_ptr<LobbyFerryJourney> journey(std::shared_ptr<prylferry::FerryJournal> journal,
        std::shared_ptr<QuorFerryAccountAccess> access) override
    {
        journals.push_back(journal->root());
        accesses.push_back(std::move(access));
        return std::make_unique<SettledFerryJourney>(steps, arrivalState);
    }
    std::optional<std::string> arrivalState = "arrived";
    FerrySteps steps = std::make_shared<std::vector<std::string>>();
    std::vector<std::filesystem::path> journals;
    std::vector<std::shared_ptr<QuorFerryAccountAccess>> accesses;
};

} // namespace quorhost::testing
