/*
 * Holds the roster reader against a reference that reads the finished JSON tree, over two tables
 * of texts: one about members and structure, one about the grammar of JSON itself. A single
 * parameterized test runs both tables, turning each refusal into an empty optional so that
 * verdicts and rosters compare directly. Each case also states whether the text is to be accepted,
 * so the two readers cannot pass by sharing a wrong verdict. Small helpers wrap a fragment into a
 * complete frame, leaving that fragment as the only unusual part.
 */
#include "DOMRosterReference.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/tests/PresenceCartridges.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

using presencetest::localROM;
using prylpresence::TLSPresenceCodec::PresenceRoster;

// Only PresenceError counts as a refusal. Any other exception passes through and fails the test,
// so a reader cannot refuse a text with the wrong kind of error.
template <typename Read> std::optional<PresenceRoster> attempt(Read read)
{
    try {
        return read();
    } catch (const prylpresence::PresenceError&) {
        // Empty means refused. An accepted frame without peers still gives a roster, so the two
        // stay apart.
        return std::nullopt;
    }
}

// The closing brace is left off on purpose, so a case can add members or repeat one: appending
// ,"id":"blue"} makes blue the id that counts. It must stay above the tables, whose texts are
// built from it.
const std::string entry = R"({"o":true,"id":"red","rom":")" + localROM + R"(","g":1,"m":2,"x":3,"y":4)";

struct ReaderCase {
    // Becomes part of the test's name through caseName, so it must stay unique within its table
    // even after punctuation turns into underscores.
    const char* name;
    // A std::string keeps its own length, which the cases with NUL bytes inside the text need.
    std::string text;
    // Says only whether the frame as a whole is read without an error. What becomes of its entries
    // is checked against the reference.
    bool accepted;
};

// Texts where reading members as they stream by could part from reading the finished tree: repeated members
// (the last counts, whatever kinds they had), numbers of every form, nesting and the frame's own shape.
const ReaderCase readerCases[] = {
    { "plain", R"({"t":"peers","peers":[)" + entry + R"(}],"money":5})", true },
    { "repeated member of another kind", R"({"t":"peers","peers":[)" + entry + R"(,"id":7}]})", true },
    { "repeated id", R"({"t":"peers","peers":[)" + entry + R"(,"id":"blue"}]})", true },
    { "repeated list", R"({"t":"peers","peers":[)" + entry + R"(,"pt":["a","b"],"pt":["c",1,"d"]}]})", true },
    { "list replaced by a text", R"({"t":"peers","peers":[)" + entry + R"(,"pt":["a"],"pt":"b"}]})", true },
    { "list of more than six",
        R"({"t":"peers","peers":[)" + entry + R"(,"pd":["1",{"a":"2"},"3","4","5","6","7","8"]}]})", true },
    { "follower repeated",
        R"({"t":"peers","peers":[)" + entry
            + R"(,"fl":{"s":1,"f":0,"sh":true,"fe":false},"fl":{"s":2,"f":0,"sh":true}}]})",
        true },
    { "follower member repeated",
        R"({"t":"peers","peers":[)" + entry + R"(,"fl":{"s":1,"f":0,"sh":true,"fe":false,"s":494}}]})",
        true },
    { "follower not an object", R"({"t":"peers","peers":[)" + entry + R"(,"fl":[1]}]})", true },
    { "integral floats", R"({"t":"peers","peers":[)" + entry + R"(,"g":1.0e1,"x":-3e0}],"money":1E2})",
        true },
    { "tiny float", R"({"t":"peers","peers":[)" + entry + R"(,"av":1e-400}]})", true },
    { "lowest integer as a float", R"({"t":"peers","peers":[)" + entry + R"(,"m":-9223372036854775809}]})",
        true },
    { "fraction anywhere", R"({"t":"peers","peers":[)" + entry + R"(}],"pad":[[0.5]]})", false },
    { "unsigned past the signed", R"({"t":"peers","peers":[],"n":9223372036854775808})", false },
    { "float past the signed", R"({"t":"peers","peers":[],"n":9223372036854775808.0})", false },
    { "float overflow", R"({"t":"peers","peers":[],"n":1e400})", false },
    { "peers repeated, last too long",
        R"({"t":"peers","peers":[],"peers":[)" + entry + "}" +
            [] {
                // One real entry and 255 zeros make 256 elements in the last list, which is
                // refused although the first list was empty.
                std::string more;
                for (int index = 0; index < 255; ++index)
                    more += ",0";
                return more;
            }()
            + "]}",
        false },
    { "peers repeated, last short",
        R"({"t":"peers","peers":[)" +
            [] {
                // The first list has 301 elements, but the second replaces it with a single one. A
                // reader that refused as soon as the first list grew too long would part from the
                // reference here.
                std::string many = "0";
                for (int index = 0; index < 300; ++index)
                    many += ",0";
                return many;
            }()
            + R"(],"peers":[)" + entry + "}]}",
        true },
    { "peers replaced by an object", R"({"t":"peers","peers":[)" + entry + R"(}],"peers":{}})", false },
    { "type repeated", R"({"t":"hi","peers":[],"t":"peers"})", true },
    { "type last wrong", R"({"t":"peers","peers":[],"t":"hi"})", false },
    { "escaped keys",
        R"({"\u0074":"peers","peers":[{"\u006f":true,"id":"r\u0065d","rom":")" + localROM
            + R"(","g":1,"m":2,"x":3,"y":4}]})",
        true },
    { "entries of other kinds", R"({"t":"peers","peers":[null,1,"a",[],)" + entry + "}]}", true },
    { "money of another kind", R"({"t":"peers","peers":[],"money":"5"})", true },
    { "not an object", R"([{"t":"peers","peers":[]}])", false },
    { "trailing text", R"({"t":"peers","peers":[]} x)", false },
    { "byte order mark",
        "\xEF\xBB\xBF"
        R"({"t":"peers","peers":[]})",
        true },
    { "broken text", R"({"t":"peers","peers":[],"n":"\ud800"})", false },
    // The frame itself is the first level.
    { "nesting at the limit",
        R"({"t":"peers","peers":[],"pad":)" + std::string(platform::deepestJson - 1, '[')
            + std::string(platform::deepestJson - 1, ']') + "}",
        true },
    { "nesting past the limit",
        R"({"t":"peers","peers":[],"pad":)" + std::string(4000, '[') + std::string(4000, ']') + "}", false },
    { "number a repeated key replaces", R"({"t":"peers","peers":[{"y":3.5,"y":false}]})", false },
};

// A roster whose first entry is named by the JSON text `name`, to see how texts are read.
std::string named(const std::string& name)
{
    // The name goes in raw, so it must bring its own quotes and may be malformed. The rest closes
    // the entry, the list and the frame.
    return R"({"t":"peers","peers":[)" + entry + R"(,"name":)" + name + "}]}";
}

// A roster whose frame carries the JSON value `value` in a member nobody reads, to see what a text refuses.
std::string carrying(const std::string& value)
{
    // The entry is closed first, so the value sits in the frame itself. It goes in raw:
    // carrying("01") ends in "pad":01} and must be refused for its leading zero, even though the
    // member is not used.
    return R"({"t":"peers","peers":[)" + entry + R"(}],"pad":)" + value + "}";
}

// The text itself: escapes, UTF-8, numbers, literals and the grammar around them, as the strict reader takes
// them.
const ReaderCase lexicalCases[] = {
    { "every escape", named(R"("\"\\\/\b\f\n\r\t\u00e9\u00C9\ud83d\ude00\u0000")"), true },
    { "UTF-8 of every length", named("\"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\x7F\""), true },
    { "lone low surrogate", named(R"("\udc00")"), false },
    { "high surrogate before a letter", named(R"("\ud800\u0041")"), false },
    { "high surrogate at the end", named(R"("\ud800")"), false },
    { "short escape", named(R"("\u00e")"), false },
    { "unknown escape", named(R"("\x41")"), false },
    { "overlong two bytes", named("\"\xC0\xAF\""), false },
    { "overlong three bytes", named("\"\xE0\x80\xAF\""), false },
    { "encoded surrogate", named("\"\xED\xA0\x80\""), false },
    { "past the last code point", named("\"\xF4\x90\x80\x80\""), false },
    { "stray continuation", named("\"\x80\""), false },
    { "sequence cut by the quote", named("\"\xE2\x82\""), false },
    { "lead byte of five", named("\"\xF8\x88\x80\x80\x80\""), false },
    { "control character", named("\"a\x01\""), false },
    { "raw line break", named("\"a\nb\""), false },
    { "nul byte", named(std::string("\"a\0b\"", 5)), false },
    { "unclosed text", R"({"t":"peers","peers":[],"pad":"abc)", false },
    { "white space of every kind", " \t\r\n{ \"t\" :\t\"peers\" ,\n\"peers\"\r: [ ] } \n", true },
    { "largest integers", carrying("[9223372036854775807,-9223372036854775808,1234567890123456789]"), true },
    { "integral float forms", carrying("[0.0,-0,-0.0,1E+2,2e-0,100e-2]"), true },
    { "leading zero", carrying("01"), false },
    { "minus alone", carrying("-"), false },
    { "minus before a letter", carrying("-a"), false },
    { "plus sign", carrying("+1"), false },
    { "point without digits", carrying("1."), false },
    { "point first", carrying(".5"), false },
    { "exponent without digits", carrying("1e+"), false },
    { "literals", carrying("[true,false,null]"), true },
    { "short literal", carrying("tru"), false },
    { "capital literal", carrying("True"), false },
    { "trailing comma", carrying("[1,]"), false },
    { "missing colon", R"({"t":"peers","peers" []})", false },
    { "key of another kind", R"({"t":"peers","peers":[],1:2})", false },
    { "comment", R"({"t":"peers","peers":[]/**/})", false },
    { "unclosed", R"({"t":"peers","peers":[])", false },
    { "closed by the other bracket", R"({"t":"peers","peers":[}})", false },
    { "partial byte order mark",
        "\xEF\xBB"
        R"({"t":"peers","peers":[]})",
        false },
    { "NUL byte after the frame", std::string(R"({"t":"peers","peers":[]} )") + '\0' + "x", true },
    { "NUL byte inside the frame", std::string(R"({"t":"peers","peers":[])") + '\0' + "}", false },
    { "NUL byte first", std::string(1, '\0') + R"({"t":"peers","peers":[]})", false },
    { "empty", "", false },
    { "only white space", " \n", false },
};

// Needs no state of its own; both tables are instantiated on it below.
class RosterReader : public ::testing::TestWithParam<ReaderCase> { };

TEST_P(RosterReader, AgreesWithTheWholeTree)
{
    const ReaderCase& c = GetParam();
    // Both readers get the same text, player id and ROM, so a difference can only come from how
    // they read.
    auto read = attempt([&] { return prylpresence::TLSPresenceCodec::roster(c.text, "me", localROM); });
    auto reference = attempt([&] { return prylpresence::testing::domRoster(c.text, "me", localROM); });
    // Compares with the table first and the reference second. A fraction such as 0.5 in an unused
    // member must give false here and two empty results below.
    EXPECT_EQ(read.has_value(), c.accepted);
    EXPECT_EQ(read, reference);
}

// Test names may hold only letters, digits and underscores, so "UTF-8 of every length" becomes
// UTF_8_of_every_length.
std::string caseName(const ::testing::TestParamInfo<ReaderCase>& info)
{
    std::string name = info.param.name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// The prefix leads the full name, as in Texts/RosterReader.AgreesWithTheWholeTree/plain, which
// helps to run one case alone.
INSTANTIATE_TEST_SUITE_P(Texts, RosterReader, ::testing::ValuesIn(readerCases), caseName);
// A prefix of its own keeps these names apart from those of the first table, even if both used the
// same case name.
INSTANTIATE_TEST_SUITE_P(Lexical, RosterReader, ::testing::ValuesIn(lexicalCases), caseName);

} // namespace
