#pragma once

#include "Platform/SerialWorker.hpp"
#include "PrylTradeStorage/ordinary/OrdinarySaveJournal.hpp"

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <utility>

namespace pryltradestorage {

// The ordinary save journal as the main thread reaches it: every call is handed to the journal's own
// worker thread and runs there whole, one at a time in the order the calls were made, and the awaiting
// coroutine resumes on its own thread with the snapshot or the journal's error. A journal write syncs a
// file and its folder, which on a real disk takes longer than a frame. Destroying the object finishes the
// calls already made and joins the worker.
template <OrdinarySaveForms Forms> class OrdinarySaveJournalWorker {
public:
    using Journal = OrdinarySaveJournal<Forms>;
    using Snapshot = typename Journal::Snapshot;

    // The journal over `directory`, a file URL; `fault` is called on the worker. Touches no file.
    explicit OrdinarySaveJournalWorker(std::string directory, OrdinarySaveFault fault = {})
        : m_journal(std::move(directory), std::move(fault))
    {
    }

    QCoro::Task<std::optional<Snapshot>> load(OrdinarySaveOwner owner)
    {
        return run([owner = std::move(owner)](Journal& journal) { return journal.load(owner); });
    }

    QCoro::Task<Snapshot> prepare(
        typename Forms::Intent intent, OrdinarySaveOwner owner, std::optional<OrdinarySaveToken> replacing)
    {
        return run([intent = std::move(intent), owner = std::move(owner), replacing = std::move(replacing)](
                       Journal& journal) { return journal.prepare(intent, owner, replacing); });
    }

    QCoro::Task<Snapshot> recordAccepted(
        typename Forms::Receipt receipt, OrdinarySaveOwner owner, OrdinarySaveToken expected)
    {
        return run([receipt = std::move(receipt), owner = std::move(owner), expected = std::move(expected)](
                       Journal& journal) { return journal.recordAccepted(receipt, owner, expected); });
    }

    QCoro::Task<Snapshot> prepareAbort(
        std::string operationID, OrdinarySaveOwner owner, OrdinarySaveToken expected)
    {
        return run(
            [operationID = std::move(operationID), owner = std::move(owner), expected = std::move(expected)](
                Journal& journal) { return journal.prepareAbort(operationID, owner, expected); });
    }

    QCoro::Task<Snapshot> recordAborted(
        typename Forms::AbortedProof proof, OrdinarySaveOwner owner, OrdinarySaveToken expected)
    {
        return run([proof = std::move(proof), owner = std::move(owner), expected = std::move(expected)](
                       Journal& journal) { return journal.recordAborted(proof, owner, expected); });
    }

    // Runs `body` with the journal on its worker, after every call made before it: for work that must not
    // be interleaved with the journal's own calls.
    template <typename Body> auto run(Body body)
    {
        return m_worker.run([this, body = std::move(body)]() mutable { return body(m_journal); });
    }

private:
    Journal m_journal;
    // Last: joined before the journal it works on goes.
    platform::SerialWorker m_worker;
};

} // namespace pryltradestorage
