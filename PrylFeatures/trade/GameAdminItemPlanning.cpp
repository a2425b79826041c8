/*
 * Plans the gift of an item as a guarded change to the bag, without writing to memory itself.
 * Observations feed a gate that judges whether the game is ready; planning revalidates against the
 * given snapshot, finds the save blocks, checks the whole pocket and fills a copy of it. The bytes
 * before and after then go into a transaction together with the memory the plan relied on. Each
 * refusal is thrown as a GameAdminError, so no partial plan is returned.
 */
#include "PrylFeatures/trade/GameAdminSession.hpp"

#include <QUuid>

#include <algorithm>

namespace prylfeatures {

namespace {

using BagPocket = GameAdminSession::ItemCatalog::Pocket;

constexpr int highestGiftQuantity = 999;
// An item id and then its quantity, two bytes each.
constexpr std::size_t bagSlotBytes = 4;

void require(bool condition, GameAdminError::Case failure)
{
    if (!condition)
        throw GameAdminError(failure);
}

// Low byte first: 0x2C, 0x01 reads as 0x012C, which is 300. The caller keeps `at` + 1 within the
// bytes.
std::uint16_t slotValue(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void setSlotValue(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The current address of a save block, when its pointer holds one the block can be at.
std::optional<std::uint32_t> currentBlock(
    const prylcore::MemorySnapshot& memory, const GameProfile::BlockLocation& location)
{
    const auto pointer = location.pointer();
    if (!pointer)
        return std::nullopt;
    const auto address = memory.read32(*pointer);
    return location.canBe(address) ? std::optional(address) : std::nullopt;
}

prylcore::Uuid newUuid()
{
    const auto bytes = QUuid::createUuid().toRfc4122();
    prylcore::Uuid id {};
    std::ranges::copy(bytes, id.begin());
    return id;
}

} // namespace

bool GameAdminSession::observe(const std::optional<prylcore::NativeMemoryCapture>& capture,
    const std::optional<pryltrade::TradeDeliveryIdentity>& identity, bool isRunning)
{
    const auto observation = m_gate.observe(capture, identity, isRunning);
    return observation && observation->readyForDelivery();
}

prylcore::GuardedRAMTransaction GameAdminSession::planItem(const prylcore::MemorySnapshot& memory,
    const pryltrade::TradeDeliveryIdentity& identity, int item, int quantity)
{
    // An earlier positive observation is not enough: the plan is built from this snapshot, so this
    // snapshot must pass.
    const auto observation
        = m_gate.revalidateReserved(memory, identity.nativeGeneration(), m_romSHA1, identity);
    require(observation && observation->ownerRAMRevalidated && observation->readyForDelivery(),
        GameAdminError::Case::notIdle);

    const auto& blocks = m_profile.saveBlocks;
    const auto block1 = currentBlock(memory, blocks.block1);
    const auto block2 = currentBlock(memory, blocks.block2);
    // Both blocks must be displaced by the same amount: if the first lies 0x40 past its profile
    // address, so must the second.
    require(block1 && block2 && *block1 - blocks.block1.block() == *block2 - blocks.block2.block(),
        GameAdminError::Case::invalidPointers);

    const auto requested = m_itemTable.find(item);
    require(requested != m_itemTable.end(), GameAdminError::Case::invalidRequest);
    const auto pocketEntry = m_bag.pockets.find(requested->second.pocket);
    require(pocketEntry != m_bag.pockets.end(), GameAdminError::Case::invalidRequest);
    const auto& pocket = pocketEntry->second;
    // A pocket whose limit is 1 accepts a single item per request.
    require(quantity >= 1 && quantity <= highestGiftQuantity && (pocket.limit > 1 || quantity == 1),
        GameAdminError::Case::invalidRequest);

    // For a pocket outside both save blocks the base is 0, so its offset serves as the full
    // address.
    const auto base = pocket.area == BagPocket::Area::saveBlock1 ? *block1
        : pocket.area == BagPocket::Area::saveBlock2             ? *block2
                                                                 : 0;
    const auto pocketAddress = base + pocket.offset;
    const auto keyAddress = *block2 + m_bag.quantityKey;
    // Quantities are stored XORed with this key, ids are not. With key 0x1234 a quantity of 5 is
    // stored as 0x1231, and the same XOR turns it back into 5.
    const auto key = memory.read16(keyAddress);
    const auto before
        = memory.readBytes(pocketAddress, static_cast<std::int64_t>(pocket.capacity) * bagSlotBytes);

    std::vector<std::size_t> free;
    std::vector<std::size_t> matching;
    std::set<int> seen;
    for (std::size_t at = 0; at < before.size(); at += bagSlotBytes) {
        const int id = slotValue(before, at);
        if (id == 0) {
            free.push_back(at);
            continue;
        }
        const auto held = m_pocketOf.find(id);
        const int count = slotValue(before, at + 2) ^ key;
        // Applies to each occupied slot, not just those of the requested item, so one foreign id
        // or impossible count stops the edit. A pocket that does not stack may not hold the same
        // id twice; the set is consulted only for those.
        require(held != m_pocketOf.end() && held->second == requested->second.pocket && count >= 1
                && count <= pocket.limit && (pocket.stacks || seen.insert(id).second),
            GameAdminError::Case::invalidInventory);
        if (id == item)
            matching.push_back(at);
    }

    // The original stays untouched, as it becomes the bytes the write expects to find.
    auto after = before;
    int remaining = quantity;
    for (const auto at : matching) {
        const int current = slotValue(after, at + 2) ^ key;
        // With a limit of 99 and 95 held, a gift of 10 adds 4 here and leaves 6 for the free
        // slots.
        const int add = std::min(pocket.limit - current, remaining);
        setSlotValue(after, at + 2, static_cast<std::uint16_t>((current + add) ^ key));
        remaining -= add;
    }
    // A pocket that does not stack opens a new slot only when the item is not there yet, and then
    // only one.
    if (pocket.stacks || matching.empty())
        for (const auto at : free) {
            if (remaining <= 0)
                break;
            const int add = std::min(pocket.limit, remaining);
            setSlotValue(after, at, static_cast<std::uint16_t>(item));
            setSlotValue(after, at + 2, static_cast<std::uint16_t>(add ^ key));
            remaining -= add;
            if (!pocket.stacks)
                break;
        }
    // All or nothing: a gift that fits only in part is refused and the changed copy discarded.
    require(remaining == 0, GameAdminError::Case::fullPocket);

    std::vector<prylcore::RAMReplacement> writes;
    writes.emplace_back(pocketAddress, before, std::move(after));
    // The key is expected too, because quantities encoded with it would read wrongly under another
    // key.
    return transaction(*observation,
        { prylcore::RAMExpectation(keyAddress, memory.readBytes(keyAddress, 2)) }, std::move(writes));
}

prylcore::GuardedRAMTransaction GameAdminSession::transaction(const GameTradeObservation& observation,
    const std::vector<prylcore::RAMExpectation>& additional,
    std::vector<prylcore::RAMReplacement> writes) const
{
    // Sorted by address, which removes duplicates and lets neighbouring bytes be joined below.
    std::map<std::uint32_t, std::uint8_t> expected;
    const auto collect = [&](const prylcore::RAMExpectation& expectation) {
        for (std::size_t i = 0; i < expectation.bytes().size(); ++i) {
            const auto [byte, added] = expected.emplace(
                expectation.address() + static_cast<std::uint32_t>(i), expectation.bytes()[i]);
            // Overlapping expectations must agree; two values for one address mean the memory
            // changed between the readings.
            require(added || byte->second == expectation.bytes()[i], GameAdminError::Case::notIdle);
        }
    };
    std::ranges::for_each(observation.ramExpectations, collect);
    std::ranges::for_each(additional, collect);
    // A byte the write expects is guarded by the write itself.
    for (const auto& write : writes)
        for (std::size_t i = 0; i < write.expected().size(); ++i) {
            const auto byte = expected.find(write.address() + static_cast<std::uint32_t>(i));
            if (byte == expected.end())
                continue;
            require(byte->second == write.expected()[i], GameAdminError::Case::notIdle);
            expected.erase(byte);
        }

    std::vector<prylcore::RAMExpectation> runs;
    std::vector<std::uint8_t> run;
    std::uint32_t runStart = 0;
    // Joins consecutive addresses: bytes at 0x100, 0x101 and 0x104 become a run of two and a run
    // of one.
    for (auto byte = expected.begin(); byte != expected.end(); ++byte) {
        if (run.empty())
            runStart = byte->first;
        run.push_back(byte->second);
        const auto next = std::next(byte);
        if (next == expected.end() || next->first != byte->first + 1) {
            runs.emplace_back(runStart, std::move(run));
            // Puts the moved-from vector into a known empty state, which the start of the next run
            // is recognised by.
            run.clear();
        }
    }
    return prylcore::GuardedRAMTransaction(
        newUuid(), observation.identity.nativeGeneration(), m_romSHA1, std::move(runs), std::move(writes));
}

} // namespace prylfeatures
