#include "PrylTradeStorage/told/UntoldTrades.hpp"

#include "JournalTestFixtures.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using pryltradestorage::UntoldTrade;
using pryltradestorage::UntoldTrades;

constexpr char firstReservation[] = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";
constexpr char secondReservation[] = "1F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0";

UntoldTrade trade(const std::string& reservationID, std::optional<std::string> given = "PIKACHU")
{
    return { journaltests::sampleScope(), reservationID, "player-2", std::move(given), "CHARMANDER", false,
        {} };
}

std::optional<UntoldTrade> decoded(const nlohmann::json& document)
{
    const std::string text = document.dump();
    return UntoldTrade::decode(std::vector<std::uint8_t>(text.begin(), text.end()));
}

class UntoldTradesTest : public testsupport::TemporaryFolderTest {
protected:
    fs::path place() const { return folder() / "UntoldTrades"; }
    UntoldTrades trades() const { return UntoldTrades(place()); }

    void writeFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(place() / name, std::ios::binary) << text;
    }
};

// Each trade is kept whole until it is forgotten, the same reservation's once, names that did not decode
// as none; nothing kept before the first.
TEST_F(UntoldTradesTest, ATradeIsKeptUntilItIsForgotten)
{
    EXPECT_TRUE(trades().kept().empty());
    trades().forget(firstReservation);

    trades().keep(trade(secondReservation));
    trades().keep(trade(firstReservation, "PIKACHU"));
    trades().keep(trade(firstReservation, std::nullopt));
    EXPECT_EQ(
        trades().kept(), (std::vector { trade(firstReservation, std::nullopt), trade(secondReservation) }));

    trades().forget(firstReservation);
    EXPECT_EQ(trades().kept(), std::vector { trade(secondReservation) });
    trades().forget(secondReservation);
    EXPECT_TRUE(trades().kept().empty());
}

// A file that does not read as the trade its name says tells nothing, and keeps nothing else from being
// read.
TEST_F(UntoldTradesTest, AFileThatIsNoTradeOfItsNameIsPassedOver)
{
    trades().keep(trade(firstReservation));
    const auto encoded = trade(firstReservation).encoded();
    const std::string text(encoded.begin(), encoded.end());
    const std::string cut = text.substr(0, text.size() / 2);
    writeFile(std::string(secondReservation) + ".untold", text);
    writeFile("2F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0.untold", cut);
    writeFile("3F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0.untold", "[]");
    EXPECT_EQ(trades().kept(), std::vector { trade(firstReservation) });
}

// The other player's name is kept with the trade when it was known, and a trade kept before names were, or
// with none known, reads with none; a name written empty is no file this app writes.
TEST_F(UntoldTradesTest, TheOtherPlayersNameIsKeptWhenKnownAndAnOlderTradeReadsWithoutIt)
{
    UntoldTrade named = trade(firstReservation);
    named.peerName = "misty_trainer";
    trades().keep(named);
    trades().keep(trade(secondReservation));
    EXPECT_EQ(trades().kept(), (std::vector { named, trade(secondReservation) }));

    // The file of an older app: the same trade with no name in it.
    nlohmann::json older = nlohmann::json::parse(named.encoded());
    older.erase("peerName");
    EXPECT_EQ(decoded(older), trade(firstReservation));

    nlohmann::json emptyName = nlohmann::json::parse(named.encoded());
    emptyName["peerName"] = "";
    EXPECT_EQ(decoded(emptyName), std::nullopt);
}

// A reservation id names the trade's file: one that is no upper-case UUID is neither written nor read.
TEST_F(UntoldTradesTest, ATradeOfNoReservationIsNeitherKeptNorRead)
{
    UntoldTrade other = trade(firstReservation);
    other.reservationID = "../escape";
    EXPECT_THROW(trades().keep(other), pryltradestorage::TradeJournalError);
    EXPECT_EQ(UntoldTrade::decode(other.encoded()), std::nullopt);
}

} // namespace
