/*
 * Checks the text frames that the presence codec writes and reads, without a socket. Outgoing
 * frames are parsed back and compared as JSON, and a frame that must not be written has to raise
 * the codec's invalidMessage error. Incoming rosters are built from peerEntry(), changed in one
 * place, wrapped by roster() and read as player "me". The roster tests separate three outcomes: a
 * bad optional member falls back to a default, a bad entry is dropped while its neighbours stay,
 * and a bad frame is refused whole.
 */
#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/tests/PresenceCartridges.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using prylpresence::PresenceError;
using prylpresence::PresencePosition;
namespace Codec = prylpresence::TLSPresenceCodec;
using presencetest::localROM;

// Forty lowercase hex digits, a form the roster reader takes from a peer. The same length in
// capitals gets an entry dropped.
const std::string otherROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

// A position that the codec accepts as it stands, so a test that changes one field knows that
// field caused the outcome. Avatar and follower stay unset, because their presence adds members to
// the frame.
PresencePosition walkingPosition()
{
    PresencePosition position;
    position.mapGroup = 3;
    position.mapNum = 1;
    position.x = 10;
    position.y = 12;
    position.facing = 2;
    position.inOverworld = true;
    position.trainerName = "MAY";
    position.party = { "TORCHIC", "ZIGZAGOON" };
    position.partyDetails = { "255:5", "12.5:3" };
    position.priority = 1;
    position.gender = 1;
    return position;
}

// Compares by content: parsing removes the order of the members and the escapes. An error raised
// by the codec passes through to the caller, which the bounds test relies on.
json positionFrame(const PresencePosition& position)
{
    return json::parse(Codec::position(position, "me", "May", localROM));
}

// True only for a PresenceError whose case is invalidMessage. A PresenceError of another case
// gives false, and an exception of another type leaves the function and fails the test, so neither
// is mistaken for a refusal.
bool codecRefuses(const std::function<void()>& write)
{
    try {
        write();
        return false;
    } catch (const PresenceError& error) {
        return error.errorCase() == PresenceError::invalidMessage;
    }
}

TEST(TLSPresenceCodec, HelloCarriesTheHeaderAndChatAnnouncement)
{
    auto frame = json::parse(Codec::hello("me", "May/Ruby", localROM));
    EXPECT_EQ(frame,
        (json { { "t", "hi" }, { "id", "me" }, { "name", "May/Ruby" }, { "rom", localROM }, { "chat", 1 },
            { "follower_max", 493 } }));
    // Searches the raw text, because the parsed frame can't show this: "\/" and "/" parse to the
    // same string. The name has to go out with its slash escaped.
    EXPECT_NE(Codec::hello("me", "May/Ruby", localROM).find("May\\/Ruby"), std::string::npos);
    // A name that is too long is refused when written, not cut: 33 bytes fail and 32 pass. The
    // roster reader treats a peer's long name differently and cuts it to 32 characters.
    EXPECT_TRUE(codecRefuses([] { Codec::hello("me", std::string(33, 'a'), localROM); }));
    EXPECT_NO_THROW(Codec::hello("me", std::string(32, 'a'), localROM));
    EXPECT_TRUE(codecRefuses([] { Codec::hello("m e", "May", localROM); }));
    EXPECT_TRUE(codecRefuses([] { Codec::hello("me", "May", ""); }));
    EXPECT_TRUE(codecRefuses([] { Codec::hello("me", "Ma\ny", localROM); }));
}

// A player outside the overworld gives away nothing of the place last held. Map 3/1, tile 10/12
// and facing 2 become -1/-1, 0/0 and 1, and the trainer, party, avatar and follower members are
// missing altogether. Having no position at all gives the same frame.
TEST(TLSPresenceCodec, PositionOutsideTheOverworldIsTheFixedOffMapFrame)
{
    auto position = walkingPosition();
    position.inOverworld = false;
    position.avatar = 4;
    position.follower = prylpresence::PresenceFollower { 25, 0, true, false };
    json offMap { { "t", "p" }, { "id", "me" }, { "name", "May" }, { "rom", localROM }, { "g", -1 },
        { "m", -1 }, { "x", 0 }, { "y", 0 }, { "f", 1 }, { "o", false } };
    EXPECT_EQ(positionFrame(position), offMap);
    EXPECT_EQ(json::parse(Codec::position(std::nullopt, "me", "May", localROM)), offMap);
}

TEST(TLSPresenceCodec, PositionInTheOverworldCarriesEveryField)
{
    auto position = walkingPosition();
    // Set while there is no avatar yet. The whole frame is compared below, so this also shows that
    // "aw" is left out until an avatar is present.
    position.wheelie = true;
    auto frame = positionFrame(position);
    EXPECT_EQ(frame,
        (json { { "t", "p" }, { "id", "me" }, { "name", "May" }, { "rom", localROM }, { "g", 3 }, { "m", 1 },
            { "x", 10 }, { "y", 12 }, { "f", 2 }, { "o", true }, { "tn", "MAY" },
            { "pt", { "TORCHIC", "ZIGZAGOON" } }, { "pd", { "255:5", "12.5:3" } }, { "pr", 1 },
            { "gd", 1 } }));

    // With an avatar, both "av" and the wheelie flag set above appear, and the follower becomes an
    // object of its four fields.
    position.avatar = 7;
    position.follower = prylpresence::PresenceFollower { 25, 3, true, false };
    frame = positionFrame(position);
    EXPECT_EQ(frame["av"], 7);
    EXPECT_EQ(frame["aw"], true);
    EXPECT_EQ(frame["fl"], (json { { "s", 25 }, { "f", 3 }, { "sh", true }, { "fe", false } }));
}

// Each case changes one field of a valid position to a value at or just past a limit. An outgoing
// value out of range raises an error instead of being moved to the nearest legal one: x may be
// 32767, while 32768 is refused and not sent as 32767.
TEST(TLSPresenceCodec, PositionBoundsAreCheckedNotClamped)
{
    struct Case {
        const char* what;
        std::function<void(PresencePosition&)> change;
        bool accepted;
    };
    for (const auto& item : std::vector<Case> {
             { "map group -1", [](auto& p) { p.mapGroup = -1; }, true },
             { "map group -2", [](auto& p) { p.mapGroup = -2; }, false },
             { "map number 65536", [](auto& p) { p.mapNum = 65536; }, false },
             { "x 32767", [](auto& p) { p.x = 32767; }, true },
             { "x 32768", [](auto& p) { p.x = 32768; }, false },
             { "y -32769", [](auto& p) { p.y = -32769; }, false },
             { "facing 256", [](auto& p) { p.facing = 256; }, false },
             { "priority 4", [](auto& p) { p.priority = 4; }, false },
             { "gender 2", [](auto& p) { p.gender = 2; }, false },
             { "avatar 65535", [](auto& p) { p.avatar = 65535; }, true },
             { "avatar 65536", [](auto& p) { p.avatar = 65536; }, false },
             { "party of 7", [](auto& p) { p.party.assign(7, "A"); }, false },
             { "details of 7", [](auto& p) { p.partyDetails.assign(7, "1"); }, false },
             { "empty detail", [](auto& p) { p.partyDetails = { "" }; }, false },
             { "detail with a letter", [](auto& p) { p.partyDetails = { "12a" }; }, false },
             { "detail of 65 bytes", [](auto& p) { p.partyDetails = { std::string(65, '1') }; }, false },
             { "trainer name of 13", [](auto& p) { p.trainerName = std::string(13, 'A'); }, false },
             { "party entry with tab", [](auto& p) { p.party = { "A\tB" }; }, false },
             { "follower out of range",
                 [](auto& p) {
                     // The exception among these cases: an impossible follower does not make the
                     // codec refuse the position. The case checks acceptance alone, not what the
                     // frame then says about the follower.
                     p.follower = prylpresence::PresenceFollower { 999, 99 };
                 },
                 true },
             { "many combining marks",
                 [](auto& p) {
                     // One letter with 2000 combining marks is a single character to a reader but
                     // 4001 bytes long. A limit of twelve characters would let it through, so the
                     // refusal has to come from a measure other than the character count.
                     p.trainerName = "A";
                     for (int mark = 0; mark < 2000; ++mark)
                         p.trainerName += "\xcc\x81";
                 },
                 false },
         }) {
        auto position = walkingPosition();
        item.change(position);
        // The codec's error travels out of positionFrame() into codecRefuses(). The label tells
        // which case failed, since all of them share this line.
        EXPECT_EQ(!codecRefuses([&] { positionFrame(position); }), item.accepted) << item.what;
    }
}

TEST(TLSPresenceCodec, GoodbyeNamesThePlayer)
{
    EXPECT_EQ(json::parse(Codec::goodbye("me")), (json { { "t", "bye" }, { "id", "me" } }));
    EXPECT_TRUE(codecRefuses([] { Codec::goodbye(""); }));
}

// An entry with no optional members, which the reader accepts. Tests add, replace or erase members
// on top of it, so what is missing here shows the reader's defaults.
json peerEntry(const std::string& id)
{
    return json { { "o", true }, { "id", id }, { "rom", otherROM }, { "g", 1 }, { "m", 2 }, { "x", 3 },
        { "y", 4 } };
}

// Wraps the entries unchecked, so a test can also put malformed ones into an otherwise valid
// frame.
std::string roster(const json& entries)
{
    return json { { "t", "peers" }, { "peers", entries } }.dump();
}

// Reads as player "me" on localROM, which is why an entry with the id "me" counts as the local
// player's own. A frame refused as a whole raises PresenceError here; dropped entries merely
// shorten the result.
std::vector<prylpresence::PresencePeer> readRoster(const json& entries)
{
    return Codec::roster(roster(entries), "me", localROM).peers;
}

TEST(TLSPresenceCodec, RosterEntryDefaultsAndCuts)
{
    // With the optional members absent, the name becomes "Player", facing 1, priority 2 and gender
    // 0, while money, avatar and follower stay unset instead of becoming zero.
    auto peers = readRoster(json::array({ peerEntry("red") }));
    ASSERT_EQ(peers.size(), 1u);
    const auto& peer = peers[0];
    EXPECT_EQ(peer.id, "red");
    EXPECT_EQ(peer.name, "Player");
    EXPECT_EQ(peer.romID, otherROM);
    EXPECT_FALSE(peer.nuzlocke);
    EXPECT_FALSE(peer.money);
    EXPECT_EQ(peer.position.mapGroup, 1);
    EXPECT_EQ(peer.position.mapNum, 2);
    EXPECT_EQ(peer.position.x, 3);
    EXPECT_EQ(peer.position.y, 4);
    EXPECT_EQ(peer.position.facing, 1);
    EXPECT_TRUE(peer.position.inOverworld);
    EXPECT_EQ(peer.position.priority, 2);
    EXPECT_EQ(peer.position.gender, 0);
    EXPECT_FALSE(peer.position.avatar);
    EXPECT_FALSE(peer.position.follower);

    // Nearly every optional member is too long, too large or mixed, to show how each is brought
    // into range. Texts are cut, priority 9 is lowered to 3, and avatar 70000 is discarded, not
    // lowered.
    auto full = peerEntry("blue");
    full.update(json { { "name", std::string(40, 'n') }, { "tn", "ABCDEFGHIJKLMNO" }, { "f", 300 },
        { "pt", { "A", 5, "B", "C", "D", "E", "F", "G" } }, { "pd", { std::string(70, '1') } }, { "pr", 9 },
        { "gd", 1 }, { "av", 70000 }, { "aw", true }, { "money", 999999 }, { "nuzlocke", true },
        { "fl", { { "s", 25 }, { "f", 0 }, { "sh", false }, { "fe", true } } } });
    peers = readRoster(json::array({ full }));
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].name, std::string(32, 'n'));
    EXPECT_EQ(peers[0].position.trainerName, "ABCDEFGHIJKL");
    // Facing is taken as it came, although the writer refuses 256 for an outgoing position. Code
    // that uses a peer's facing can't rely on the outgoing range.
    EXPECT_EQ(peers[0].position.facing, 300);
    // Elements that aren't text are skipped before the limit of six applies. Of A, 5, B, C, D, E,
    // F, G the number goes first, then the first six texts A to F are kept. Cutting first would
    // have left only A to E.
    EXPECT_EQ(peers[0].position.party, (std::vector<std::string> { "A", "B", "C", "D", "E", "F" }));
    EXPECT_EQ(peers[0].position.partyDetails, (std::vector<std::string> { std::string(64, '1') }));
    EXPECT_EQ(peers[0].position.priority, 3);
    EXPECT_EQ(peers[0].position.gender, 1);
    EXPECT_FALSE(peers[0].position.avatar);
    EXPECT_TRUE(peers[0].position.wheelie);
    EXPECT_EQ(peers[0].money, 999999);
    EXPECT_TRUE(peers[0].nuzlocke);
    EXPECT_EQ(peers[0].position.follower, (prylpresence::PresenceFollower { 25, 0, false, true }));
}

// A faulty optional member costs that member, not the player. Wrong kind and wrong size can
// differ: priority -4 is raised to 0, while priority "1" is text and falls back to the default 2.
// A name that is empty or not text is replaced by the trainer name.
TEST(TLSPresenceCodec, RosterMemberFallbacks)
{
    struct Case {
        const char* what;
        json members;
        std::function<void(const prylpresence::PresencePeer&)> check;
    };
    for (const auto& item : std::vector<Case> {
             { "pr -4", { { "pr", -4 } }, [](auto& p) { EXPECT_EQ(p.position.priority, 0); } },
             { "pr text", { { "pr", "1" } }, [](auto& p) { EXPECT_EQ(p.position.priority, 2); } },
             { "gd 2", { { "gd", 2 } }, [](auto& p) { EXPECT_EQ(p.position.gender, 0); } },
             { "name empty, tn RED", { { "name", "" }, { "tn", "RED" } },
                 [](auto& p) { EXPECT_EQ(p.name, "RED"); } },
             { "name not text", { { "name", 5 }, { "tn", "RED" } },
                 [](auto& p) { EXPECT_EQ(p.name, "RED"); } },
             { "money 1000000", { { "money", 1000000 } }, [](auto& p) { EXPECT_FALSE(p.money); } },
             { "money -1", { { "money", -1 } }, [](auto& p) { EXPECT_FALSE(p.money); } },
             { "av 65535", { { "av", 65535 } }, [](auto& p) { EXPECT_EQ(p.position.avatar, 65535); } },
             { "aw text", { { "aw", "yes" } }, [](auto& p) { EXPECT_FALSE(p.position.wheelie); } },
             { "f text", { { "f", "up" } }, [](auto& p) { EXPECT_EQ(p.position.facing, 1); } },
             { "pt not array", { { "pt", "A" } }, [](auto& p) { EXPECT_TRUE(p.position.party.empty()); } },
             { "grapheme cut",
                 { { "tn",
                     "e\xcc\x81\xcc\x81"
                     "BCDEFGHIJKLM" } },
                 [](auto& p) {
                     // The letter with its two marks counts as one character, so with B to M there
                     // are thirteen and M is cut. The literal is split because a hex escape takes
                     // in every hex digit after it: "\x81" directly before "BCDEF" would be read
                     // as one overlong escape.
                     EXPECT_EQ(p.position.trainerName,
                         "e\xcc\x81\xcc\x81"
                         "BCDEFGHIJKL");
                 } },
         }) {
        auto entry = peerEntry("red");
        entry.update(item.members);
        auto peers = readRoster(json::array({ entry }));
        ASSERT_EQ(peers.size(), 1u) << item.what;
        item.check(peers[0]);
    }
}

// Each fault sits between two good entries, and both must come back in their order. A fault in a
// required member, in "nuzlocke" or in the follower removes the entry, unlike the optional members
// that fall back.
TEST(TLSPresenceCodec, RosterDropsUntrustedEntriesOneByOne)
{
    struct Case {
        const char* what;
        std::function<void(json&)> change;
    };
    for (const auto& item : std::vector<Case> {
             { "not an object", [](json& e) { e = json::array(); } },
             { "o false", [](json& e) { e["o"] = false; } },
             { "o missing", [](json& e) { e.erase("o"); } },
             { "local id", [](json& e) { e["id"] = "me"; } },
             { "bad id", [](json& e) { e["id"] = "r e d"; } },
             { "id missing", [](json& e) { e.erase("id"); } },
             { "uppercase rom", [](json& e) { e["rom"] = "F3AE088181BF583E55DAF962A92BB46F4F1D07B7"; } },
             { "g 70000", [](json& e) { e["g"] = 70000; } },
             { "x -32769", [](json& e) { e["x"] = -32769; } },
             { "y missing", [](json& e) { e.erase("y"); } },
             { "nuzlocke text", [](json& e) { e["nuzlocke"] = "yes"; } },
             { "species 494",
                 [](json& e) {
                     // One more than the follower_max of 493 that the hello frame announces.
                     e["fl"] = { { "s", 494 }, { "f", 0 }, { "sh", false }, { "fe", false } };
                 } },
             { "form 28",
                 [](json& e) {
                     e["fl"] = { { "s", 1 }, { "f", 28 }, { "sh", false }, { "fe", false } };
                 } },
             { "follower without fe",
                 [](json& e) {
                     // A follower needs all of its members. A missing "fe" isn't read as false but
                     // drops the entry.
                     e["fl"] = { { "s", 25 }, { "f", 0 }, { "sh", false } };
                 } },
             { "follower not object", [](json& e) { e["fl"] = 25; } },
         }) {
        auto bad = peerEntry("bad");
        item.change(bad);
        auto peers = readRoster(json::array({ peerEntry("first"), bad, peerEntry("last") }));
        ASSERT_EQ(peers.size(), 2u) << item.what;
        EXPECT_EQ(peers[0].id, "first");
        EXPECT_EQ(peers[1].id, "last");
    }
}

// A ROM equal to the local one is accepted without the hex form that other ROMs need: "custom-rom"
// passes here because the reader is given the same text.
TEST(TLSPresenceCodec, LocalROMIsTakenEvenIfUnusual)
{
    auto entry = peerEntry("red");
    entry["rom"] = "custom-rom";
    EXPECT_EQ(Codec::roster(roster(json::array({ entry })), "me", "custom-rom").peers.size(), 1u);
}

// Of two entries with one id the first wins, so x is 1 and the second entry is ignored.
TEST(TLSPresenceCodec, FirstEntryClaimsAnIdentifierEvenWhenDroppedLater)
{
    auto first = peerEntry("red");
    first["x"] = 1;
    auto second = peerEntry("red");
    second["x"] = 2;
    auto peers = readRoster(json::array({ first, second }));
    ASSERT_EQ(peers.size(), 1u);
    EXPECT_EQ(peers[0].position.x, 1);

    // The id is claimed before the later members are checked. The first "blue" is dropped for a
    // "nuzlocke" that isn't a boolean, yet the valid second one is still a duplicate, and the
    // roster ends up empty. Claiming ids only for accepted entries would change this.
    auto claimedThenDropped = peerEntry("blue");
    claimedThenDropped["nuzlocke"] = 3;
    EXPECT_TRUE(readRoster(json::array({ claimedThenDropped, peerEntry("blue") })).empty());
}

TEST(TLSPresenceCodec, RosterTextsAreCutByCharacters)
{
    auto repeated = [](std::string_view piece, int times) {
        std::string text;
        for (int index = 0; index < times; ++index)
            text += piece;
        return text;
    };
    const std::string accent = "e\u0301"; // one character of three bytes
    // Pairs of a trainer name and what remains of it under the limit of twelve characters. Seven
    // "\r\n" are fourteen bytes but seven characters, so they stay whole. Thirteen accented
    // letters are 39 bytes and lose just the last letter with its mark, which leaves 36 bytes and
    // no half character.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "ABCDEFGHIJKL", "ABCDEFGHIJKL" },
        { "ABCDEFGHIJKLM", "ABCDEFGHIJKL" },
        { "", "" },
        { repeated("\r\n", 7), repeated("\r\n", 7) },
        { repeated("\r\n", 13), repeated("\r\n", 12) },
        { repeated(accent, 4), repeated(accent, 4) },
        { repeated(accent, 13), repeated(accent, 12) },
        { "\xC3\xA9" + std::string(11, 'x'), "\xC3\xA9" + std::string(11, 'x') },
        { "\xC3\xA9" + std::string(12, 'x'), "\xC3\xA9" + std::string(11, 'x') },
    };
    for (const auto& [trainerName, kept] : cases) {
        auto entry = peerEntry("red");
        entry["tn"] = trainerName;
        auto peers = readRoster(json::array({ entry }));
        ASSERT_EQ(peers.size(), 1u);
        EXPECT_EQ(peers[0].position.trainerName, kept) << testing::PrintToString(trainerName);
    }
}

TEST(TLSPresenceCodec, RosterFrameFaultsRefuseTheWhole)
{
    // A fraction is worse than a number out of range: x 3.5 refuses the frame with all its
    // players, while x -32769 drops a single entry.
    auto fraction = peerEntry("red");
    fraction["x"] = 3.5;
    json full = json::array();
    for (int index = 0; index < 255; ++index)
        full.push_back(peerEntry("p" + std::to_string(index)));
    // Exactly at the limit, with distinct ids so that none is dropped as a duplicate. One more
    // entry makes 256 and refuses the frame instead of cutting the list.
    EXPECT_EQ(readRoster(full).size(), 255u);
    auto tooMany = full;
    tooMany.push_back(peerEntry("extra"));

    // Besides a wrong type or shape, numbers refuse a frame wherever they stand: "big" is a member
    // of no meaning here, but its value exceeds 64 bits. The last text is well formed and is
    // refused for its size, with a padding of 512 KiB.
    for (const auto& text : std::vector<std::string> {
             roster(json::array({ fraction })),
             roster(tooMany),
             R"({"t":"chat","peers":[]})",
             R"({"peers":[]})",
             R"({"t":"peers","peers":{}})",
             R"({"t":"peers"})",
             R"([1,2])",
             R"({"t":"peers","peers":[],"big":99999999999999999999})",
             R"({"t":"peers","peers":[],"money":1.5})",
             R"({"t":"chat","money":5})",
             "not json",
             R"({"t":"peers","peers":[]} x)",
             R"({"t":"peers","peers":[],"pad":")" + std::string(524288, 'a') + "\"}",
         }) {
        // The message is cut to 80 bytes, or the padded frame would fill the output with half a
        // megabyte.
        EXPECT_TRUE(codecRefuses([&] { Codec::roster(text, "me", localROM); })) << text.substr(0, 80);
    }
    // An empty list is a valid roster without players, not a fault.
    EXPECT_TRUE(readRoster(json::array()).empty());
}

TEST(TLSPresenceCodec, MoneyOfTheFrame)
{
    // A figure out of range or of the wrong kind is no figure; the players are read all the same.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases {
        { R"("money":999999)", 999999 },
        { R"("money":0)", 0 },
        { R"("money":2e1)", 20 },
        { R"("money":1000000)", std::nullopt },
        { R"("money":-1)", std::nullopt },
        { R"("money":"5")", std::nullopt },
        { R"("money":null)", std::nullopt },
        { R"("other":5)", std::nullopt },
    };
    // The figure is read independently of the players, within 0 to 999999. 2e1 is a whole number
    // in another notation and reads as 20, unlike the 1.5 that refuses a frame.
    for (const auto& [member, money] : cases) {
        auto text = R"({"t":"peers","peers":[)" + peerEntry("red").dump() + "]," + member + "}";
        auto read = Codec::roster(text, "me", localROM);
        EXPECT_EQ(read.money, money) << member;
        ASSERT_EQ(read.peers.size(), 1u) << member;
        EXPECT_EQ(read.peers[0].id, "red");
    }
}

} // namespace
