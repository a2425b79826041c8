#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// A replay proves each journaled mutation once, when its intent is applied, and every later record that
// reads the mutation reads that proof. A proof counts only while it is of its record's intent: a record
// changed afterwards is checked afresh, so every refusal stays a fresh check's.
namespace {

namespace story = journalstory;
using pryltradestorage::JournalEvent;
using pryltradestorage::TradeJournalAction;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalActionRecord;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalSnapshot;

// The request path up to the journaled deliver.
const std::vector<JournalEvent>& upToDeliver()
{
    static const std::vector<JournalEvent> events { story::reserved(), story::prepareReserve(),
        story::completeReserve(), story::requested(), story::peerCommitted(), story::prepared(),
        story::delivered(), story::prepareDeliver() };
    return events;
}

TradeJournalActionRecord& deliverRecord(TradeJournalSnapshot& snapshot)
{
    const auto found = std::ranges::find_if(snapshot.actions,
        [](const auto& record) { return record.intent.action == TradeJournalAction::deliver; });
    EXPECT_NE(found, snapshot.actions.end());
    return *found;
}

TEST(JournalIntentProof, EveryLaterRecordReadsTheProofMadeWhenTheMutationWasJournaled)
{
    story::Journal journal;
    journal.applyAll(upToDeliver());
    TradeJournalSnapshot prepared = *journal.snapshot();
    const auto proof = deliverRecord(prepared).proof;
    ASSERT_TRUE(proof);
    EXPECT_EQ(proof->intent, deliverRecord(prepared).intent);

    // Its answer, the synchronised save and the collect that names it all check against the deliver.
    journal.applyAll({ story::completeDeliver(), story::synchronized(), story::prepareCollect(),
        story::completeCollect(), story::collected() });
    TradeJournalSnapshot collected = *journal.snapshot();
    EXPECT_EQ(deliverRecord(collected).proof, proof);
    for (const TradeJournalActionRecord& record : collected.actions) {
        SCOPED_TRACE(std::string(rawValue(record.intent.action)));
        ASSERT_TRUE(record.proof);
        EXPECT_EQ(record.proven(), record.proof);
    }
}

// A record of the replayed snapshot whose deliver intent is changed by `change`; the record that follows.
struct StaleProofCase {
    const char* name;
    std::vector<JournalEvent> after;
    JournalEvent next;
};

void PrintTo(const StaleProofCase& row, std::ostream* out)
{
    *out << row.name;
}

class StaleProof : public testing::TestWithParam<StaleProofCase> { };

// Another image under the same operation and request digest: its request body no longer has that digest.
void otherImage(TradeJournalActionIntent& intent)
{
    const std::string marker = "\"image\":\"";
    std::vector<std::uint8_t>& data = intent.persistenceData;
    const auto image = std::search(data.begin(), data.end(), marker.begin(), marker.end());
    ASSERT_NE(image, data.end());
    auto& character = *(image + static_cast<std::ptrdiff_t>(marker.size()) + 100);
    character = character == 'A' ? 'B' : 'A';
}

TEST_P(StaleProof, RefusesAsWithoutAProof)
{
    story::Journal journal;
    journal.applyAll(upToDeliver());
    journal.applyAll(GetParam().after);
    TradeJournalSnapshot changed = *journal.snapshot();
    otherImage(deliverRecord(changed).intent);
    ASSERT_TRUE(deliverRecord(changed).proof);
    TradeJournalSnapshot unproven = changed;
    deliverRecord(unproven).proof.reset();

    const auto record = journal.next(GetParam().next);
    const std::string digest = story::digestOf(record);
    const auto fresh = journaltests::journalErrorOf([&] { record.applying(unproven, digest); });
    const auto kept = journaltests::journalErrorOf([&] { record.applying(changed, digest); });
    EXPECT_EQ(kept.errorCase(), fresh.errorCase());
    EXPECT_EQ(fresh.errorCase(), TradeJournalError::Case::invalidInput);
}

INSTANTIATE_TEST_SUITE_P(Table, StaleProof,
    testing::Values(StaleProofCase { "answer", {}, story::completeDeliver() },
        StaleProofCase {
            "collect", { story::completeDeliver(), story::synchronized() }, story::prepareCollect() }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
