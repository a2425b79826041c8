#pragma once

#include "PrylFeatures/nuzlocke/pump/NuzlockePumpFailure.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpPoll.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRulesService.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

// The outside driver's side of the nuzlocke command pump, for the pump's tests: `Endpoint` is the pump or
// its mailbox, which poll and answer alike.
namespace nuzlocketest {

// The pump failure `action` throws; none when it returns.
template <typename Action>
std::optional<prylfeatures::NuzlockePumpFailure::Case> pumpFailureOf(const Action& action)
{
    try {
        action();
    } catch (const prylfeatures::NuzlockePumpFailure& failure) {
        return failure.errorCase();
    }
    return std::nullopt;
}

// Waits until the job needs the outside driver: a request to carry, or its outcome.
template <typename Endpoint>
prylfeatures::NuzlockePumpPoll settledPoll(const Endpoint& endpoint, std::int64_t generation)
{
    prylfeatures::NuzlockePumpPoll seen;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        seen = endpoint.poll(profile, generation);
        return seen.status != prylfeatures::NuzlockePumpPoll::Status::pending;
    }));
    return seen;
}

// Carries each request of the running job `command` to `service` until the job's outcome.
template <typename Endpoint>
prylfeatures::NuzlockePumpPoll carriedOutcome(
    Endpoint& endpoint, std::int64_t generation, RulesService& service, const std::string& command)
{
    for (prylfeatures::NuzlockePumpPoll seen = settledPoll(endpoint, generation);;
         seen = settledPoll(endpoint, generation)) {
        if (seen.status != prylfeatures::NuzlockePumpPoll::Status::request)
            return seen;
        endpoint.respond(profile, generation, command, *seen.request,
            testsupport::runTask(service.transport()(*seen.body)), std::nullopt);
    }
}

// The result of a job that must succeed; an empty one, after a test failure, when it did not.
inline prylfeatures::NuzlockePumpResult expectedResult(const prylfeatures::NuzlockePumpPoll& outcome)
{
    EXPECT_EQ(outcome.status, prylfeatures::NuzlockePumpPoll::Status::result)
        << (outcome.error ? prylfeatures::rawValue(*outcome.error) : "");
    return outcome.result.value_or(prylfeatures::NuzlockePumpResult {});
}

} // namespace nuzlocketest
