/*
 * Answers lookups of aborts by target and by cartridge from maps that are brought up to date at
 * the start of each lookup. Both lookups call follow first, which re-indexes just the ids the
 * records hand over as unindexed, so even a plain query may change the index.
 */
#include "tests/service/FakeAbortIndex.hpp"

#include <utility>

namespace fakeservice {

std::optional<std::string> FakeAbortIndex::cartridgeOf(const FakeCustodyAbort& abort)
{
    const auto scope = abort.proof.find("scope");
    if (scope == abort.proof.end() || !scope->is_object() || !scope->contains("player")
        || !scope->contains("rom"))
        return std::nullopt;
    return scope->at("player").get<std::string>() + "/" + scope->at("rom").get<std::string>();
}

void FakeAbortIndex::follow(FakeRecords<std::string, FakeCustodyAbort>& aborts)
{
    for (const std::string& id : aborts.takeUnindexed()) {
        // The record may have changed or gone since it was indexed, so its old entries are found
        // through the target and cartridge remembered in `indexed_`, not through the record.
        if (const auto was = indexed_.find(id); was != indexed_.end()) {
            byTarget_.erase(was->second.first);
            if (was->second.second)
                byCartridge_[*was->second.second].erase(id);
            indexed_.erase(was);
        }
        const auto found = std::as_const(aborts).find(id);
        // A record that no longer exists stays out, its old entries already dropped.
        if (found == aborts.end())
            continue;
        const auto cartridge = cartridgeOf(found->second);
        indexed_[id] = { found->second.target, cartridge };
        byTarget_[found->second.target] = id;
        if (cartridge)
            byCartridge_[*cartridge].insert(id);
    }
}

std::optional<std::string> FakeAbortIndex::abortOf(
    FakeRecords<std::string, FakeCustodyAbort>& aborts, const std::string& target)
{
    follow(aborts);
    const auto found = byTarget_.find(target);
    return found == byTarget_.end() ? std::nullopt : std::optional(found->second);
}

std::set<std::string> FakeAbortIndex::abortsOf(
    FakeRecords<std::string, FakeCustodyAbort>& aborts, const std::string& cartridge)
{
    follow(aborts);
    const auto found = byCartridge_.find(cartridge);
    return found == byCartridge_.end() ? std::set<std::string> {} : found->second;
}

} // namespace fakeservice
