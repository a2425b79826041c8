#include "Platform/JsonReading.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryValue.hpp"
#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylServices/WireJson.hpp"
#include "PrylServices/social/SocialJSON.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveRecord.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Arrays nested this deep overflowed the stack of the walks of parsed values, yet fit in the size limits of
// a journal record (327,680 bytes) and of a ferry body (180,224 bytes).
constexpr std::size_t journalDepth = 150'000;
constexpr std::size_t ferryDepth = 90'000;

std::string nested(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

// What `read` did with the text: "accepted", or the error it threw as its type names it and what it says.
std::string outcome(const std::function<void()>& read)
{
    try {
        read();
        return "accepted";
    } catch (const nlohmann::json::parse_error& error) {
        return std::string("parse error: ") + error.what();
    } catch (const prylferry::FerryJsonError& error) {
        return std::string("ferry JSON error: ") + error.what();
    } catch (const pryltradestorage::TradeJournalError& error) {
        return error.errorCase() == pryltradestorage::TradeJournalError::Case::corruptJournal
            ? "corrupt journal"
            : "journal error";
    } catch (const prylservices::WireDecodeError& error) {
        return error.errorCase() == prylservices::WireDecodeError::Case::notJson ? "not JSON" : "wire error";
    } catch (const prylpresence::PresenceError& error) {
        return error.errorCase() == prylpresence::PresenceError::invalidMessage ? "invalid message"
                                                                                : "presence error";
    }
}

struct EntryPoint {
    const char* name;
    std::function<void(const std::string& text)> read;
    std::string refusal;
    std::size_t depth = journalDepth;
};

const std::string tooDeep = "nesting deeper than " + std::to_string(platform::deepestJson) + " levels";

const std::vector<EntryPoint> entryPoints {
    { "reader", [](const std::string& text) { platform::parseJsonOrThrow(text); }, "parse error: " },
    { "ordinarySaveRecordFile",
        [](const std::string& text) {
            pryltradestorage::OrdinarySaveRecord::decode(pryltradestorage::JournalFrame::seal(
                pryltradestorage::OrdinarySaveRecord::magic, bytes(text)));
        },
        "corrupt journal" },
    { "ferryValue", [](const std::string& text) { prylferry::FerryValue::decode(bytes(text)); },
        "ferry JSON error: " },
    { "recoveredFerryRequest",
        [](const std::string& text) { prylferry::FerryRequest::recovered(bytes(text)); },
        "ferry JSON error: ", ferryDepth },
    { "socialExchangeReply",
        [](const std::string& text) { prylservices::social::SocialJSON::parse(bytes(text)); },
        "parse error: " },
    { "serviceReply", [](const std::string& text) { prylservices::wirejson::parse(text); }, "not JSON" },
    { "presenceRoster",
        [](const std::string& text) {
            prylpresence::TLSPresenceCodec::roster(
                R"({"t":"peers","peers":[)" + text + "]}", "me", "f3ae088181bf583e55daf962a92bb46f4f1d07b7");
        },
        "invalid message" },
};

class DeeplyNestedJson : public testing::TestWithParam<EntryPoint> { };

// Each reader of outside JSON refuses a value nested past the limit as it refuses any text that is not JSON,
// in its own words; those that pass the parser's words on say why.
TEST_P(DeeplyNestedJson, IsRefusedAsNoJsonAtEveryEntryPoint)
{
    const EntryPoint& entry = GetParam();
    const std::string said = outcome([&] { entry.read(nested(entry.depth)); });
    EXPECT_TRUE(said.starts_with(entry.refusal)) << said;
    if (entry.refusal.ends_with(": "))
        EXPECT_NE(said.find(tooDeep), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Table, DeeplyNestedJson, testing::ValuesIn(entryPoints),
    [](const testing::TestParamInfo<EntryPoint>& info) { return std::string(info.param.name); });

} // namespace
