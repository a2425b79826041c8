#include "PrylTradeStorage/told/UntoldExchanges.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using pryltradestorage::UntoldExchange;
using pryltradestorage::UntoldExchanges;

const std::string firstExchange(32, 'a');
const std::string secondExchange(32, 'b');

UntoldExchange untold(const std::string& id, std::optional<std::string> peerName = "misty")
{
    return { "player-1", "https://quor.example/api", id, "player-2", std::move(peerName),
        { "BULBASAUR · Lv. 8" }, {}, false };
}

class UntoldExchangesTest : public testsupport::TemporaryFolderTest {
protected:
    UntoldExchanges exchanges() const { return UntoldExchanges(folder() / "UntoldExchanges"); }
};

// Each exchange is kept whole until it is forgotten, one of the same id in place of the other; a file that
// does not read as the exchange its name says tells nothing, and an id that is no exchange's names no file.
TEST_F(UntoldExchangesTest, AnExchangeIsKeptUntilItIsForgotten)
{
    EXPECT_TRUE(exchanges().kept().empty());
    exchanges().keep(untold(secondExchange));
    exchanges().keep(untold(firstExchange));
    UntoldExchange replaced = untold(firstExchange, std::nullopt);
    replaced.restoredExchangeSave = true;
    exchanges().keep(replaced);
    const auto encoded = untold(secondExchange).encoded();
    std::ofstream(folder() / "UntoldExchanges" / (std::string(32, 'c') + ".untold"), std::ios::binary)
        << std::string(encoded.begin(), encoded.end());
    EXPECT_EQ(exchanges().kept(), (std::vector { replaced, untold(secondExchange) }));

    exchanges().forget(firstExchange);
    EXPECT_EQ(exchanges().kept(), std::vector { untold(secondExchange) });
    EXPECT_THROW(exchanges().keep(untold("../" + std::string(29, 'a'))), pryltradestorage::TradeJournalError);
    EXPECT_THROW(exchanges().forget(std::string(32, 'A')), pryltradestorage::TradeJournalError);
}

} // namespace
