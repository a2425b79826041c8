/*
 * Drives FerryJournal against a real directory and checks both its answers and the bytes it leaves
 * on disk. The tests build requests and replies with fixture helpers, hand them to a journal
 * opened on root() and scope(), and compare stored() before and after a call to show that a repeat
 * changes nothing. A reply is built from the request it answers, so a journey runs from prepare to
 * accept or resolveBegin, and only then to retireResolved. Several tests open another journal on
 * the same directory or replace the file under an open one, so the state has to come from disk and
 * not from memory.
 */
#include "FerryJournalFixture.hpp"

#include "PrylCore/Base64.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace prylferry::fixtures {
namespace {

using Case = FerryError::Case;

// Passes only if body throws a FerryError of the expected case. A normal return is recorded with
// ADD_FAILURE, which does not end the test, so later checks still run. An exception of an
// unrelated type is not caught here and fails the whole test.
void expectError(Case expected, const std::function<void()>& body)
{
    try {
        body();
        ADD_FAILURE() << "no error; expected " << FerryError(expected).what();
    } catch (const FerryError& error) {
        EXPECT_EQ(error.errorCase(), expected) << error.what();
    }
}

// The file is the digest beside the payload's base64, the payload the snapshot with its keys sorted and
// every absent record left out.
TEST_F(FerryJournalTest, TheFileHoldsExactlyTheseBytes)
{
    // This text closes all three payloads, because "scope" sorts after "schema" and after the
    // record keys.
    const std::string scopeText = R"("scope":{"account":"acct-1","origin":"https://quor.example",)"
                                  R"("pathPrefix":"","profile":"red_2"})";
    FerryJournalSnapshot answered = FerryJournalSnapshot::empty(scope());
    // The members are given as request, response, resolutionRequest, while the text sorts
    // resolutionRequest before response. The bytes 0xfb 0xff give "+/8=", which pins the standard
    // base64 alphabet; the URL variant would give "-_8=".
    answered.entries = { { bytes("a"), std::nullopt, std::nullopt },
        { bytes("b"), bytes("c"), FerryBytes { 0xfb, 0xff } } };
    answered.quote = FerryJournalContext { bytes("q"), bytes("r") };
    FerryJournalSnapshot adopted = FerryJournalSnapshot::empty(scope());
    adopted.schema = 2;
    // The context pair comes first and the status pair second, so "x" and "y" land under "context"
    // and "z" and "w" under "status".
    adopted.adoption = FerryJournalAdoption { { bytes("x"), bytes("y") }, { bytes("z"), bytes("w") } };
    adopted.retirement = FerryJournalContext { bytes("s"), bytes("t") };
    // The digests are written out and not computed, so a change to the payload's bytes or to the
    // digest fails here even when writing and reading still agree with each other.
    const struct {
        const char* name;
        FerryJournalSnapshot snapshot;
        std::string payload;
        std::string digest;
    } cases[] = {
        { "empty", FerryJournalSnapshot::empty(scope()), R"({"entries":[],"schema":1,)" + scopeText + "}",
            "289bb5c0533210cc82a0b5b6f15955986d5fd144118222819f4d6d858fb9cbcd" },
        { "entries and a quote", answered,
            R"({"entries":[{"request":"YQ=="},{"request":"Yg==","resolutionRequest":"+/8=","response":"Yw=="}],)"
            R"("quote":{"request":"cQ==","response":"cg=="},"schema":1,)"
                + scopeText + "}",
            "7d05329d2addc7a1904823c31bb145a533208331d5c6b508cd3361799c2799d6" },
        { "adopted and retired", adopted,
            R"({"adoption":{"context":{"request":"eA==","response":"eQ=="},)"
            R"("status":{"request":"eg==","response":"dw=="}},"entries":[],)"
            R"("retirement":{"request":"cw==","response":"dA=="},"schema":2,)"
                + scopeText + "}",
            "63f1674175802e72533115265bc7bab5232aec04d34001d2c450fd01dfdea869" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string file = R"({"digest":")" + testCase.digest + R"(","payload":")"
            + prylcore::base64Encoded(bytes(testCase.payload)) + R"("})";
        // Both directions are checked: writing gives these bytes, and reading them gives an equal
        // snapshot, so a record left out of the text comes back as absent.
        EXPECT_EQ(text(testCase.snapshot.envelope()), file);
        EXPECT_EQ(FerryJournalSnapshot::fromEnvelope(bytes(file)), testCase.snapshot);
    }
}

// Sending the same request or reply again must leave the file as it was, while a different one for
// the same step is a conflict and does not replace the first.
TEST_F(FerryJournalTest, RequestsAreJournaledOnceByTheirBytes)
{
    FerryJournal journal(root(), scope());
    const FerryRequest request = begin(beginOp);
    journal.prepare(request);
    const auto first = stored();
    ASSERT_TRUE(first);
    journal.prepare(request);
    EXPECT_EQ(stored(), first);
    EXPECT_EQ(journal.pending(), request);
    // Building the begin anew conflicts even though it names the same operation, so a caller that
    // retries has to send the stored request and not make another.
    expectError(Case::conflict, [&] { journal.prepare(begin(beginOp)); });
    EXPECT_TRUE(journal.hasUnresolvedJourney());

    const FerryResponse reply = begun(request, journeyTransfer);
    journal.accept(reply);
    const auto answered = stored();
    journal.accept(reply);
    EXPECT_EQ(stored(), answered);
    EXPECT_FALSE(journal.pending());
    // This reply answers the same request with another transfer. It is refused, and the checks
    // below find the first reply still in the only entry.
    expectError(Case::conflict, [&] { journal.accept(begun(request, hex('e', 32))); });
    ASSERT_EQ(journal.entries().size(), 1U);
    EXPECT_EQ(journal.entries().front().response, reply.encoded());
}

// While a begin has no reply, the one request let in is a cancel that names its operation and
// carries its intent. The three refusals each break one part of that: a stage, a cancel of another
// operation, and a cancel with another intent.
TEST_F(FerryJournalTest, AWaitingBeginAdmitsOnlyItsCancellationWhoseReplySettlesBoth)
{
    FerryJournal journal(root(), scope());
    const FerryRequest beginning = begin(beginOp);
    journal.prepare(beginning);
    expectError(Case::conflict, [&] { journal.prepare(stage(journeyTransfer, cancelOp)); });
    expectError(Case::conflict, [&] { journal.prepare(cancel(cancelOp, hex('c', 32), intent())); });
    expectError(Case::conflict, [&] { journal.prepare(cancel(cancelOp, beginOp, intent(4))); });

    const FerryRequest cancelling = cancel(cancelOp, beginOp, intent());
    journal.prepare(cancelling);
    // Both entries lack a reply now, and pending() gives the later one, the cancellation.
    EXPECT_EQ(journal.pending(), cancelling);
    const FerryResponse reply = cancelled(cancelling, beginOp);
    journal.accept(reply);
    const std::vector<FerryJournalEntry> entries = journal.entries();
    // One reply closes two entries. The begin gets the cancellation's reply, and its
    // resolutionRequest keeps the cancellation that brought it.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].response, reply.encoded());
    EXPECT_EQ(entries[0].resolutionRequest, cancelling.encoded());
    EXPECT_EQ(entries[1].response, reply.encoded());
    EXPECT_FALSE(journal.pending());
}

// Covers a begin that was sent but whose own reply never arrived. The status that settles it must
// be selected by the begin's operation.
TEST_F(FerryJournalTest, ALostBeginReplyIsSettledByAStatusNamingIt)
{
    FerryJournal journal(root(), scope());
    // With nothing journaled yet, the two refusals differ: a status selected by transfer is
    // scopeChanged whatever is waiting, while one selected by operation is a conflict because no
    // begin is there to settle.
    expectError(Case::scopeChanged, [&] { journal.resolveBegin(statusPending(journeyTransfer)); });
    expectError(Case::conflict, [&] { journal.resolveBegin(statusCancelled(beginOp)); });
    const FerryRequest beginning = begin(beginOp);
    journal.prepare(beginning);
    const FerryResponse settled = statusCancelled(beginOp);
    journal.resolveBegin(settled);
    ASSERT_EQ(journal.entries().size(), 1U);
    // The reply answers the status request and not the begin, so that status request is kept
    // beside it as resolutionRequest.
    EXPECT_EQ(journal.entries().front().resolutionRequest, settled.request().encoded());
    // Already answered: nothing is compared or written.
    const auto before = stored();
    journal.resolveBegin(statusCancelled(beginOp));
    EXPECT_EQ(stored(), before);
}

// Follows one journey from its quote to its archive. Retiring empties the entries but writes no
// archive file; that happens only when the next quote is retained.
TEST_F(FerryJournalTest, ARetiredJourneyIsArchivedByTheNextQuote)
{
    FerryJournal journal(root(), scope());
    const FerryResponse accepted = quoted();
    journal.retainQuote(accepted);
    EXPECT_FALSE(journal.hasUnresolvedJourney());
    EXPECT_EQ(journal.retainedQuote(), accepted);
    // A begin has to carry the intent of the retained quote, so one with intent(7) is refused
    // while the plain one below passes.
    expectError(Case::conflict, [&] { journal.prepare(begin(beginOp, intent(7))); });
    const FerryRequest beginning = begin(beginOp);
    journal.prepare(beginning);
    EXPECT_TRUE(journal.hasUnresolvedJourney());
    // With a journey open, the quote already held may be retained again, but another one is a
    // conflict, since it would replace what the open journey rests on.
    journal.retainQuote(accepted);
    expectError(Case::conflict, [&] { journal.retainQuote(quoted(5)); });
    // The begin has no reply yet, so it cannot be retired, even by a status that names it.
    expectError(Case::conflict, [&] { journal.retireResolved(statusCancelled(beginOp)); });
    journal.accept(begun(beginning, journeyTransfer));
    // Once the begin is answered, the retiring status must still name that begin's operation: one
    // for cancelOp and one selected by transfer are both scopeChanged.
    expectError(Case::scopeChanged, [&] { journal.retireResolved(statusCancelled(cancelOp)); });
    expectError(Case::scopeChanged, [&] { journal.retireResolved(statusPending(journeyTransfer)); });

    journal.retireResolved(statusCancelled(beginOp));
    EXPECT_FALSE(journal.hasUnresolvedJourney());
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_FALSE(std::filesystem::exists(root() / ("retired-" + beginOp + ".json")));

    const FerryResponse next = quoted(5);
    journal.retainQuote(next);
    // The archive is named after the begin's operation, so the file for this journey can be found
    // by that operation alone.
    EXPECT_TRUE(std::filesystem::exists(root() / ("retired-" + beginOp + ".json")));
    EXPECT_EQ(journal.retainedQuote(), next);
    EXPECT_FALSE(journal.hasUnresolvedJourney());
}

// The limit is 128 entries: with 127 on disk the 128th is still prepared and answered, and the
// 129th is a conflict.
TEST_F(FerryJournalTest, HoldsAt128Entries)
{
    // 127 answered cancellations stored at once, as the journal would have written them one by one.
    FerryJournalSnapshot snapshot = FerryJournalSnapshot::empty(scope());
    for (int index = 0; index < 127; ++index) {
        // Room for 32 hex digits and the terminator. The values run from 1 to 127, so the
        // operations end in 01 to 7f and no two entries share one.
        char digits[33];
        std::snprintf(digits, sizeof digits, "%032x", index + 1);
        const FerryRequest cancelling = cancel(digits, beginOp, intent());
        snapshot.entries.push_back(
            { cancelling.encoded(), cancelled(cancelling, beginOp).encoded(), std::nullopt });
    }
    // The journal is opened and read while no file exists, and the file is put in place under it
    // afterwards. The count of 127 below shows that entries() reads the disk again.
    FerryJournal journal(root(), scope());
    ASSERT_TRUE(journal.entries().empty());
    const FerryBytes envelope = snapshot.envelope();
    std::ofstream(file(), std::ios::binary)
        .write(reinterpret_cast<const char*>(envelope.data()), envelope.size());
    // Gives the file owner-only read and write, whatever mode the umask left on it.
    std::filesystem::permissions(
        file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(journal.entries().size(), 127U);

    const FerryRequest last = cancel(hex('d', 32), beginOp, intent());
    journal.prepare(last);
    journal.accept(cancelled(last, beginOp));
    EXPECT_EQ(journal.entries().size(), 128U);
    // The 128th entry has its reply, so this refusal comes from the count and not from a request
    // still waiting.
    expectError(Case::conflict, [&] { journal.prepare(cancel(hex('e', 32), beginOp, intent())); });
}

// An adopted journey comes from a context and a status instead of a begin sent through this
// journal. It counts as unresolved at once, and its anchor judges what may follow.
TEST_F(FerryJournalTest, AnAdoptedJourneyIsItsOwnAnchor)
{
    FerryJournal journal(root(), scope());
    const FerryResponse context = contextReply(journeyTransfer, beginOp);
    const FerryResponse status = statusPending(journeyTransfer);
    journal.adopt(context, status);
    const auto adopted = stored();
    journal.adopt(context, status);
    EXPECT_EQ(stored(), adopted);
    EXPECT_TRUE(journal.hasUnresolvedJourney());
    ASSERT_TRUE(journal.recoveryAnchor());
    EXPECT_EQ(journal.recoveryAnchor()->beginOperation(), beginOp);
    // The adoption holds the journal: a new quote and a second journey are conflicts, while a
    // stage for another transfer, or a status that disagrees with the same context, is
    // scopeChanged.
    expectError(Case::conflict, [&] { journal.retainQuote(quoted()); });
    expectError(Case::conflict,
        [&] { journal.adopt(contextReply(hex('e', 32), cancelOp), statusPending(hex('e', 32))); });
    expectError(Case::scopeChanged, [&] { journal.prepare(stage(hex('e', 32), cancelOp)); });
    expectError(Case::scopeChanged, [&] { journal.adopt(context, statusPending(journeyTransfer, 4)); });
    journal.prepare(stage(journeyTransfer, cancelOp));
    EXPECT_TRUE(journal.pending());
}

// The hook receives the name of each stage as the write reaches it, and throwing there stands in
// for a crash at that point.
TEST_F(FerryJournalTest, AFaultStopsTheWriteAtItsStage)
{
    for (const char* stage : { "created", "synced", "renamed", "directorySynced" }) {
        SCOPED_TRACE(stage);
        // A round that stops after the rename leaves a waiting begin behind, so the next round has
        // to start from an empty place.
        std::filesystem::remove_all(root());
        FerryJournal faulty(root(), scope(), [&](std::string_view reached) {
            if (reached == stage)
                throw std::runtime_error("stopped");
        });
        EXPECT_THROW(faulty.prepare(begin(beginOp)), std::runtime_error);
        // From "renamed" on, the new content is already under its final name, so a journal opened
        // afresh sees the begin even though prepare threw. At "created" and "synced" it sees
        // nothing.
        const bool placed
            = std::string_view(stage) == "renamed" || std::string_view(stage) == "directorySynced";
        EXPECT_EQ(FerryJournal(root(), scope()).hasUnresolvedJourney(), placed);
        // A failed write must also clear away its temporary file, whichever stage it stopped at.
        for (const auto& item : std::filesystem::directory_iterator(root()))
            EXPECT_FALSE(item.path().filename().string().starts_with(".pending-")) << item.path();
    }
}

// Each damaged file must be refused with the same error by reads and writes alike and stay byte
// for byte as it was, so a write never replaces a journal it could not read.
TEST_F(FerryJournalTest, ADamagedJournalIsRefusedAndChangedByNothing)
{
    const FerryRequest beginning = begin(beginOp);
    {
        FerryJournal journal(root(), scope());
        journal.retainQuote(quoted());
        journal.prepare(beginning);
    }
    const std::vector<std::uint8_t> good = *stored();
    const auto damaged = [&](const std::function<void(std::string&)>& damage) {
        std::string text(good.begin(), good.end());
        damage(text);
        return text;
    };
    const auto rewrite = [&](const std::string& text) {
        // Removing first creates a new file, so neither content nor mode carries over from the
        // case before.
        std::filesystem::remove(file());
        std::ofstream(file(), std::ios::binary) << text;
        std::filesystem::permissions(
            file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    };
    // The envelope is written anew after the account changes, so its digest fits its payload and
    // only the scope differs from the one the journal is opened with.
    const auto otherScope = [&] {
        const FerryJournalSnapshot snapshot = FerryJournalSnapshot::fromEnvelope(good);
        FerryJournalSnapshot moved = snapshot;
        moved.scope.account = "acct-9";
        const FerryBytes bytes = moved.envelope();
        return std::string(bytes.begin(), bytes.end());
    };
    struct Damage {
        const char* why;
        std::string file;
        Case error;
    };
    // The value begins 10 characters after the "p" of payload, so an offset of 20 changes its
    // eleventh base64 character. An empty file is the exception in this table: it is unsafePath,
    // not corruptJournal.
    for (const Damage& damage : std::vector<Damage> {
             { "payload byte", damaged([](std::string& text) { text[text.find("payload") + 20] ^= 1; }),
                 Case::corruptJournal },
             { "uppercase digest", damaged([](std::string& text) {
                  // The first digit is 9 characters after the "d" of digest, and the loop stops at
                  // the closing quote. The value is the same number in capitals, so only the
                  // lowercase spelling is accepted.
                  for (std::size_t at = text.find("digest") + 9; text[at] != '"'; ++at)
                      text[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
              }),
                 Case::corruptJournal },
             { "not json", "{", Case::corruptJournal },
             { "empty", "", Case::unsafePath },
             { "another scope", otherScope(), Case::corruptJournal },
         }) {
        SCOPED_TRACE(damage.why);
        rewrite(damage.file);
        FerryJournal journal(root(), scope());
        for (const std::function<void()>& operation : std::vector<std::function<void()>> {
                 [&] { journal.entries(); },
                 [&] { journal.prepare(beginning); },
                 [&] { journal.accept(begun(beginning, journeyTransfer)); },
                 [&] { journal.retainQuote(quoted()); },
                 [&] {
                     journal.adopt(contextReply(journeyTransfer, beginOp), statusPending(journeyTransfer));
                 },
             }) {
            expectError(damage.error, operation);
            EXPECT_EQ(stored(), bytes(damage.file));
        }
    }

    rewrite(std::string(good.begin(), good.end()));
    // The contents are good again, and only the way to them changes: a symbolic link and then a
    // second hard link at the journal's name are both refused.
    std::filesystem::rename(file(), root() / "elsewhere.json");
    std::filesystem::create_symlink("elsewhere.json", file());
    expectError(Case::unsafePath, [&] { FerryJournal(root(), scope()).entries(); });
    std::filesystem::remove(file());
    std::filesystem::create_hard_link(root() / "elsewhere.json", file());
    expectError(Case::unsafePath, [&] { FerryJournal(root(), scope()).entries(); });
    std::filesystem::remove(file());
    // Back under its own name with a single link, the same file is read again, so the refusals
    // came from the links and not from the contents.
    std::filesystem::rename(root() / "elsewhere.json", file());
    EXPECT_EQ(FerryJournal(root(), scope()).entries().size(), 1U);

    // The check covers the directory too: a root that is itself a symbolic link is refused, though
    // the folder behind it holds a good journal.
    std::filesystem::rename(root(), m_folder / "real");
    std::filesystem::create_directory_symlink(m_folder / "real", root());
    expectError(Case::unsafePath, [&] { FerryJournal(root(), scope()).entries(); });
}

} // namespace
} // namespace prylferry::fixtures
