/*
 * Checks how ferry requests are built, written as JSON and read back, and how the codec judges
 * save heads, travel intents and images. Requests built through make() share one account, profile
 * and nonce, so their bodies can be compared with literal text. Most tests start from a valid
 * value and change one part, so that a refusal points at that part. The error case depends on what
 * is wrong: malformed fields give invalidRequest, a bad image gives invalidResponse even inside a
 * request, and a begin without the right cartridge gives destinationFileRequired.
 */
#include "FerryFixtures.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryRequest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace prylferry {
namespace {

using namespace fixtures;
using Case = FerryError::Case;

// Has the form a nonce must have, 32 lowercase hex digits, and stays constant so that encoded
// bodies are the same on each run.
const std::string nonce = "0123456789abcdef0123456789abcdef";

FerryRequest make(FerryAction action, FerryRequest::Payload payload)
{
    return FerryRequest::make(account, profile, action, std::move(payload), nonce);
}

// Body must throw a FerryError of the expected case. If it returns normally the failure is
// recorded and the test goes on, so one wrong row in a table does not hide the rows after it.
void expectError(Case expected, const std::function<void()>& body)
{
    try {
        body();
        ADD_FAILURE() << "no error; expected " << FerryError(expected).what();
    } catch (const FerryError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

// Payload and header members end up in one object sorted by key, without spaces: "destination"
// stands between "action" and "nonce", both from the header. Only the top level is merged; a
// selector or a save head stays a nested object.
TEST(FerryRequestTest, BodiesAreTheCanonicalFlatObjectOfPayloadAndHeader)
{
    struct Encoded {
        FerryAction action;
        FerryRequest::Payload payload;
        const char* body;
    };
    // Repeated letters of the required lengths, 32 for operations and transfers and 64 for
    // digests. A different letter for each makes a swapped member show up in the body.
    const std::string op(32, 'a');
    const std::string transfer(32, 'b');
    const std::string digest(64, 'e');
    for (const Encoded& encoded :
        {
            Encoded { FerryAction::quote, { { "destination", "johto" } },
                R"({"account":"acct-1","action":"quote","destination":"johto","nonce":"0123456789abcdef0123456789abcdef","profile":"red_2","schema":1})" },
            Encoded { FerryAction::status, { { "selector", FerryValue::Object { { "operation", op } } } },
                R"({"account":"acct-1","action":"status","nonce":"0123456789abcdef0123456789abcdef","profile":"red_2","schema":1,"selector":{"operation":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}})" },
            Encoded { FerryAction::firstCandidate,
                { { "transfer", transfer }, { "initialization_operation", op },
                    { "initialization_digest", digest } },
                R"({"account":"acct-1","action":"first_candidate","initialization_digest":"eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","initialization_operation":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","nonce":"0123456789abcdef0123456789abcdef","profile":"red_2","schema":1,"transfer":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"})" },
            Encoded { FerryAction::registerIdentity,
                { { "expected", head(FerryRegion::hoenn) }, { "region_revision", 2 } },
                R"({"account":"acct-1","action":"register_identity","expected":{"campaign":"cccccccccccccccccccccccccccccccc","counter":9,"digest":"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd","lineage":"11111111","revision":4,"rom":"f3ae088181bf583e55daf962a92bb46f4f1d07b7"},"nonce":"0123456789abcdef0123456789abcdef","profile":"red_2","region_revision":2,"schema":1})" },
        }) {
        SCOPED_TRACE(encoded.body);
        const FerryRequest request = make(encoded.action, encoded.payload);
        EXPECT_EQ(text(request.encoded()), encoded.body);
        // Reading the literal text back must give an equal request, so nothing is lost between the
        // two forms.
        EXPECT_EQ(FerryRequest::recovered(bytes(encoded.body)), request);
    }
}

TEST(FerryRequestTest, ReadingBackAcceptsOnlyTheCanonicalBody)
{
    const std::string canonical = text(make(FerryAction::quote, { { "destination", "johto" } }).encoded());
    // Changes the first match only. If the text is not found, replace() throws out_of_range, so a
    // pattern that no longer fits fails the test instead of passing an unchanged body.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string changed = canonical;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // The first two bodies hold the same values as the accepted one, with a space added or two
    // members swapped, so equal meaning is not enough and the bytes must match. The last adds only
    // trailing spaces, which JSON allows, but enough to exceed the size limit.
    for (const std::string& refused : {
             replaced("\"action\"", " \"action\""),
             replaced(R"("account":"acct-1","action":"quote")", R"("action":"quote","account":"acct-1")"),
             replaced("\"schema\":1", "\"schema\":1,\"zzz\":1"),
             replaced(",\"schema\":1", ""),
             replaced("\"schema\":1", "\"schema\":2"),
             replaced("\"schema\":1", "\"schema\":\"1\""),
             replaced("\"quote\"", "\"Quote\""),
             replaced("\"johto\"", "\"Johto\""),
             std::string("[1]"),
             canonical + std::string(FerryCodec::maximumBytes, ' '),
         }) {
        // Cut to 200 characters, because the last body is longer than the codec's maximum.
        SCOPED_TRACE(refused.substr(0, 200));
        expectError(Case::invalidRequest, [&] { FerryRequest::recovered(bytes(refused)); });
    }
    // Text that is not complete JSON gives a FerryJsonError, while "[1]" above parses, is not an
    // object, and gives invalidRequest.
    EXPECT_THROW(FerryRequest::recovered(bytes("{\"schema\":")), FerryJsonError);
}

TEST(FerryRequestTest, CommonRulesRefuseEveryBrokenField)
{
    const std::string op(32, 'a');
    // The parameters hide the outer account, profile and nonce, so each call is judged by the
    // values passed to it.
    const auto status = [](const std::string& account, const std::string& profile, const std::string& nonce) {
        return FerryRequest::make(account, profile, FerryAction::status,
            { { "selector", FerryValue::Object { { "transfer", std::string(32, 'a') } } } }, nonce);
    };
    // The unchanged values pass, so each of the next four refusals comes from one argument: 65
    // characters of account, 65 of profile, a capital in the nonce, and a nonce of 31 digits.
    EXPECT_NO_THROW(status(account, profile, nonce));
    expectError(Case::invalidRequest, [&] { status(std::string(65, 'a'), profile, nonce); });
    expectError(Case::invalidRequest, [&] { status(account, std::string(65, 'a'), nonce); });
    expectError(Case::invalidRequest, [&] { status(account, profile, "0123456789Abcdef0123456789abcdef"); });
    expectError(Case::invalidRequest, [&] { status(account, profile, nonce.substr(1)); });

    struct Refused {
        const char* why;
        FerryAction action;
        FerryRequest::Payload payload;
    };
    // The rows cover members that are missing, extra, of the wrong type, of the wrong length or
    // outside the allowed set. A selector takes a transfer or an operation, but not both and
    // nothing else.
    for (const Refused& refused :
        {
            Refused { "context extra member", FerryAction::context, { { "transfer", op }, { "kind", "x" } } },
            Refused { "context without transfer", FerryAction::context, {} },
            Refused { "context uppercase transfer", FerryAction::context,
                { { "transfer", std::string(32, 'A') } } },
            Refused { "download kind image", FerryAction::download,
                { { "transfer", op }, { "kind", "image" }, { "digest", std::string(64, 'e') } } },
            Refused { "download short digest", FerryAction::download,
                { { "transfer", op }, { "kind", "source" }, { "digest", std::string(63, 'e') } } },
            Refused { "selector with both", FerryAction::status,
                { { "selector", FerryValue::Object { { "transfer", op }, { "operation", op } } } } },
            Refused { "selector by nonce", FerryAction::status,
                { { "selector", FerryValue::Object { { "nonce", op } } } } },
            Refused { "selector not an object", FerryAction::status, { { "selector", op } } },
            Refused { "quote to a hack region", FerryAction::quote, { { "destination", "johto-redux" } } },
            Refused { "revision 0", FerryAction::registerPC,
                { { "expected", head(FerryRegion::kanto) }, { "region_revision", 0 } } },
            Refused { "cancel with a numeric operation", FerryAction::cancel,
                { { "operation", 1 }, { "target_operation", op },
                    { "intent_digest", std::string(64, 'e') } } },
            Refused { "stage base digest of 63", FerryAction::stage,
                { { "transfer", op }, { "operation", op }, { "image", image(1) },
                    { "base_digest", std::string(63, 'e') } } },
            Refused { "arrive with a three-member initialization", FerryAction::arrive,
                { { "transfer", op }, { "operation", op }, { "image", image(1) },
                    { "initialization",
                        FerryValue::Object {
                            { "operation", op }, { "digest", std::string(64, 'e') }, { "x", 1 } } } } },
        }) {
        SCOPED_TRACE(refused.why);
        expectError(Case::invalidRequest, [&] { make(refused.action, refused.payload); });
    }
    EXPECT_NO_THROW(
        make(FerryAction::status, { { "selector", FerryValue::Object { { "operation", op } } } }));
    // An initialization or base_digest given as nullptr is accepted, so the rows above are refused
    // for the form of their value and not because one is required.
    EXPECT_NO_THROW(make(FerryAction::arrive,
        { { "transfer", op }, { "operation", op }, { "image", image(1) }, { "initialization", nullptr } }));
    EXPECT_NO_THROW(make(FerryAction::stage,
        { { "transfer", op }, { "operation", op }, { "image", image(1) }, { "base_digest", nullptr } }));
}

// Changes one field of a valid head at a time, so the other fields cannot be the cause of a
// refusal.
TEST(FerryRequestTest, SaveHeadsAreCheckedFieldByField)
{
    struct HeadCase {
        const char* key;
        FerryValue value;
        bool accepted;
    };
    // The counter spans an unsigned 32-bit number: 4294967295 passes, while 4294967296 and -1 do
    // not. A revision of 0 is refused. Text fields are held to exact lengths and lowercase: a
    // lineage of 8 digits passes and one of 16 does not.
    for (const HeadCase& headCase : {
             HeadCase { "counter", std::int64_t { 4294967295 }, true },
             HeadCase { "counter", std::int64_t { 4294967296 }, false },
             HeadCase { "counter", -1, false },
             HeadCase { "revision", 0, false },
             HeadCase { "lineage", std::string(8, '0'), true },
             HeadCase { "lineage", std::string(16, '0'), false },
             HeadCase { "rom", std::string(40, 'A'), false },
             HeadCase { "campaign", std::string(31, 'c'), false },
         }) {
        SCOPED_TRACE(headCase.key);
        FerryValue::Object changed = *head(FerryRegion::kanto).object();
        changed[headCase.key] = headCase.value;
        const FerryValue value = changed;
        if (headCase.accepted)
            EXPECT_NO_THROW(FerryCodec::head(&value));
        else
            expectError(Case::invalidRequest, [&] { FerryCodec::head(&value); });
    }
    // A complete head with one more member is refused too, so unknown members are not skipped.
    FerryValue::Object extra = *head(FerryRegion::kanto).object();
    extra["extra"] = 1;
    const FerryValue extraHead = extra;
    expectError(Case::invalidRequest, [&] { FerryCodec::head(&extraHead); });
    // A null pointer is refused with the same error as a malformed head.
    expectError(Case::invalidRequest, [] { FerryCodec::head(nullptr); });
}

TEST(FerryRequestTest, TravelIntentsNameTheirCharacterRegionsAndCartridges)
{
    const FerryValue base = intent();
    // A valid intent gives back its destination region. The profile passed beside it must be the
    // one the intent names, or the call is refused.
    EXPECT_EQ(FerryCodec::intent(&base, profile), FerryRegion::johto);
    expectError(Case::invalidRequest, [&] { FerryCodec::intent(&base, "someone_else"); });
    // Copies the base intent and sets one member, replacing it or adding it, so the cases do not
    // affect one another.
    const auto with = [&](const char* key, FerryValue value) {
        FerryValue::Object changed = *base.object();
        changed[key] = std::move(value);
        return FerryValue(std::move(changed));
    };
    // A target head is accepted when it belongs to the destination, here johto; the same member
    // with a kanto head is refused below.
    const FerryValue withTarget = with("target", head(FerryRegion::johto));
    EXPECT_EQ(FerryCodec::intent(&withTarget, profile), FerryRegion::johto);
    // Each row breaks one rule: regions that do not fit the journey, a policy with a space in it,
    // a revision of 0, and an unknown member.
    for (const FerryValue& refused : {
             with("destination", "kanto"),
             with("target", head(FerryRegion::kanto)),
             with("source", head(FerryRegion::hoenn)),
             with("policy", "two words"),
             with("region_revision", 0),
             with("extra", 1),
         }) {
        expectError(Case::invalidRequest, [&] { FerryCodec::intent(&refused, profile); });
    }
}

// An image must decode to exactly imageBytes bytes and be spelled in the one canonical way, so two
// different texts never stand for the same save.
TEST(FerryRequestTest, ImagesAreCanonicalBase64OfExactlyOneSave)
{
    const FerryValue whole = image(3);
    EXPECT_EQ(FerryCodec::image(&whole), std::vector<std::uint8_t>(FerryCodec::imageBytes, 3));
    // 131,071 bytes take the same 174,764 characters, with two padding characters.
    const FerryValue short1
        = prylcore::base64Encoded(std::vector<std::uint8_t>(FerryCodec::imageBytes - 1, 3));
    // The length of the text cannot tell this from a whole save, so the refusal below has to come
    // from the padding or the decoded size.
    ASSERT_EQ(short1.string()->size(), FerryCodec::imageTextLength);
    std::string loose = image(0);
    // "AAA=" ends the text of zero bytes; "AAB=" decodes to the same bytes through the spare low bits.
    loose[loose.size() - 2] = 'B';
    // A line break inside the text, which lenient base64 readers skip, must be refused.
    std::string broken = image(0);
    broken[100] = '\n';
    // The last value drops one group of four characters: it is still well-formed base64, but too
    // short for a save.
    for (const FerryValue& refused :
        { short1, FerryValue(loose), FerryValue(broken), FerryValue(1), FerryValue(image(0).substr(4)) }) {
        expectError(Case::invalidResponse, [&] { FerryCodec::image(&refused); });
    }
    const std::string op(32, 'a');
    // The same loose text inside a stage request keeps the image's own error case, so a caller of
    // make() can get invalidResponse as well as invalidRequest.
    expectError(Case::invalidResponse, [&] {
        make(FerryAction::stage,
            { { "transfer", op }, { "operation", op }, { "image", loose }, { "base_digest", nullptr } });
    });
}

// A begin must be built from the bytes of the destination's cartridge, and naming the cartridge is
// not enough.
TEST(FerryRequestTest, BeginRequestsComeOnlyFromTheInstalledDestinationCartridge)
{
    const std::string op(32, 'a');
    // The payload names the right johto cartridge, yet the general make() refuses it: only
    // FerryRequest::begin is given the file itself.
    expectError(Case::destinationFileRequired, [&] {
        make(FerryAction::begin,
            { { "operation", op }, { "intent", intent() },
                { "destination_rom", std::string(rom(FerryRegion::johto)) } });
    });
    const std::vector<std::uint8_t> foreign(4096, 0x5a);
    // A file of 191 zero bytes and, below, 4096 bytes of other content are both refused as not
    // being the destination's cartridge.
    expectError(Case::destinationFileRequired,
        [&] { FerryRequest::begin(account, profile, intent(), op, std::vector<std::uint8_t>(191, 0)); });
    expectError(
        Case::destinationFileRequired, [&] { FerryRequest::begin(account, profile, intent(), op, foreign); });
    // An empty intent names no destination to match the file against, and the error is the same as
    // for a wrong file.
    expectError(Case::destinationFileRequired,
        [&] { FerryRequest::begin(account, profile, FerryValue::Object {}, op, foreign); });

    // Read back from its body, a begin whose cartridge is not the destination's is refused the same way.
    const FerryRequest journaled = begin(op);
    std::string body = text(journaled.encoded());
    const std::string johto(rom(FerryRegion::johto));
    // Only the value is swapped and the order of members stays, so the body is refused for its
    // cartridge and not for its layout.
    body.replace(body.find(johto), johto.size(), rom(FerryRegion::hoenn));
    expectError(Case::destinationFileRequired, [&] { FerryRequest::recovered(bytes(body)); });
    EXPECT_EQ(journaled.operation(), op);
    // A begin has an operation but no transfer, which first appears in the reply to it.
    EXPECT_FALSE(journaled.transfer());
}

// Streaming a request gives one constant text, so logs and test messages that print it show
// neither the account nor the nonce nor a save.
TEST(FerryRequestTest, PrintsNothingOfItsContents)
{
    std::ostringstream printed;
    printed << make(FerryAction::quote, { { "destination", "johto" } });
    EXPECT_EQ(printed.str(), "FerryRequest(<redacted>)");
}

} // namespace
} // namespace prylferry
