/*
 * Checks what a TradeRequestPorts offers before any port is set: id makers that give a new,
 * well-formed id at each call, and a move choice that completes without choosing.
 */
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace prylsavecoordinator {
namespace {

TEST(TradeRequestPortsTest, TheDefaultIdsAreFreshInTheirForms)
{
    TradeRequestPorts ports;
    const std::regex operation("[0-9a-f]{32}");
    // A version 4 UUID in capitals: the third group opens with the version digit 4 and the fourth
    // with a variant digit, 8, 9, A or B.
    const std::regex reservation("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    auto firstOperation = ports.newOperationID();
    auto firstReservation = ports.newReservationID();
    EXPECT_TRUE(std::regex_match(firstOperation, operation)) << firstOperation;
    EXPECT_TRUE(std::regex_match(firstReservation, reservation)) << firstReservation;
    EXPECT_NE(ports.newOperationID(), firstOperation);
    EXPECT_NE(ports.newReservationID(), firstReservation);
}

TEST(TradeRequestPortsTest, TheDefaultMoveChoiceChoosesNothing)
{
    TradeRequestPorts ports;
    pryltrade::PartyMon record(std::vector<std::uint8_t>(100, 0));
    EXPECT_FALSE(testsupport::runTask(ports.chooseEvolutionMoves(record, record, {}, true)));
}

} // namespace
} // namespace prylsavecoordinator
