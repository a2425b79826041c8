/*
 * Checks the layout of a head file in both directions: what a head encodes to, and which files
 * decode refuses. The expected files are assembled by hand from an eight-character magic, the
 * digest of the JSON text and the text itself, so the encoder is not compared with its own output.
 * The damage table then breaks either that frame or the text inside a correctly digested one, and
 * expects corruptJournal for each row.
 */
#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/disk/JournalHead.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

#include <gtest/gtest.h>

namespace {

using journaltests::Bytes;
using pryltradestorage::JournalHead;
using pryltradestorage::TradeJournalError;

const std::string headScopeKey(64, 'c');
const std::string headDigest(64, 'd');

// A head file around an arbitrary JSON text, with a correct digest.
Bytes headFileAround(const std::string& json)
{
    const std::string digest = pryltradestorage::JournalCodec::digest(Bytes(json.begin(), json.end()));
    const std::string text = "QUORTHD3" + digest + json;
    return { text.begin(), text.end() };
}

TEST(JournalHead, EncodesItsFramingAndReadsItBack)
{
    const JournalHead head { headScopeKey, 7, headDigest };
    const Bytes bytes = head.encoded();
    const std::string json
        = R"({"digest":")" + headDigest + R"(","revision":7,"scopeKey":")" + headScopeKey + R"("})";
    EXPECT_EQ(bytes, headFileAround(json));
    EXPECT_EQ(JournalHead::decode(bytes), head);

    // Revision 0 goes without a digest; the table below refuses 0 with a digest and 1 without.
    const JournalHead empty { headScopeKey, 0, std::nullopt };
    EXPECT_EQ(JournalHead::decode(empty.encoded()), empty);
}

// The fuzz targets frame their inputs with `seal`: any text, canonical or not, gets the file around it.
TEST(JournalFrame, SealsAnyTextAsItsFile)
{
    const std::string canonical = R"({"revision":0,"scopeKey":")" + headScopeKey + R"("})";
    for (const std::string& json :
        { canonical, std::string(R"({ "revision": 0 })"), std::string("not json") })
        EXPECT_EQ(pryltradestorage::JournalFrame::seal("QUORTHD3", Bytes(json.begin(), json.end())),
            headFileAround(json));
}

struct DamagedHead {
    const char* name;
    Bytes bytes;
};

class DamagedHeadFile : public testing::TestWithParam<DamagedHead> { };

TEST_P(DamagedHeadFile, IsCorrupt)
{
    EXPECT_EQ(journaltests::journalErrorOf([] { JournalHead::decode(GetParam().bytes); }).errorCase(),
        TradeJournalError::Case::corruptJournal);
}

Bytes withByteChanged(Bytes bytes, std::size_t index)
{
    // Flipping the lowest bit always alters the byte, and working on the by-value copy leaves
    // goodHead intact for the other rows.
    bytes[index] ^= 0x01;
    return bytes;
}

// Built from the two strings above, which must stay ahead of it because globals in one file are
// initialised in order of definition.
const Bytes goodHead = JournalHead { headScopeKey, 3, headDigest }.encoded();
// Begins with the quote that closes the digest, so the extraSpace row differs from the text of
// goodHead by one space after the first colon.
const std::string goodJsonTail = R"(","revision":3,"scopeKey":")" + headScopeKey + R"("})";

// The header length 72 is the 8 magic characters plus the 64 of the digest. Index 7 turns the
// magic's last 3 into 2, index 10 falls in the digest, and the third byte from the end turns the
// last c of the scope key into b, still a well-formed key, so only the digest can reveal it. Rows
// made with headFileAround carry a matching digest, so there the refusal has to come from the
// text.
INSTANTIATE_TEST_SUITE_P(Table, DamagedHeadFile,
    testing::Values(DamagedHead { "empty", {} },
        DamagedHead { "headerOnly", Bytes(goodHead.begin(), goodHead.begin() + 72) },
        DamagedHead { "truncated", Bytes(goodHead.begin(), goodHead.end() - 1) },
        DamagedHead { "wrongMagic", withByteChanged(goodHead, 7) },
        DamagedHead { "digestMismatch", withByteChanged(goodHead, 10) },
        DamagedHead { "payloadFlipped", withByteChanged(goodHead, goodHead.size() - 3) },
        DamagedHead { "revisionZeroWithDigest",
            headFileAround(
                R"({"digest":")" + headDigest + R"(","revision":0,"scopeKey":")" + headScopeKey + R"("})") },
        DamagedHead { "revisionOneWithoutDigest",
            headFileAround(R"({"revision":1,"scopeKey":")" + headScopeKey + R"("})") },
        DamagedHead { "extraSpace", headFileAround(R"({"digest": ")" + headDigest + goodJsonTail) },
        DamagedHead { "keysOutOfOrder",
            headFileAround(
                R"({"revision":3,"digest":")" + headDigest + R"(","scopeKey":")" + headScopeKey + R"("})") },
        DamagedHead { "extraMember",
            headFileAround(R"({"digest":")" + headDigest + R"(","extra":1,"revision":3,"scopeKey":")"
                + headScopeKey + R"("})") },
        DamagedHead { "revisionAboveLimit",
            headFileAround(R"({"digest":")" + headDigest + R"(","revision":10001,"scopeKey":")" + headScopeKey
                + R"("})") },
        DamagedHead {
            "negativeRevision", headFileAround(R"({"revision":-1,"scopeKey":")" + headScopeKey + R"("})") },
        DamagedHead { "upperCaseScopeKey",
            headFileAround(R"({"digest":")" + headDigest + R"(","revision":3,"scopeKey":")"
                + std::string(64, 'C') + R"("})") },
        DamagedHead { "shortDigest",
            headFileAround(R"({"digest":"abc","revision":3,"scopeKey":")" + headScopeKey + R"("})") },
        DamagedHead { "notJson", headFileAround("not json at all") },
        DamagedHead { "tooLong",
            headFileAround(R"({"digest":")" + headDigest + R"(","revision":3,"scopeKey":")" + headScopeKey
                + R"(",)" + std::string(4100, ' ') + "}") }),
    [](const testing::TestParamInfo<DamagedHead>& info) { return info.param.name; });

// The limit is inclusive: 10000 reads back here, while the table refuses 10001.
TEST(JournalHead, TheLargestRevisionIsAccepted)
{
    const JournalHead head { headScopeKey, 10000, headDigest };
    EXPECT_EQ(JournalHead::decode(head.encoded()), head);
}

} // namespace
