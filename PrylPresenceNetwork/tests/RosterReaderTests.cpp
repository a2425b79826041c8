#include "DOMRosterReference.hpp"

#include "PrylPresenceNetwork/PresenceError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

using prylpresence::TLSPresenceCodec::PresenceRoster;

const std::string localROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

template <typename Read> std::optional<PresenceRoster> attempt(Read read)
{
    try {
        return read();
    } catch (const prylpresence::PresenceError&) {
        return std::nullopt;
    }
}

const std::string entry = R"({"o":true,"id":"red","rom":")" + localROM + R"(","g":1,"m":2,"x":3,"y":4)";

struct ReaderCase {
    const char* name;
    std::string text;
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
    { "deep nesting",
        R"({"t":"peers","peers":[],"pad":)" + std::string(4000, '[') + std::string(4000, ']') + "}", true },
};

class RosterReader : public ::testing::TestWithParam<ReaderCase> { };

TEST_P(RosterReader, AgreesWithTheWholeTree)
{
    const ReaderCase& c = GetParam();
    auto read = attempt([&] { return prylpresence::TLSPresenceCodec::roster(c.text, "me", localROM); });
    auto reference = attempt([&] { return prylpresence::testing::domRoster(c.text, "me", localROM); });
    EXPECT_EQ(read.has_value(), c.accepted);
    EXPECT_EQ(read, reference);
}

INSTANTIATE_TEST_SUITE_P(Texts, RosterReader, ::testing::ValuesIn(readerCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

} // namespace
