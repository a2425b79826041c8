#pragma once

#include "tests/service/FakeSaveCustodyState.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>

// Which abort of the save custody aborted each operation, and which aborts each cartridge's campaigns hold,
// so that an upload, an operation query and an abort read the aborts they name alone, not every abort ever
// made. It follows the records written since it last looked (FakeRecords), whoever wrote them.
namespace fakeservice {

class FakeAbortIndex {
public:
    // The id of the abort that aborted the operation `target`; none when none did.
    std::optional<std::string> abortOf(
        FakeRecords<std::string, FakeCustodyAbort>& aborts, const std::string& target);
    // The ids of the aborts of the cartridge `cartridge` ("<player>/<rom>").
    std::set<std::string> abortsOf(
        FakeRecords<std::string, FakeCustodyAbort>& aborts, const std::string& cartridge);

    // The cartridge an abort was made on, as its proof's scope names it; none for a proof without one.
    static std::optional<std::string> cartridgeOf(const FakeCustodyAbort& abort);

private:
    void follow(FakeRecords<std::string, FakeCustodyAbort>& aborts);

    // By abort id, what it is found by: its target and its cartridge.
    std::map<std::string, std::pair<std::string, std::optional<std::string>>> indexed_;
    std::map<std::string, std::string> byTarget_;
    std::map<std::string, std::set<std::string>> byCartridge_;
};

} // namespace fakeservice
