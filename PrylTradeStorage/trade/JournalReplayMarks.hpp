#pragma once

#include "PrylTradeStorage/disk/JournalDisk.hpp"
#include "PrylTradeStorage/trade/JournalLedger.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace pryltradestorage {

// What a replay of a long scope proved, kept in a folder beside the journal root so that a journal that
// has not read the scope yet (a new process, above all) need not decode and check every record again.
// A scope's mark names the revision files it covers by the chain of their digests and holds the ledger
// they gave. It stands for them only while the folder holds exactly those files: each covered file is read
// whole and its framing checked (size, magic, the digest of its payload), the digests are chained again
// and must give the mark's chain, and the last covered record is decoded and checked in full. A mark
// that is missing, torn, of another scope or of other files is passed over, and the scope is read afresh
// with every check, so a changed or damaged record is refused as before. Nothing in the journal root
// refers to a mark; deleting them costs only time.
class JournalReplayMarks final : public JournalReplayKeeper<JournalLedger> {
public:
    // A scope's mark is written once its replay includes this many records more than its last mark.
    static constexpr std::uint64_t markInterval = 256;

    // `root` is the journal root's file URL; the marks live in the folder of the same name followed by
    // "-replays", beside it. Touches no file.
    explicit JournalReplayMarks(const std::string& root);

    std::optional<JournalReplay<JournalLedger>> restore(int folder, const TradeJournalScope& scope) override;
    void keep(const JournalReplay<JournalLedger>& replay, const TradeJournalScope& scope) override;

private:
    std::optional<JournalReplay<JournalLedger>> restored(int folder, const TradeJournalScope& scope) const;
    void write(const JournalReplay<JournalLedger>& replay, const TradeJournalScope& scope) const;

    std::string m_root;
    // By scope storage key: the revision the scope's mark covers, as far as this object knows.
    std::map<std::string, std::uint64_t> m_marked;
};

} // namespace pryltradestorage
