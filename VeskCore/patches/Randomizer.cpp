/*
 * Gives the starters, wild encounters and trainer parties of a loaded cartridge new species drawn
 * from a seeded generator. Each stage reads the ROM as loaded through one shared RandomizerWork
 * and only collects entries in its patch list. The list is checked as a whole and written to the
 * emulated cartridge after the last stage has succeeded. A failed check anywhere throws, and
 * apply_randomizer turns that into a refusal before a byte is written. All stages draw from the
 * same generator, so their order decides which species a given seed puts where.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/HackProfiles.hpp"
#include "VeskCore/patches/RandomizerWork.hpp"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_set>

namespace veskcore {

namespace {

// The table has no row for id 0, so species s is read at index s - 1, and 411 is both the row
// count and the highest id.
constexpr std::uint32_t speciesTableEntries = 411;
constexpr std::uint32_t trainerSize = 40;
// Four leading bytes and then four pointers, one for each kind in wildSlotCounts: 4 + 4 * 4 = 20.
constexpr std::uint32_t wildHeaderSize = 20;
constexpr std::array<std::uint32_t, 4> wildSlotCounts { 12, 5, 5, 10 }; // land, water, rock smash, fishing
// ROM offsets, not cartridge addresses. They are used only for a profile whose starterTable is
// zero.
constexpr std::array<std::uint32_t, 3> starterScripts { 0x169BAB, 0x169D78, 0x169DAE };
constexpr std::array<std::uint32_t, 3> confirmationScripts { 0x169C14, 0x169C33, 0x169C52 };
constexpr std::string_view confirmationPrompt = "Choose this Pokemon?";
// Bounds the walk through a learnset, so data without a terminator is refused instead of being
// read to the end of the ROM.
constexpr std::uint32_t maximumLearnsetEntries = 256;

// Liquid Crystal's boss party that moves to free space, and the trainers it may leave empty.
constexpr std::uint16_t movedPartyTrainer = 625;
// Both party places are ROM offsets; addPointer and pointerTarget deal with the cartridge address
// form.
constexpr std::uint32_t movedPartyOrigin = 0x279038;
constexpr std::uint32_t movedPartyTarget = 0xF06000;
constexpr std::array<std::uint16_t, 7> emptyPartyTrainers { 7, 255, 444, 556, 614, 618, 866 };

// A letter of the game's character set.
std::uint8_t gameCharacter(char letter)
{
    // Letters are consecutive in both alphabets, so 'C' becomes 0xBB + 2 = 0xBD and 'h' becomes
    // 0xD5 + 7 = 0xDC.
    if (letter >= 'A' && letter <= 'Z') {
        return static_cast<std::uint8_t>(0xBB + (letter - 'A'));
    }
    if (letter >= 'a' && letter <= 'z') {
        return static_cast<std::uint8_t>(0xD5 + (letter - 'a'));
    }
    // Whatever is neither a letter nor '?' becomes 0x00, which the prompt relies on for its
    // spaces. Another punctuation mark in the prompt would need its own case here.
    return letter == '?' ? 0xAC : 0x00;
}

void require(bool condition)
{
    if (!condition) {
        throw LoadStepRefusal {};
    }
}

// These trainers are passed over before their record is read, so nothing about their parties is
// checked or changed.
bool skippedLiquidCrystalTrainer(std::uint32_t trainer)
{
    return trainer == 572 || (trainer >= 597 && trainer <= 610);
}

// Replaces the species inside three scripts after checking that the bytes around each value are
// the expected ones. A script that differs in one of them refuses the whole randomization, since
// the fixed offsets would then hit something else.
std::array<std::uint16_t, 3> randomizeStarterScripts(RandomizerWork& work)
{
    std::array<std::uint16_t, 3> starters {};
    for (std::size_t i = 0; i < starterScripts.size(); ++i) {
        const std::uint32_t script = starterScripts[i];
        require(work.u8(script) == 0x6A && work.u8(script + 1) == 0x5A);
        // The 0x16 command takes five bytes: itself, a two-byte variable and a two-byte value. The
        // one at +7 therefore has its value at +10, and the one at +12 has its value at +15.
        require(work.u8(script + 7) == 0x16 && work.u16(script + 8) == 0x4002);
        require(work.u8(script + 12) == 0x16 && work.u16(script + 13) == 0x4003);
        starters[i] = work.randomSpeciesAt(script + 10);
    }
    // The rival takes the starter that beats the player's choice.
    for (std::size_t i = 0; i < starterScripts.size(); ++i) {
        // A separate loop because script 0 needs starters[2], which is drawn last. Scripts 0, 1
        // and 2 get starters 2, 0 and 1. The value is added directly since it repeats a draw and
        // must not cause a new one.
        work.patches().add(starterScripts[i] + 15, 2, starters[(i + 2) % 3], PatchList::species);
    }
    for (const std::uint32_t script : confirmationScripts) {
        require(work.u8(script) == 0x0F && work.u8(script + 1) == 0);
        const std::uint32_t text = work.pointerTarget(work.u32(script + 2), confirmationPrompt.size() + 1);
        // The old text must have no terminator in its first 20 characters. It then spans at least
        // 21 bytes, enough for the 20 characters of the prompt and its own 0xFF, and nothing
        // behind the text is overwritten.
        for (std::uint32_t i = 0; i < confirmationPrompt.size(); ++i) {
            require(work.u8(text + i) != 0xFF);
        }
        for (std::uint32_t i = 0; i < confirmationPrompt.size(); ++i) {
            work.patches().add(text + i, 1, gameCharacter(confirmationPrompt[i]), PatchList::other);
        }
        work.patches().add(
            text + static_cast<std::uint32_t>(confirmationPrompt.size()), 1, 0xFF, PatchList::other);
    }
    return starters;
}

// The simpler layout: three adjacent two-byte species values, with no script around them to
// verify.
std::array<std::uint16_t, 3> randomizeStarterTable(RandomizerWork& work)
{
    std::array<std::uint16_t, 3> starters {};
    for (std::uint32_t i = 0; i < starters.size(); ++i) {
        starters[i] = work.randomSpeciesAt(work.profile().starterTable + 2 * i);
    }
    return starters;
}

void randomizeWildSlots(RandomizerWork& work)
{
    const RandomProfile& profile = work.profile();
    // The header list ends with a 0xFF byte. Finding it right behind the last counted header
    // confirms that the profile's count and offset fit this ROM.
    require(work.u8(profile.wildHeaders + wildHeaderSize * profile.wildHeaderCount) == 0xFF);
    for (std::uint32_t header = 0; header < profile.wildHeaderCount; ++header) {
        const std::uint32_t headerOffset = profile.wildHeaders + wildHeaderSize * header;
        for (unsigned kind = 0; kind < wildSlotCounts.size(); ++kind) {
            const std::uint32_t pointer = work.u32(headerOffset + 4 + 4 * kind);
            // A null pointer means that the map has no encounters of this kind. It is tested
            // first, so pointerTarget, which refuses null, never sees it.
            if (pointer == 0 || keptLiquidCrystalRockSmash(work, header, kind)) {
                continue;
            }
            // The eight-byte info block holds the pointer to the slots at +4. A slot is four
            // bytes: lowest level, highest level and a two-byte species, so the 12 land slots need
            // 48 bytes inside the ROM.
            const std::uint32_t info = work.pointerTarget(pointer, 8);
            const std::uint32_t slots = work.pointerTarget(work.u32(info + 4), 4 * wildSlotCounts[kind]);
            for (std::uint32_t slot = 0; slot < wildSlotCounts[kind]; ++slot) {
                const std::uint8_t minimum = work.u8(slots + 4 * slot);
                const std::uint8_t maximum = work.u8(slots + 4 * slot + 1);
                // Levels are not changed. They are checked as evidence that the pointer really led
                // to encounter slots before a species is planned there.
                require(minimum >= 1 && minimum <= 100 && maximum >= 1 && maximum <= 100);
                // Headers that share a slot table reach the same offsets again and then keep the
                // first draw, so the result is not needed here.
                work.randomSpeciesAt(slots + 4 * slot + 2);
            }
        }
    }
}

// Where a trainer's party lies and how its members are laid out. Bit 0 of the flags means that
// members carry moves and take 16 bytes instead of 8; bit 1 puts two more bytes before the moves.
struct Party {
    std::uint8_t flags = 0;
    std::uint8_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t memberSize() const { return (flags & 1) ? 16 : 8; }
    // Meaningful only when bit 0 is set. With flags 1 the moves fill bytes 6 to 13, with flags 3
    // bytes 8 to 15; with flags 2 the result would already lie in the next member.
    std::uint32_t movesAt() const { return (flags & 2) ? 8 : 6; }
    std::uint32_t member(std::uint32_t index) const { return offset + memberSize() * index; }
};

bool validMember(const RandomizerWork& work, const Party& party, std::uint32_t index)
{
    const std::uint8_t level = work.u8(party.member(index) + 2);
    return level >= 1 && level <= 100 && work.validSpecies(work.u16(party.member(index) + 4));
}

// Copies the level and padding bytes of Liquid Crystal's boss party to free space and points the trainer
// there; the species and moves follow as they are randomized.
void moveBossParty(RandomizerWork& work, std::uint32_t trainerOffset, const Party& party)
{
    // Flags of 1 fix the layout that the literal offsets below and in randomizeTrainers depend on:
    // 16-byte members with moves at +6.
    require(party.flags == 1 && party.offset == movedPartyOrigin && party.size >= 3);
    // The 48 target bytes must still be 0xFF, the sign that nothing else occupies them.
    for (std::uint32_t i = 0; i < 3 * 16; ++i) {
        require(work.u8(movedPartyTarget + i) == 0xFF);
    }
    work.patches().addPointer(trainerOffset + 36, movedPartyTarget);
    for (std::uint32_t member = 0; member < 3; ++member) {
        // Bytes 4 and 5 (species) and 6 to 13 (moves) are left out because randomizeTrainers adds
        // them. Adding them here as well would cover them twice, which checkPatches refuses.
        for (std::uint32_t byte : { 0u, 1u, 2u, 3u, 14u, 15u }) {
            work.patches().add(movedPartyTarget + 16 * member + byte, 1, work.u8(party.member(member) + byte),
                PatchList::other);
        }
    }
}

void randomizeTrainers(RandomizerWork& work)
{
    const RandomProfile& profile = work.profile();
    const bool liquidCrystal = profile.rules == RandomRules::liquidCrystal;
    // Starts at 1: record 0 is neither read nor changed.
    for (std::uint32_t trainer = 1; trainer < profile.trainerCount; ++trainer) {
        if (liquidCrystal && skippedLiquidCrystalTrainer(trainer)) {
            continue;
        }
        const std::uint32_t trainerOffset = profile.trainers + trainerSize * trainer;
        // The offset stays 0 until the size is known, so the pointer of an empty party is never
        // followed.
        Party party { work.u8(trainerOffset), work.u8(trainerOffset + 32), 0 };
        require(party.flags <= 3 && party.size <= 6);
        if (party.size == 0) {
            continue;
        }
        party.offset = work.pointerTarget(work.u32(trainerOffset + 36), party.memberSize() * party.size);
        // Counts the usable members at the front; the loop after it demands that no usable one
        // follows a bad one. With six members of which the last two are bad, the count is 4 and
        // the party can be shortened without losing a good member.
        std::uint32_t leadingValid = 0;
        while (leadingValid < party.size && validMember(work, party, leadingValid)) {
            ++leadingValid;
        }
        for (std::uint32_t member = leadingValid; member < party.size; ++member) {
            require(!validMember(work, party, member));
        }
        if (leadingValid < party.size) {
            // Only Liquid Crystal may have bad members at all, and only the listed trainers may
            // end up with none. In any other case bad data means that the tables are not where the
            // profile says.
            require(liquidCrystal);
            require(leadingValid > 0 || std::ranges::count(emptyPartyTrainers, trainer) > 0);
            work.patches().add(
                trainerOffset + 32, 1, static_cast<std::uint16_t>(leadingValid), PatchList::other);
        }
        const bool moved = liquidCrystal && trainer == movedPartyTrainer;
        if (moved) {
            // moveBossParty copies exactly three members, so the shortened party must have exactly
            // that many.
            require(leadingValid == 3);
            moveBossParty(work, trainerOffset, party);
        }
        for (std::uint32_t member = 0; member < leadingValid; ++member) {
            // The draw is recorded at the old place even for the moved party, and the same value
            // is then repeated at the new one. The level comes from the ROM as loaded and stays as
            // it is.
            const std::uint16_t species = work.randomSpeciesAt(party.member(member) + 4);
            const std::uint8_t level = work.u8(party.member(member) + 2);
            if (moved) {
                work.patches().add(movedPartyTarget + 16 * member + 4, 2, species, PatchList::species);
            }
            // Parties without bit 0 store no moves, so there is nothing to bring in line with the
            // new species.
            if (party.flags & 1) {
                work.planLevelUpMoves(species, level, party.member(member) + party.movesAt(), false);
                if (moved) {
                    work.planLevelUpMoves(species, level, movedPartyTarget + 16 * member + 6, false);
                }
            }
        }
    }
}

// Every entry must change bytes that are still as loaded, and no byte may be changed twice.
void checkPatches(const VeskCore& handle, const PatchList& patches)
{
    // Works byte by byte, so partly overlapping entries are caught too: a two-byte entry at 100
    // and a one-byte entry at 101 collide on 101.
    std::unordered_set<std::uint32_t> covered;
    covered.reserve(patches.entries().size() * 2);
    for (const PatchList::Entry& entry : patches.entries()) {
        for (std::uint32_t byte = 0; byte < entry.width; ++byte) {
            const std::uint32_t offset = entry.offset + byte;
            require(covered.insert(offset).second);
            // Compares the emulator's cartridge with the loaded ROM image that all planning was
            // based on. Entries hold ROM offsets while the core takes addresses, hence romBase.
            require(handle.core->rawRead8(handle.core, romBase + offset, -1) == handle.rom[offset]);
        }
    }
}

// Writes each value with its low byte first: 0x1234 with width 2 gives 0x34 and then 0x12. It
// checks nothing itself, so checkPatches must have passed for the same list.
void writePatches(VeskCore& handle, const PatchList& patches)
{
    for (const PatchList::Entry& entry : patches.entries()) {
        for (std::uint32_t byte = 0; byte < entry.width; ++byte) {
            handle.core->rawWrite8(handle.core, romBase + entry.offset + byte, -1,
                static_cast<std::int8_t>(entry.value >> (8 * byte)));
        }
    }
}

} // namespace

// Keeps a pointer to the ROM and a reference to the profile, so both must outlive this object.
// Building the national table reads the ROM and may already throw.
RandomizerWork::RandomizerWork(const VeskCore& handle, const RandomProfile& profile)
    : rom_(handle.rom)
    , romSize_(handle.rom_size)
    , seed_(handle.randomizer.seed)
    , profile_(profile)
    , generator_(handle.randomizer.seed)
    , patches_(handle.rom_size)
{
    buildNationalTable();
}

void RandomizerWork::requireInside(std::uint32_t offset, std::uint32_t length) const
{
    // The sum is taken in 64 bits. In 32 bits an offset of 0xFFFFFFFF with length 2 would wrap to
    // 1 and pass.
    require(std::uint64_t { offset } + length <= romSize_);
}

std::uint8_t RandomizerWork::u8(std::uint32_t offset) const
{
    requireInside(offset, 1);
    return rom_[offset];
}

std::uint16_t RandomizerWork::u16(std::uint32_t offset) const
{
    requireInside(offset, 2);
    return static_cast<std::uint16_t>(rom_[offset] | rom_[offset + 1] << 8);
}

std::uint32_t RandomizerWork::u32(std::uint32_t offset) const
{
    return u16(offset) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
}

std::uint32_t RandomizerWork::pointerTarget(std::uint32_t pointer, std::uint32_t length) const
{
    // Must come before the subtraction, which would wrap for a smaller pointer. A valid one such
    // as 0x083C7F90 gives offset 0x3C7F90.
    require(pointer >= romBase);
    requireInside(pointer - romBase, length);
    return pointer - romBase;
}

// Turns the species-to-national table around, so that a drawn national number leads straight to a
// species id.
void RandomizerWork::buildNationalTable()
{
    for (std::uint32_t species = 1; species <= speciesTableEntries; ++species) {
        const std::uint16_t national = u16(profile_.speciesToNational + 2 * (species - 1));
        // Ids without a national number from 1 to 386 are left out, and so can neither be drawn
        // nor count as valid.
        if (national < 1 || national > nationalSpecies) {
            continue;
        }
        // Two ids with the same national number are refused; together with the final check this
        // gives every number exactly one species.
        require(national_[national] == 0);
        national_[national] = static_cast<std::uint16_t>(species);
    }
    require(std::all_of(national_.begin() + 1, national_.end(), [](std::uint16_t id) { return id != 0; }));
}

bool RandomizerWork::validSpecies(std::uint32_t species) const
{
    // The range test comes first because species - 1 would wrap for 0 and read far outside the
    // table.
    if (species < 1 || species > speciesTableEntries) {
        return false;
    }
    const std::uint16_t national = u16(profile_.speciesToNational + 2 * (species - 1));
    return national >= 1 && national <= nationalSpecies && national_[national] == species;
}

std::uint16_t RandomizerWork::randomSpecies()
{
    // Index 0 of the table is unused, so the draw is shifted by one: 0 picks national number 1 and
    // 385 picks 386.
    return national_[generator_.below(nationalSpecies) + 1];
}

std::uint16_t RandomizerWork::randomSpeciesAt(std::uint32_t offset)
{
    if (const PatchList::Entry* entry = patches_.find(offset)) {
        // An entry of another kind or width at this offset means that two stages disagree about
        // what lies there, so the randomization is refused. A repeated visit returns here without
        // using up a draw.
        require(entry->width == 2 && entry->kind == PatchList::species);
        return entry->value;
    }
    const std::uint16_t species = randomSpecies();
    patches_.add(offset, 2, species, PatchList::species);
    return species;
}

// Replays the learnset from its start up to the given level, keeping at most the four latest
// distinct moves.
void RandomizerWork::planLevelUpMoves(
    std::uint16_t species, std::uint8_t level, std::uint32_t offset, bool update)
{
    const std::uint32_t learnset = pointerTarget(u32(profile_.learnsets + 4 * species), 2);
    std::vector<std::uint16_t> moves;
    for (std::uint32_t index = 0;; ++index) {
        require(index < maximumLearnsetEntries);
        const std::uint16_t entry = u16(learnset + 2 * index);
        // An entry holds the level in its upper seven bits and the move in the lower nine: 0x1A2D
        // is move 45 at level 13. The walk ends at the first higher level, so it relies on entries
        // sorted by level.
        if (entry == 0xFFFF || (entry >> 9) > level) {
            break;
        }
        const std::uint16_t move = entry & 0x1FF;
        require(move != 0);
        // A move that is still known keeps its place; learning it again does not make it the
        // newest.
        if (std::ranges::count(moves, move) > 0) {
            continue;
        }
        // The oldest move makes room: with A, B, C and D known, learning E leaves B, C, D and E.
        if (moves.size() == 4) {
            moves.erase(moves.begin());
        }
        moves.push_back(move);
    }
    // Zeros fill the unused slots, so no move of the former species is left behind.
    moves.resize(4, 0);
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        if (update) {
            patches_.replace(offset + 2 * slot, 2, moves[slot], PatchList::other);
        } else {
            patches_.add(offset + 2 * slot, 2, moves[slot], PatchList::other);
        }
    }
}

RandomizerWork::Evolution RandomizerWork::evolution(std::uint16_t species, unsigned entry) const
{
    // Each species has five entries of eight bytes, of which the first six are read. The entry
    // number is not checked: 5 would give the first entry of the next species.
    const std::uint32_t at = profile_.evolutions + 40 * species + 8 * entry;
    return { u16(at), u16(at + 2), u16(at + 4) };
}

bool keptLiquidCrystalRockSmash(const RandomizerWork& work, std::uint32_t header, unsigned kind)
{
    if (work.profile().rules != RandomRules::liquidCrystal || header != 40 || kind != 2) {
        return false;
    }
    const std::uint32_t offset = work.profile().wildHeaders + wildHeaderSize * header;
    // The pointer leads to offset 0x3C7F90, whose slot pointer at +4 is 0x0052281E. That lies
    // below the cartridge's address range, so randomizeWildSlots would refuse the whole ROM if it
    // followed this entry.
    require(work.u8(offset) == 1 && work.u8(offset + 1) == 97 && work.u32(offset + 12) == 0x083C7F90);
    require(work.u32(0x3C7F94) == 0x0052281E && work.u32(0x34FCB4) == 0);
    return true;
}

// Returns true when the load may go on, which includes having no seed and thus nothing to do. The
// old outcome is cleared first, so each early return leaves an empty one.
bool apply_randomizer(VeskCore& handle)
{
    RandomizerBlock& block = handle.randomizer;
    block.clearOutcome();
    if (!block.seeded()) {
        return true;
    }
    const std::optional<RandomProfile> profile = randomProfile(handle.rom_sha1);
    if (!profile) {
        // Hack cartridges are randomized by the nuzlocke randomizer after the load; any other is refused.
        return nzr_lookup(handle) != nullptr;
    }
    try {
        RandomizerWork work(handle, *profile);
        // A nonzero table offset selects the table form, otherwise the scripts are used. The
        // starters are stored in the work object before the later stages run.
        work.setStarters(profile->starterTable ? randomizeStarterTable(work) : randomizeStarterScripts(work));
        randomizeWildSlots(work);
        randomizeTrainers(work);
        randomizeRivals(work);
        randomizeWildPools(work);
        checkPatches(handle, work.patches());
        writePatches(handle, work.patches());
        // Counts planned species fields, not visible changes: a draw equal to the old species
        // counts, and each member of the moved party counts at both of its places.
        block.species_changes = static_cast<std::uint32_t>(std::ranges::count_if(work.patches().entries(),
            [](const PatchList::Entry& entry) { return entry.kind == PatchList::species; }));
        block.starters = work.starters();
        block.applied = 1;
        block.randomized = 1;
        return true;
    } catch (const LoadStepRefusal&) {
        // Planning and checking come before the first write, so a refusal from either leaves the
        // cartridge as loaded, and the block reports nothing applied.
        block.clearOutcome();
        return false;
    } catch (const std::bad_alloc&) {
        block.clearOutcome();
        return false;
    }
}

} // namespace veskcore
