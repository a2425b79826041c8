/*
 * Holds a recognised cartridge to a set of rules with five CPU hooks and a list of ROM patches.
 * vesk_core_apply_radical_red_policy finds the row for the ROM by its SHA-1, checks the row's
 * spans, installs the hooks and then patches; if a hook or patch step fails, it releases what was
 * done. The hooks share one RadicalRedPolicy, change registers or enemy records while the game
 * runs, and keep counters that the status call reads. Admin mode lifts the cheat-code block and
 * leaves the other rules in force.
 */
#include "VeskCore/policies/RadicalRed.hpp"
#include "VeskCore/VeskRadicalRed.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/patches/CartridgePatch.hpp"
#include "VeskCore/patches/RunRuleHook.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/CartridgeRows.hpp"
#include "VeskCore/policies/RomCopy.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>

namespace veskcore {

namespace {

using runrules::readGame;

// Joined by index with the row's hook addresses and with radicalRedSteps: entry 1 is the save gate
// in all three. A change of order in one must be made in the others.
constexpr std::array<const char*, 5> radicalRedSetNames { "Quor cheat-code block", "Quor save gate",
    "Quor minimal grinding off", "Quor Kanto starters", "Quor level-appropriate trainer moves" };

constexpr std::uint32_t radicalRedScriptPointer = 0x03000EB8;
// Both ends belong to the range.
constexpr std::uint32_t consoleScriptFirst = 0x09050086;
constexpr std::uint32_t consoleScriptLast = 0x090500ED;
constexpr std::uint32_t hiddenFlag = 0x4000; // outside the saved flags: reads as clear
constexpr std::array<std::uint32_t, 3> starterScriptSites { 0x0904F5BD, 0x0904FB04, 0x0904FF2E };
constexpr std::uint32_t battleTypeFlags = 0x02022B4C;
constexpr std::uint32_t enemyParty = 0x0202402C; // unencrypted 100-byte records
constexpr std::uint16_t highestSpecies = 1375;
constexpr std::uint16_t highestMove = 1012;
constexpr std::size_t longestLearnset = 256;
constexpr std::array<std::uint8_t, 7> starterFrameReplacement { 0x16, 0x00, 0x51, 0x01, 0x00, 0x6C, 0x02 };
constexpr std::uint32_t signText = 0x0911E259;
// Joined by index with the row's signs, so the first and third signs get the same text pointer.
constexpr std::array<std::uint32_t, 3> signReplacements { 0x081B1D51, 0x081B1CC1, 0x081B1D51 };

const RadicalRedRow& radicalRedRetailRow()
{
    // The spans' digests are not taken from the cartridge yet, so the policy stays off there.
    static const RadicalRedRow row = [] {
        RadicalRedRow made;
        made.romSHA1 = romDigest("964f951a0fdaf209e4ea1344883ef0d557bb3a80");
        made.hooks = { 0x090BBCB4, 0x090BE2B6, 0x0806E6D0, 0x0806A53E, 0x080123C2 };
        made.starterFrame = 0x0904F5A0;
        made.signs = { 0x09050A5C, 0x09059BEC, 0x09059CC4 };
        // Followers carry replacement bytes only. Their original bytes are read from the ROM when
        // the patches are built, so there is nothing here to compare against.
        for (const std::uint32_t address : { 0x09049A57, 0x09049A8C, 0x09049ACA, 0x09049B08, 0x09049B46,
                 0x09049A62, 0x09049A97, 0x09049AD5, 0x09049B13, 0x09049B51 }) {
            made.followers.push_back({ address, { 0xFF, 0xFF } });
        }
        for (const std::uint32_t address : { 0x09049AB4, 0x09049AF2, 0x09049B30, 0x09049B6E, 0x09049BF5,
                 0x09049C18, 0x09049C3B, 0x090499F5 }) {
            made.followers.push_back({ address, { 0x02 } });
        }
        const std::pair<std::uint32_t, std::vector<std::uint8_t>> code[] = { { 0x0909862C, { 0x2E, 0xE0 } },
            { 0x0909868A, { 0xCE, 0xD0 } }, { 0x090986D2, { 0x00, 0x20 } }, { 0x090986D4, { 0x30, 0xE0 } },
            { 0x0909924A, { 0xED, 0xE7 } }, { 0x090498EF, { 0x05, 0x0D } }, { 0x090498F1, { 0x99, 0x04 } },
            { 0x090498F3, { 0x09 } }, { 0x090BE24A, { 0xC0, 0x46 } }, { 0x090BE24C, { 0xC0, 0x46 } } };
        for (const auto& [address, bytes] : code) {
            made.followers.push_back({ address, bytes });
        }
        made.learnsetTable = 0x0980175C;
        made.ppTable = 0x091521D4;
        const std::pair<std::uint32_t, std::uint32_t> spans[]
            = { { 0x090BBCA4, 40 }, { 0x0905006F, 127 }, { 0x090BE178, 416 }, { 0x0806E6D0, 44 },
                  { 0x0806E5C0, 8 }, { 0x090B8FB0, 80 }, { 0x0806A520, 46 }, { 0x0904F5B0, 326 },
                  { 0x0904FAFF, 1073 }, { 0x0904F5A0, 16 }, { 0x0911E259, 99 }, { 0x081B1CC1, 43 },
                  { 0x081B1D51, 44 }, { 0x09049966, 1024 }, { 0x080123C0, 24 } };
        for (const auto& [address, length] : spans) {
            made.spans.push_back({ address, length, std::nullopt });
        }
        return made;
    }();
    return row;
}

CartridgeRows<RadicalRedRow>& radicalRedRows()
{
    // Built on first use, so a row can be added during another file's static initialisation
    // without depending on the order of the two.
    static CartridgeRows<RadicalRedRow> rows;
    return rows;
}

// All five hooks hold a raw pointer to this record, so they must be released before it goes. The
// row is a copy, and the counters start from 0 with each policy applied.
struct RadicalRedPolicy final : PolicyRecord {
    VeskCore* handle = nullptr;
    RadicalRedRow row;
    std::uint64_t generation = 0;
    std::uint64_t revision = 0;
    std::uint64_t consoleChecks = 0;
    std::uint64_t consoleBlocks = 0;
    std::uint64_t consoleChecksAllowed = 0;
    std::uint64_t saveGateCloses = 0;
    std::uint64_t grindingFlag4146Reads = 0;
    std::uint64_t kantoStarterSteers = 0;
    std::uint64_t grindingFlag2310Reads = 0;
    // Starts false, so a newly applied policy blocks until vesk_core_set_radical_red_admin says
    // otherwise.
    bool admin = false;
};

// Gives the hooks their policy only while the handle holds that very record and the game it was
// applied to is still the loaded generation. With null, a hook leaves the game alone.
RadicalRedPolicy* inItsGeneration(void* context)
{
    auto* policy = static_cast<RadicalRedPolicy*>(context);
    VeskCore& handle = *policy->handle;
    return handle.policies.radicalRed.get() == policy && policy->generation == handle.packet.generation
        ? policy
        : nullptr;
}

// Returns a reference into the CPU state, so assigning to it changes the game's register.
std::int32_t& radicalRedRegister(RadicalRedPolicy& policy, int index)
{
    return cpuOf(*policy.handle).gprs[index];
}

void cheat_code_block(CheatHook&, void* context)
{
    RadicalRedPolicy* policy = inItsGeneration(context);
    if (!policy) {
        return;
    }
    const std::optional<std::uint32_t> script
        = readGame<std::uint32_t>(*policy->handle, radicalRedScriptPointer);
    // The script range decides only whether the check is counted; the block below depends on
    // register 0 and admin mode.
    if (script && *script >= consoleScriptFirst && *script <= consoleScriptLast) {
        ++policy->consoleChecks;
    }
    // A nonzero value needs no change, since the block itself works by turning 0 into 1.
    if (radicalRedRegister(*policy, 0) != 0) {
        return;
    }
    if (policy->admin) {
        ++policy->consoleChecksAllowed;
    } else {
        radicalRedRegister(*policy, 0) = 1;
        ++policy->consoleBlocks;
    }
}

void save_gate(CheatHook&, void* context)
{
    RadicalRedPolicy* policy = inItsGeneration(context);
    // A value of 0 is already closed and is not counted, so the counter shows real changes only.
    if (policy && radicalRedRegister(*policy, 0) != 0) {
        radicalRedRegister(*policy, 0) = 0;
        ++policy->saveGateCloses;
    }
}

void minimal_grinding_off(CheatHook&, void* context)
{
    RadicalRedPolicy* policy = inItsGeneration(context);
    if (!policy) {
        return;
    }
    std::int32_t& flag = radicalRedRegister(*policy, 0);
    // The flag's number is swapped, not its stored value, so the save keeps its flags. Other
    // numbers pass through unchanged.
    if (flag == 2310 || flag == 4146) {
        // Counted before the overwrite: `flag` is the register itself, and afterwards 2310 and
        // 4146 could not be told apart.
        ++(flag == 2310 ? policy->grindingFlag2310Reads : policy->grindingFlag4146Reads);
        flag = hiddenFlag;
    }
}

void kanto_starters(CheatHook&, void* context)
{
    RadicalRedPolicy* policy = inItsGeneration(context);
    if (!policy) {
        return;
    }
    // Register 4 points to a structure whose word at offset 8 tells which script is running this
    // shared code.
    const auto site = readGame<std::uint32_t>(
        *policy->handle, static_cast<std::uint32_t>(radicalRedRegister(*policy, 4)) + 8);
    // Register 5 is cleared only at the three starter sites, so other scripts that pass here keep
    // their value.
    if (site && std::ranges::find(starterScriptSites, *site) != starterScriptSites.end()
        && radicalRedRegister(*policy, 5) != 0) {
        radicalRedRegister(*policy, 5) = 0;
        ++policy->kantoStarterSteers;
    }
}

// Places without a move stay 0 in both arrays: a species with two moves has two empty places at
// the end.
struct MoveSet {
    std::array<std::uint16_t, 4> moves {};
    std::array<std::uint8_t, 4> pp {};
};

// The last four distinct moves the species learns by `level`, with their PP; none when its tables break a
// rule.
std::optional<MoveSet> levelMoves(
    const VeskCore& handle, const RadicalRedRow& row, std::uint16_t species, std::uint8_t level)
{
    // One 4-byte list address per species, so species 25 has its own at the table + 100.
    const std::optional<std::uint32_t> list = romWord(handle, row.learnsetTable + 4u * species);
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::uint16_t> learned;
    for (std::size_t entry = 0;; ++entry) {
        const std::optional<std::span<const std::uint8_t>> bytes
            = romSpan(handle, *list + 3 * static_cast<std::uint32_t>(entry), 3);
        // Entries 0 to 256 may be read, which leaves room for 256 moves and the end mark. Without
        // the limit, a list with no end mark would be followed on through the ROM.
        if (entry > longestLearnset || !bytes) {
            return std::nullopt;
        }
        const auto move = static_cast<std::uint16_t>((*bytes)[0] | (*bytes)[1] << 8);
        const std::uint8_t at = (*bytes)[2];
        if (move == 0 && at == 255) {
            break;
        }
        // Tested before the level is looked at, so one bad entry rejects the list even if the
        // species is far from learning it.
        if (move == 0 || move > highestMove || at > 100) {
            return std::nullopt;
        }
        // A fifth move pushes out the oldest: 1, 2, 3, 4 followed by 5 leaves 2, 3, 4, 5. A move
        // still held is skipped and keeps its place, while one pushed out earlier can be learned
        // again.
        if (at <= level && std::ranges::find(learned, move) == learned.end()) {
            if (learned.size() == 4) {
                learned.erase(learned.begin());
            }
            learned.push_back(move);
        }
    }
    // A set without moves counts as a failure, so the caller keeps the moves the game chose.
    if (learned.empty()) {
        return std::nullopt;
    }
    MoveSet set;
    for (std::size_t i = 0; i < learned.size(); ++i) {
        // Move entries are 12 bytes long and the PP is read from the first: move 10 has it at the
        // table + 120. A value outside 1 to 64 rejects the set.
        const std::optional<std::span<const std::uint8_t>> pp
            = romSpan(handle, row.ppTable + 12u * learned[i], 1);
        if (!pp || (*pp)[0] == 0 || (*pp)[0] > 64) {
            return std::nullopt;
        }
        set.moves[i] = learned[i];
        set.pp[i] = (*pp)[0];
    }
    return set;
}

void level_appropriate_trainer_moves(CheatHook&, void* context)
{
    RadicalRedPolicy* policy = inItsGeneration(context);
    if (!policy) {
        return;
    }
    VeskCore& handle = *policy->handle;
    const std::optional<std::uint32_t> flags = readGame<std::uint32_t>(handle, battleTypeFlags);
    const auto party = readGame<std::array<std::uint8_t, 600>>(handle, enemyParty);
    // Bits 0x200, 0x004 and 0x001 may be set or clear; of the rest, 0x8 must be the only one set.
    // So 0x20D passes and 0x18 does not.
    if (!flags || (*flags & ~0x205u) != 0x8 || !party) {
        return;
    }
    // All six sets are worked out before anything is written, so one record that breaks a rule
    // leaves the whole party as it was.
    std::array<std::optional<MoveSet>, 6> sets;
    for (std::size_t slot = 0; slot < 6; ++slot) {
        const std::uint8_t* record = party->data() + 100 * slot;
        const auto species = static_cast<std::uint16_t>(record[32] | record[33] << 8);
        // An empty place is passed over, not taken as the end of the party, so later places are
        // still handled.
        if (species == 0) {
            continue;
        }
        const std::uint8_t level = record[84];
        // Bits 0x01 and 0x04 of byte 19 must be clear, and species and level within range, before
        // they index the ROM tables.
        if ((record[19] & 0x05) != 0 || species > highestSpecies || level < 1 || level > 100) {
            return;
        }
        sets[slot] = levelMoves(handle, policy->row, species, level);
        if (!sets[slot]) {
            return;
        }
    }
    for (std::size_t slot = 0; slot < 6; ++slot) {
        if (!sets[slot]) {
            continue;
        }
        // Bytes 44 to 51 of the record take the four moves and 52 to 55 their PP. For slot 2, at
        // enemyParty + 200, the block goes to enemyParty + 244.
        std::array<std::uint8_t, 12> block {};
        std::memcpy(block.data(), sets[slot]->moves.data(), 8);
        std::memcpy(block.data() + 8, sets[slot]->pp.data(), 4);
        const std::uint32_t record = enemyParty + 100u * static_cast<std::uint32_t>(slot);
        // The PP written are the table's plain values, so byte 40 is cleared to go with them.
        const std::uint8_t noBonus = 0;
        vesk_core_write_memory(&handle, record + 44, block.data(), block.size());
        vesk_core_write_memory(&handle, record + 40, &noBonus, 1);
    }
}

constexpr std::array<CheatHook::Step, 5> radicalRedSteps { cheat_code_block, save_gate, minimal_grinding_off,
    kanto_starters, level_appropriate_trainer_moves };

std::array<std::uint8_t, 4> radicalRedWordBytes(std::uint32_t word)
{
    std::array<std::uint8_t, 4> bytes {};
    std::memcpy(bytes.data(), &word, 4);
    return bytes;
}

// The ROM's bytes there; empty when the span leaves the ROM (and then no patch row matches).
std::vector<std::uint8_t> radicalRedRomBytes(
    const VeskCore& handle, std::uint32_t address, std::size_t length)
{
    const std::optional<std::span<const std::uint8_t>> bytes = romSpan(handle, address, length);
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t> {};
}

// The starter frame, signs and follower rows; each row's original bytes are the ROM's.
VeskResult radicalRedPatches(VeskCore& handle, RadicalRedPolicy& policy)
{
    const RadicalRedRow& row = policy.row;
    std::vector<std::vector<std::uint8_t>> kept;
    // Two vectors for each patch, reserved in advance: 3 signs and 28 followers need 2 + 6 + 56 =
    // 64. `add` uses a reference to the first vector after pushing the second, and a reallocation
    // in between would leave it dangling. Count any new kind of patch here too.
    kept.reserve(2 + 2 * row.signs.size() + 2 * row.followers.size());
    std::vector<CartridgePatchRow> patches;
    const auto add = [&](std::uint32_t address, std::vector<std::uint8_t> expected,
                         std::vector<std::uint8_t> replacement) {
        kept.push_back(std::move(expected));
        const std::vector<std::uint8_t>& original = kept.back();
        kept.push_back(std::move(replacement));
        patches.push_back({ address, original, kept.back() });
    };
    add(row.starterFrame, radicalRedRomBytes(handle, row.starterFrame, starterFrameReplacement.size()),
        { starterFrameReplacement.begin(), starterFrameReplacement.end() });
    // The two bytes before the pointer and the two after it must also match, which confirms the
    // place. Only the four pointer bytes are replaced.
    for (std::size_t i = 0; i < row.signs.size(); ++i) {
        const std::vector<std::uint8_t> framed = radicalRedRomBytes(handle, row.signs[i] - 2, 8);
        const auto text = radicalRedWordBytes(signText);
        if (framed
            != std::vector<std::uint8_t> { 0x0F, 0x00, text[0], text[1], text[2], text[3], 0x09, 0x04 }) {
            return VESK_RESULT_INVALID_STATE;
        }
        const auto replacement = radicalRedWordBytes(signReplacements[i]);
        add(row.signs[i], { text.begin(), text.end() }, { replacement.begin(), replacement.end() });
    }
    for (const RadicalRedByteRow& follower : row.followers) {
        add(follower.address, radicalRedRomBytes(handle, follower.address, follower.replacement.size()),
            follower.replacement);
    }
    // This function writes nothing before this call, so the early return for a sign that differs
    // has nothing to undo.
    return applyCartridgePatches(handle, patches, policy);
}

} // namespace

std::optional<RadicalRedRow> radicalRedRow(const RomDigest& romSHA1)
{
    return radicalRedRows().find(romSHA1, { &radicalRedRetailRow(), 1 });
}

void addRadicalRedRow(const RadicalRedRow& row)
{
    radicalRedRows().add(row);
}

} // namespace veskcore

using namespace veskcore;

extern "C" {

VeskResult vesk_core_apply_radical_red_policy(VeskCore* handle, uint64_t generation, uint64_t revision)
{
    if (!handle) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    if (handle->loaded != 1) {
        return VESK_RESULT_INVALID_STATE;
    }
    // Refusing 0 leaves a revision of 0 in the status free to mean that no policy is installed.
    if (revision == 0) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    const std::optional<RadicalRedRow> row
        = radicalRedRow(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }));
    if (!row) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Everything that can be refused without touching the game is tested here, before the first
    // hook goes in.
    if (handle->crashed || generation != handle->packet.generation || handle->policies.radicalRed
        || !checkedSpansMatch(*handle, row->spans)) {
        return VESK_RESULT_INVALID_STATE;
    }
    auto policy = std::make_unique<RadicalRedPolicy>();
    policy->handle = handle;
    policy->row = *row;
    policy->generation = generation;
    policy->revision = revision;
    for (std::size_t i = 0; i < radicalRedSteps.size(); ++i) {
        std::unique_ptr<CheatHook> hook = CheatHook::install(
            handle->core, radicalRedSetNames[i], row->hooks[i], true, radicalRedSteps[i], policy.get());
        if (!hook) {
            // The hooks installed so far point at the unfinished policy, so they are released
            // before it is destroyed on return.
            policy->release(*handle);
            return VESK_RESULT_OUT_OF_MEMORY;
        }
        policy->hooks.push_back(std::move(hook));
    }
    if (radicalRedPatches(*handle, *policy) != VESK_RESULT_OK) {
        policy->release(*handle);
        return VESK_RESULT_INVALID_STATE;
    }
    // From here on the hooks take effect: until the handle holds this policy, inItsGeneration
    // returns null to them. The move keeps the object's address, so their context pointers stay
    // valid.
    handle->policies.radicalRed = std::move(policy);
    return VESK_RESULT_OK;
}

VeskResult vesk_core_set_radical_red_admin(
    VeskCore* handle, uint64_t generation, uint64_t revision, uint8_t admin)
{
    if (!handle) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    // Casting a null pointer gives null, so the test below also covers a missing policy.
    auto* policy = static_cast<RadicalRedPolicy*>(handle->policies.radicalRed.get());
    // The generation must match both the loaded game and the policy, and the revision must match
    // too, so a late call meant for an earlier policy cannot change this one.
    if (handle->loaded != 1 || !policy || generation != handle->packet.generation
        || generation != policy->generation || revision != policy->revision) {
        return VESK_RESULT_INVALID_STATE;
    }
    policy->admin = admin != 0;
    return VESK_RESULT_OK;
}

VeskResult vesk_core_radical_red_policy_status(const VeskCore* handle, VeskRadicalRedPolicyStatus* status)
{
    if (!handle || !status) {
        return VESK_RESULT_INVALID_ARGUMENT;
    }
    *status = {};
    status->generation = handle->packet.generation;
    // Without a policy the fields stay zero, with `installed` at 0, and the call still succeeds.
    if (const auto* policy = static_cast<const RadicalRedPolicy*>(handle->policies.radicalRed.get())) {
        status->revision = policy->revision;
        status->console_checks = policy->consoleChecks;
        status->console_blocks = policy->consoleBlocks;
        status->console_checks_allowed = policy->consoleChecksAllowed;
        status->save_gate_closes = policy->saveGateCloses;
        status->flag_4146_reads = policy->grindingFlag4146Reads;
        status->installed = 1;
        status->admin = policy->admin;
        status->kanto_starter_steers = policy->kantoStarterSteers;
    }
    return VESK_RESULT_OK;
}

} // extern "C"
