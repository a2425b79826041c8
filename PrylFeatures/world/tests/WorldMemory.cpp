/*
 * Builds handheld memory by hand, so that world-reading code can be tested without running a game.
 * Single bytes go through one address lookup over three RAM regions, and wider values are split
 * into bytes on top of it. A scene uses a game profile's addresses to lay out a player standing in
 * the overworld, and the same bytes can then be taken as a snapshot or read through a reader. The
 * record builders at the end make party records to place in such a scene.
 */
#include "WorldMemory.hpp"

#include "PrylFeatures/profiles/MonRecordCodec.hpp"

#include <algorithm>
#include <stdexcept>

namespace worldtest {

using prylfeatures::WorldRAMReader;

// The regions are sized from the reader's own bounds and start zeroed, so anything a test doesn't
// write reads as 0.
WorldMemory::WorldMemory()
    : m_ewram(WorldRAMReader::ewramEnd - WorldRAMReader::ewramStart)
    , m_iwram(WorldRAMReader::iwramEnd - WorldRAMReader::iwramStart)
    , m_palette(WorldRAMReader::paletteEnd - WorldRAMReader::paletteStart)
{
}

// Turns an address into a byte of its region. Each end is exclusive, so the address equal to
// ewramEnd is already outside that region. An address in no region throws, which makes a wrong
// profile address fail the test at the write.
std::uint8_t& WorldMemory::at(std::uint32_t address)
{
    if (address >= WorldRAMReader::ewramStart && address < WorldRAMReader::ewramEnd)
        return m_ewram[address - WorldRAMReader::ewramStart];
    if (address >= WorldRAMReader::iwramStart && address < WorldRAMReader::iwramEnd)
        return m_iwram[address - WorldRAMReader::iwramStart];
    if (address >= WorldRAMReader::paletteStart && address < WorldRAMReader::paletteEnd)
        return m_palette[address - WorldRAMReader::paletteStart];
    throw std::out_of_range("The test wrote outside the handheld's RAM.");
}

void WorldMemory::put8(std::uint32_t address, std::uint8_t value)
{
    at(address) = value;
}

// Stores the low byte first, as the handheld does: 0x1234 puts 0x34 at address and 0x12 at address
// + 1. Going byte by byte, it needs no alignment.
void WorldMemory::put16(std::uint32_t address, std::uint16_t value)
{
    put8(address, static_cast<std::uint8_t>(value));
    put8(address + 1, static_cast<std::uint8_t>(value >> 8));
}

void WorldMemory::put32(std::uint32_t address, std::uint32_t value)
{
    put16(address, static_cast<std::uint16_t>(value));
    put16(address + 2, static_cast<std::uint16_t>(value >> 16));
}

void WorldMemory::putBytes(std::uint32_t address, std::span<const std::uint8_t> bytes)
{
    for (std::size_t index = 0; index < bytes.size(); ++index)
        put8(address + static_cast<std::uint32_t>(index), bytes[index]);
}

std::uint8_t WorldMemory::get8(std::uint32_t address) const
{
    // Casting const away lets reads share the lookup and its range check; the byte is copied out,
    // so nothing is changed.
    return const_cast<WorldMemory*>(this)->at(address);
}

prylcore::MemorySnapshot WorldMemory::snapshot(
    std::shared_ptr<const std::vector<std::uint8_t>> rom, bool withPalette) const
{
    // Without withPalette the snapshot gets an empty palette, not a zeroed one.
    return prylcore::MemorySnapshot(
        m_ewram, m_iwram, std::move(rom), withPalette ? m_palette : std::vector<std::uint8_t>());
}

WorldRAMReader::Read WorldMemory::read() const
{
    // The callback keeps a pointer to this memory, so it sees later writes and must not outlive
    // the object. A read is all or nothing: one byte outside the regions gives nullopt, while a
    // size of 0 gives an empty result.
    return [this](std::uint32_t address, std::int64_t size) -> std::optional<prylfeatures::WorldBytes> {
        prylfeatures::WorldBytes bytes;
        for (std::int64_t offset = 0; offset < size; ++offset) {
            try {
                bytes.push_back(get8(address + static_cast<std::uint32_t>(offset)));
            } catch (const std::out_of_range&) {
                return std::nullopt;
            }
        }
        return bytes;
    };
}

WorldRAMReader WorldMemory::reader() const
{
    return WorldRAMReader(read());
}

WorldScene::WorldScene(const GameProfile& profile, Standing standing)
    : m_profile(profile)
{
    for (const auto* location : { &profile.saveBlocks.block1, &profile.saveBlocks.block2 }) {
        // Only a block that the profile reaches through a pointer needs one written; otherwise its
        // address comes from the profile alone.
        if (const auto pointer = location->pointer())
            m_memory.put32(*pointer, location->block());
    }
    // No task runs: every task's active byte is 0 already; the start menu is closed.
    if (const auto* windowId
        = std::get_if<GameProfile::AutoSaveLayout::MenuOpen::WindowId>(&profile.autoSave.menuOpen.value))
        m_memory.put8(windowId->address, 0xFF);
    m_memory.put8(profile.idle.scriptContextStatus, 2);
    setOverworld(true);
    stand(standing);
}

std::uint32_t WorldScene::saveBlock1() const
{
    return m_profile.saveBlocks.block1.block();
}

std::uint32_t WorldScene::saveBlock2() const
{
    return m_profile.saveBlocks.block2.block();
}

// Depends on the current standing, so the address moves when stand() picks another object event.
std::uint32_t WorldScene::playerObjectEvent() const
{
    return m_profile.world.objectEvents
        + m_standing.objectEventId * static_cast<std::uint32_t>(GameProfile::ObjectEventLayout::stride);
}

void WorldScene::setOverworld(bool overworld)
{
    m_memory.put32(m_profile.main.callback2(), overworld ? m_profile.main.overworldCB2 : 0x08000001);
}

// Writes the same position to the save block and to the player's object event, so that readers of
// either agree. A second call with another objectEventId leaves the earlier record as it was,
// still marked by its first byte.
void WorldScene::stand(const Standing& standing)
{
    // Must come first, because playerObjectEvent() below takes its index from it.
    m_standing = standing;
    const auto block1 = saveBlock1();
    m_memory.put16(block1, static_cast<std::uint16_t>(standing.x));
    m_memory.put16(block1 + 2, static_cast<std::uint16_t>(standing.y));
    m_memory.put8(block1 + 4, static_cast<std::uint8_t>(standing.mapGroup));
    m_memory.put8(block1 + 5, static_cast<std::uint8_t>(standing.mapNum));
    m_memory.put8(m_profile.world.playerObjectEventId(), standing.objectEventId);
    m_memory.put8(m_profile.world.playerSpriteId(), standing.spriteId);
    const auto record = playerObjectEvent();
    m_memory.put8(record, 0x01);
    m_memory.put8(
        record + static_cast<std::uint32_t>(m_profile.world.objectEvent.spriteId), standing.spriteId);
    // Object events hold coordinates 7 higher than the save block: a player at x 10, y 20 is
    // stored here as 17 and 27.
    m_memory.put16(record + 16, static_cast<std::uint16_t>(standing.x + 7));
    m_memory.put16(record + 18, static_cast<std::uint16_t>(standing.y + 7));
    m_memory.put8(record + 24, static_cast<std::uint8_t>(standing.facing));
    // The priority sits in bits 2 and 3, so priority 2 is written as 0x08. The whole byte is
    // replaced, clearing its other bits.
    m_memory.put8(m_profile.world.spritePriorityByte(standing.spriteId),
        static_cast<std::uint8_t>(standing.spritePriority << 2));
    m_memory.putBytes(saveBlock2() + m_profile.saveBlocks.trainerId, standing.trainerId);
}

// Writes just the bytes given, at the start of save block 2; any terminator has to be part of
// name.
void WorldScene::setTrainerName(std::span<const std::uint8_t> name)
{
    m_memory.putBytes(saveBlock2(), name);
}

// Slots count from 0 and are 100 bytes apart, so slot 1 starts at byte 100. The party count is
// left alone and has to be set with setPartyCount().
void WorldScene::setPartyRecord(int slot, std::span<const std::uint8_t> record)
{
    m_memory.putBytes(m_profile.party.party + static_cast<std::uint32_t>(slot * 100), record);
}

void WorldScene::setPartyCount(std::uint8_t count)
{
    m_memory.put8(m_profile.party.count, count);
}

// Lays out an unencoded record of 100 bytes, with fields not passed in left at 0. Four moves fill
// bytes 44 to 51, and the six stats fill 88 to 99, the end of the record. storedPartyRecord()
// turns the result into the form the profile's game stores.
std::vector<std::uint8_t> plainPartyRecord(std::uint16_t species, std::uint8_t level, std::uint16_t item,
    std::vector<std::uint16_t> moves, std::array<std::uint16_t, 6> stats, std::uint32_t personality,
    std::uint32_t trainerId)
{
    std::vector<std::uint8_t> record(100);
    const auto put16 = [&](std::size_t offset, std::uint16_t value) {
        record[offset] = static_cast<std::uint8_t>(value);
        record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put16(0, static_cast<std::uint16_t>(personality));
    put16(2, static_cast<std::uint16_t>(personality >> 16));
    put16(4, static_cast<std::uint16_t>(trainerId));
    put16(6, static_cast<std::uint16_t>(trainerId >> 16));
    record[19] = 0x02;
    put16(32, species);
    put16(34, item);
    for (std::size_t slot = 0; slot < moves.size(); ++slot)
        put16(44 + 2 * slot, moves[slot]);
    record[84] = level;
    for (std::size_t stat = 0; stat < stats.size(); ++stat)
        put16(88 + 2 * stat, stats[stat]);
    return record;
}

std::vector<std::uint8_t> storedPartyRecord(
    const GameProfile& profile, const std::vector<std::uint8_t>& plain)
{
    prylfeatures::PlainMonRecord record;
    // The copy doesn't check the room at its destination, so plain must not be longer than
    // record.bytes.
    std::ranges::copy(plain, record.bytes.begin());
    const auto stored = prylfeatures::MonRecordCodec::encode(profile.mon, record);
    return { stored.begin(), stored.end() };
}

} // namespace worldtest
