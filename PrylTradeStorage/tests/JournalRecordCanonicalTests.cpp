#include "Platform/CanonicalJson.hpp"
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"
#include "PrylTradeStorage/trade/JournalRecord.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

// A record is read straight from its canonical text, and texts its writer never writes are refused: canonical
// JSON that is not the canonical text of the record it reads as, which a decoder taking a member, a null or
// Base64 bits its writer would not write would let through, and other JSON.
namespace {

namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::JournalRecord;

// The plan and debt of an evolving trade, whose optional members the service's own codecs read.
std::vector<JournalEvent> evolvingTradeEvents()
{
    auto plan = std::get<JournalEvent::Prepared>(story::prepared().value).plan;
    plan.evolutionSavePatches = { pryltrade::TradeEvolutionSavePatch(1, 16, { 1 }, { 2 }, std::nullopt) };
    auto debt = std::get<JournalEvent::Committed>(story::committed().value).debt;
    pryltrade::ServiceTradeEvolutionAuthorization evolution;
    evolution.received = { 1, 2, 3, 4 };
    debt.evolution = evolution;
    return { { JournalEvent::Prepared { plan } }, { JournalEvent::Committed { debt } } };
}

// A record of every event the journal writes.
std::vector<JournalRecord> everyKindOfRecord()
{
    std::vector<JournalEvent> events;
    for (const auto& trade : { story::collectedTrade(), story::abortedTrade(), story::cancelledTrade(),
             story::declinedTrade(), evolvingTradeEvents() })
        events.insert(events.end(), trade.begin(), trade.end());
    for (const JournalEvent& event : { story::reprepared(), story::adopted(story::nextReservation()),
             story::adoptedDelivered(story::nextReservation()), story::reservedAfterCollected(),
             story::reservedAfterAborted(), story::reservedAfterCancelled(), story::committed(),
             story::released(pryltradestorage::TradeJournalReleaseReason::expired) })
        events.push_back(event);
    std::vector<JournalRecord> records;
    for (std::size_t index = 0; index < events.size(); ++index)
        records.push_back({ JournalRecord::currentSchema, story::scope(), index + 1,
            index == 0 ? std::nullopt : std::optional(std::string(64, 'd')), events[index] });
    return records;
}

std::string jsonOf(const JournalRecord& record)
{
    const auto payload = record.encoded().payload;
    return { payload.begin(), payload.end() };
}

std::vector<std::uint8_t> fileOf(const std::string& json)
{
    return pryltradestorage::JournalFrame::seal(
        JournalRecord::magic, std::vector<std::uint8_t>(json.begin(), json.end()));
}

// Whether reading `json` straight from the text gives no record: it is left to the tree reader or refused.
bool noRecordStraightFrom(const std::string& json)
{
    try {
        return !JournalRecord::fromCanonicalText(json);
    } catch (const std::exception&) {
        return true;
    }
}

TEST(CanonicalRecordText, EveryKindOfRecordIsReadStraightFromItsText)
{
    for (const JournalRecord& record : everyKindOfRecord()) {
        const std::string json = jsonOf(record);
        EXPECT_EQ(JournalRecord::fromCanonicalText(json), record) << json;
        EXPECT_EQ(JournalRecord::decode(fileOf(json)).record, record) << json;
    }
}

TEST(CanonicalRecordText, TextBeyondPlainBytesIsLeftToTheTreeReader)
{
    // Canonical text keeps UTF-8 as it is and escapes a quote: both still read, through the tree.
    for (const std::string requestID : { "r\xC3\xA9quest", "a\"quote" }) {
        const JournalRecord record { JournalRecord::currentSchema, story::scope(), 1, std::nullopt,
            { JournalEvent::Requested { requestID } } };
        const std::string json = jsonOf(record);
        EXPECT_EQ(JournalRecord::fromCanonicalText(json), std::nullopt) << json;
        EXPECT_EQ(JournalRecord::decode(fileOf(json)).record, record) << json;
    }
}

// Each object of `text` with one more member last, "~" sorting after every key the writer writes.
std::vector<std::string> withAMemberAdded(const std::string& text)
{
    std::vector<std::string> edited;
    std::vector<std::size_t> opened;
    bool quoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '"')
            quoted = !quoted;
        else if (!quoted && text[at] == '{')
            opened.push_back(at);
        else if (!quoted && text[at] == '}') {
            const bool empty = opened.back() + 1 == at;
            opened.pop_back();
            edited.push_back(text.substr(0, at) + (empty ? "" : ",") + "\"~\":0" + text.substr(at));
        }
    }
    return edited;
}

// Each Base64 text of `text` that ends in padding with the last bit its padding leaves unused set.
std::vector<std::string> withStrayBase64Bits(const std::string& text)
{
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> edited;
    for (std::size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 1)) {
        const std::size_t last = text[at - 1] == '=' ? at - 2 : at - 1;
        std::string changed = text;
        changed[last] = alphabet[alphabet.find(text[last]) | 1];
        edited.push_back(std::move(changed));
    }
    return edited;
}

// Each optional member the writer leaves out of a plan or a debt written as null, where the record has
// such an object without it.
std::vector<std::string> withANullMember(const std::string& text)
{
    std::vector<std::string> edited;
    // A plan's patches sort between its cartridge token and its lineage, a debt's evolution before "gave".
    const std::size_t token = text.find("\"cartridgeToken\":\"");
    const std::size_t tokenEnd = token == std::string::npos ? token : text.find('"', token + 18);
    if (tokenEnd != std::string::npos && text.compare(tokenEnd + 1, 11, ",\"lineage\":") == 0
        && text.find("evolutionSavePatches") == std::string::npos)
        edited.push_back(
            text.substr(0, tokenEnd + 2) + "\"evolutionSavePatches\":null," + text.substr(tokenEnd + 2));
    const std::size_t debt = text.find("\"gave\":");
    if (debt != std::string::npos && text.find("\"evolution\"") == std::string::npos)
        edited.push_back(text.substr(0, debt) + "\"evolution\":null," + text.substr(debt));
    return edited;
}

// `text` with its first `from` replaced by `to`; nothing when it holds none.
std::vector<std::string> replacingFirst(const std::string& text, std::string_view from, std::string_view to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        return {};
    return { text.substr(0, at) + std::string(to) + text.substr(at + from.size()) };
}

// The record's revision and schema, which follow each other, in the other order.
std::vector<std::string> withTwoMembersSwapped(const std::string& text)
{
    const std::size_t revision = text.find(",\"revision\":");
    const std::size_t schema = text.find(",\"schema\":3", revision);
    return { text.substr(0, revision) + ",\"schema\":3" + text.substr(revision, schema - revision)
        + text.substr(schema + 11) };
}

struct EditCase {
    const char* name;
    std::function<std::vector<std::string>(const std::string&)> edits;
    // Whether the edits are canonical JSON of the plainest kind, which only the decoders can refuse.
    bool plain;
};

class NonCanonicalRecordText : public testing::TestWithParam<EditCase> { };

TEST_P(NonCanonicalRecordText, IsACorruptJournal)
{
    std::size_t refused = 0;
    for (const JournalRecord& record : everyKindOfRecord()) {
        for (const std::string& edited : GetParam().edits(jsonOf(record))) {
            ASSERT_EQ(platform::plainCanonicalJson(edited).has_value(), GetParam().plain) << edited;
            EXPECT_TRUE(noRecordStraightFrom(edited)) << edited;
            EXPECT_EQ(
                journaltests::journalErrorOf([&] { JournalRecord::decode(fileOf(edited)); }).errorCase(),
                pryltradestorage::TradeJournalError::Case::corruptJournal)
                << edited;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, NonCanonicalRecordText,
    testing::Values(EditCase { "aMemberInAnyObject", withAMemberAdded, true },
        EditCase { "strayBitsInAnyBase64Text", withStrayBase64Bits, true },
        EditCase { "anOptionalMemberAsNull", withANullMember, true },
        EditCase { "twoMembersSwapped", withTwoMembersSwapped, false },
        EditCase { "aSpaceAfterAColon",
            [](const std::string& text) { return replacingFirst(text, "\":", "\": "); }, false },
        EditCase { "anEscapedLetterInAKey",
            [](const std::string& text) { return replacingFirst(text, "\"event\"", "\"\\u0065vent\""); },
            false },
        EditCase { "anIntegerWithAFraction",
            [](const std::string& text) { return replacingFirst(text, "\"schema\":3", "\"schema\":3.0"); },
            false },
        EditCase { "anIntegerWithALeadingZero",
            [](const std::string& text) { return replacingFirst(text, "\"schema\":3", "\"schema\":03"); },
            false },
        EditCase { "textAfterTheRecord",
            [](const std::string& text) { return std::vector<std::string> { text + "{}" }; }, false }),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

} // namespace
