/*
 * Replaces wild species area by area, where an area is all maps with the same region section.
 * Within an area an original species gets the same replacement in each table handled. Tables are
 * first collected and checked, then those overlapping another area's table are copied into free
 * space, and last the species are drawn. The copying has to come before the drawing, because one
 * shared table could not hold two areas' results. Changes go into the patch list, and a failed
 * check throws LoadStepRefusal.
 */
#include "VeskCore/patches/RandomizerWork.hpp"

#include <algorithm>
#include <map>

namespace veskcore {

namespace {

// Two map bytes, two bytes not read here and four table pointers, one for each entry of
// poolSlotCounts.
constexpr std::uint32_t poolHeaderSize = 20;
constexpr std::array<std::uint32_t, 4> poolSlotCounts { 12, 5, 5, 10 };
constexpr std::uint32_t maximumWildHeaders = 260;
constexpr std::uint32_t movedPoolsStart = 0xF08000;
constexpr std::uint32_t movedPoolsEnd = 0xF0A000;

void requirePool(bool condition)
{
    if (!condition) {
        throw LoadStepRefusal {};
    }
}

// One encounter table of one map: where it is, and where it is after a move into free space.
struct PoolRecord {
    std::uint32_t pointerField = 0;
    std::uint32_t info = 0;
    std::uint32_t slots = 0; // as loaded
    std::uint32_t newInfo = 0;
    std::uint32_t currentSlots = 0;
    std::uint32_t header = 0;
    std::uint32_t pool = 0;
    std::uint32_t count = 0;
    bool moved = false;

    // Both ranges exclude their end: 12 slots at 0x1000 reach to 0x1030, so a table at 0x1030 is
    // clear while one at 0x102C overlaps. The loaded positions are compared, not those after a
    // move.
    bool overlaps(const PoolRecord& other) const
    {
        return slots < other.slots + 4 * other.count && other.slots < slots + 4 * count;
    }
};

// The header's first two bytes are map group and map number. They lead through the group table and
// that group's map table to the map header, whose byte 0x14 is the section; hence the length 0x15
// asked for.
std::uint8_t regionSection(const RandomizerWork& work, std::uint32_t headerOffset)
{
    const std::uint32_t groups = work.profile().mapGroups;
    const std::uint32_t group = work.pointerTarget(work.u32(groups + 4 * work.u8(headerOffset)), 4);
    const std::uint32_t mapHeader = work.pointerTarget(work.u32(group + 4 * work.u8(headerOffset + 1)), 0x15);
    return work.u8(mapHeader + 0x14);
}

std::vector<PoolRecord> poolRecords(RandomizerWork& work)
{
    const RandomProfile& profile = work.profile();
    requirePool(profile.wildHeaderCount >= 1 && profile.wildHeaderCount <= maximumWildHeaders);
    std::vector<std::uint8_t> sections;
    std::vector<std::uint32_t> pools;
    for (std::uint32_t header = 0; header < profile.wildHeaderCount; ++header) {
        const std::uint8_t section = regionSection(work, profile.wildHeaders + poolHeaderSize * header);
        const auto first = std::find(sections.begin(), sections.end(), section);
        // A pool is named after the first header with its section. The search runs before the
        // push, so a new section gets its own header's index: sections 88, 90, 88 give pools 0, 1,
        // 0.
        pools.push_back(static_cast<std::uint32_t>(first - sections.begin()));
        sections.push_back(section);
    }
    std::vector<PoolRecord> records;
    for (std::uint32_t header = 0; header < profile.wildHeaderCount; ++header) {
        const std::uint32_t headerOffset = profile.wildHeaders + poolHeaderSize * header;
        for (unsigned kind = 0; kind < poolSlotCounts.size(); ++kind) {
            const std::uint32_t pointer = work.u32(headerOffset + 4 + 4 * kind);
            // A null pointer means the map has no table of this kind. Skipped tables get no
            // record, so they keep their planned species and play no part in the overlap test.
            if (pointer == 0 || keptLiquidCrystalRockSmash(work, header, kind)) {
                continue;
            }
            PoolRecord record;
            record.pointerField = headerOffset + 4 + 4 * kind;
            record.info = work.pointerTarget(pointer, 8);
            record.count = poolSlotCounts[kind];
            record.slots = work.pointerTarget(work.u32(record.info + 4), 4 * record.count);
            record.currentSlots = record.slots;
            record.header = header;
            record.pool = pools[header];
            for (std::uint32_t slot = 0; slot < record.count; ++slot) {
                const PatchList::Entry* entry = work.patches().find(record.slots + 4 * slot + 2);
                // assignSpecies replaces these entries, so each slot must already have a species
                // entry of two bytes. An original of 0 is an empty slot and is allowed.
                requirePool(entry && entry->width == 2 && entry->kind == PatchList::species);
                const std::uint16_t original = work.u16(record.slots + 4 * slot + 2);
                requirePool(original == 0 || work.validSpecies(original));
            }
            records.push_back(record);
        }
    }
    return records;
}

// Gives a table that another area's table overlaps a copy of its own in free space.
void moveRecord(RandomizerWork& work, PoolRecord& record, std::uint32_t& freeSpace)
{
    requirePool(work.profile().rules == RandomRules::liquidCrystal);
    // Eight bytes of info and four for each slot, so 12 slots take 56 bytes. Being a multiple of
    // 4, the length keeps the next copy aligned.
    const std::uint32_t length = 8 + 4 * record.count;
    requirePool(freeSpace + length <= movedPoolsEnd);
    for (std::uint32_t i = 0; i < length; ++i) {
        // The bytes must still be 0xFF, the erased state, or the copy would overwrite something in
        // use.
        requirePool(work.u8(freeSpace + i) == 0xFF);
    }
    PatchList& patches = work.patches();
    record.newInfo = freeSpace;
    record.currentSlots = freeSpace + 8;
    for (std::uint32_t i = 0; i < 4; ++i) {
        patches.add(record.newInfo + i, 1, work.u8(record.info + i), PatchList::other);
    }
    patches.addPointer(record.newInfo + 4, record.currentSlots);
    // Only the two level bytes of each slot are copied. The species is left to assignSpecies,
    // which adds it to the copy.
    for (std::uint32_t slot = 0; slot < record.count; ++slot) {
        for (std::uint32_t level = 0; level < 2; ++level) {
            patches.add(record.currentSlots + 4 * slot + level, 1, work.u8(record.slots + 4 * slot + level),
                PatchList::other);
        }
    }
    record.moved = true;
    freeSpace += length;
}

void separateAreas(RandomizerWork& work, std::vector<PoolRecord>& records)
{
    std::uint32_t freeSpace = movedPoolsStart;
    for (std::size_t i = 1; i < records.size(); ++i) {
        PoolRecord& record = records[i];
        for (std::size_t j = 0; j < i && !record.moved; ++j) {
            const PoolRecord& earlier = records[j];
            if (earlier.pool == record.pool) {
                if (earlier.moved && earlier.info == record.info && earlier.slots == record.slots
                    && earlier.count == record.count) {
                    record.moved = true;
                    record.newInfo = earlier.newInfo;
                    record.currentSlots = earlier.currentSlots;
                }
            } else if (!earlier.moved && earlier.overlaps(record)) {
                moveRecord(work, record, freeSpace);
            }
        }
        // The map's header must point at the copy, or the game would go on reading the shared
        // table.
        if (record.moved) {
            work.patches().addPointer(record.pointerField, record.newInfo);
        }
    }
}

void assignSpecies(RandomizerWork& work, const std::vector<PoolRecord>& records)
{
    PatchList& patches = work.patches();
    std::vector<std::uint32_t> poolOrder;
    for (const PoolRecord& record : records) {
        if (std::find(poolOrder.begin(), poolOrder.end(), record.pool) == poolOrder.end()) {
            poolOrder.push_back(record.pool);
        }
    }
    // Draws come from one generator, so the order of pools decides the result for a seed. First
    // appearance is not sorted: if header 0 has no tables, pool 1 can turn up before pool 0.
    std::sort(poolOrder.begin(), poolOrder.end());
    for (const std::uint32_t pool : poolOrder) {
        // Each area starts with a full bag, so areas do not limit each other. Within one area each
        // bag entry is used once at most.
        std::vector<std::uint16_t> bag;
        for (std::uint32_t national = 1; national <= nationalSpecies; ++national) {
            bag.push_back(work.speciesOfNational(national));
        }
        std::map<std::uint16_t, std::uint16_t> mapping;
        for (const PoolRecord& record : records) {
            if (record.pool != pool) {
                continue;
            }
            for (std::uint32_t slot = 0; slot < record.count; ++slot) {
                const std::uint16_t original = work.u16(record.slots + 4 * slot + 2);
                // An empty slot stays 0 and draws nothing.
                std::uint16_t species = 0;
                if (original != 0) {
                    auto found = mapping.find(original);
                    if (found == mapping.end()) {
                        requirePool(!bag.empty());
                        const std::uint32_t index
                            = work.generator().below(static_cast<std::uint32_t>(bag.size()));
                        found = mapping.emplace(original, bag[index]).first;
                        // The last entry fills the gap, so removal needs no shifting: drawing
                        // index 1 from a, b, c, d leaves a, d, c.
                        bag[index] = bag.back();
                        bag.pop_back();
                    }
                    species = found->second;
                }
                const std::uint32_t field = record.currentSlots + 4 * slot + 2;
                // A slot in a fresh copy has no species entry yet and gets one; loaded slots
                // already have theirs and are replaced. Unmoved tables of one area may overlap,
                // which does no harm because both write the same mapping.
                if (record.moved && !patches.find(field)) {
                    patches.add(field, 2, species, PatchList::species);
                } else {
                    patches.replace(field, 2, species, PatchList::species);
                }
            }
        }
    }
}

} // namespace

void randomizeWildPools(RandomizerWork& work)
{
    std::vector<PoolRecord> records = poolRecords(work);
    separateAreas(work, records);
    assignSpecies(work, records);
}

} // namespace veskcore
