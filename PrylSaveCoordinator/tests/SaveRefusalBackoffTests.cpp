/*
 * Pins down the wait after repeated save refusals and which errors count as one. Both functions
 * are static, so the tests need no set-up.
 */
#include "PrylSaveCoordinator/SaveRefusalBackoff.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveError;

TEST(SaveRefusalBackoffTest, DelayGrowsFromTheSecondRefusalAndStopsAtThreeMinutes)
{
    // The wait doubles from 30 seconds at the second refusal; the fifth would give 240 and is held
    // at 180. The count of 100 checks that the doubling does not overflow past the limit.
    const std::pair<int, double> cases[] = { { -1, 0 }, { 0, 0 }, { 1, 0 }, { 2, 30 }, { 3, 60 }, { 4, 120 },
        { 5, 180 }, { 6, 180 }, { 100, 180 } };
    for (const auto& [refusals, seconds] : cases)
        EXPECT_EQ(SaveRefusalBackoff::delay(refusals), seconds) << refusals;
}

TEST(SaveRefusalBackoffTest, OnlyTheSaveServicesConflictIsARefusal)
{
    EXPECT_TRUE(SaveRefusalBackoff::isRefusal(std::make_exception_ptr(ServiceSaveError::httpStatus(409))));
    // The number 409 alone is not enough: a network error, a trade ledger error and a plain text
    // carrying it are all no refusal. The null pointer must be answered too, as rethrowing one is
    // undefined.
    const std::exception_ptr others[] = {
        std::make_exception_ptr(ServiceSaveError::httpStatus(404)),
        std::make_exception_ptr(ServiceSaveError::httpStatus(500)),
        std::make_exception_ptr(ServiceSaveError(ServiceSaveError::Case::busy)),
        std::make_exception_ptr(ServiceSaveError::network(409)),
        std::make_exception_ptr(pryltrade::ServiceLedgerTradeError::httpStatus(409)),
        std::make_exception_ptr(std::runtime_error("409")),
        nullptr,
    };
    for (const std::exception_ptr& error : others)
        EXPECT_FALSE(SaveRefusalBackoff::isRefusal(error));
}

} // namespace
