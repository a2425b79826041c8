/*
 * Checks a short text of cheat codes and, when every code amounts to plain writes into work RAM,
 * installs them as one set in the core's cheat device. Validating and replacing share one parser,
 * which lets the library build a set line by line and then examines what came out. Validating
 * throws that set away; replacing moves it into a policy record owned by the handle. Nothing
 * reaches the running core until the whole text has passed, so a refused text leaves the earlier
 * cheats installed.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/AdminTools.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The library exports its code decryption without declaring it in an installed header.
extern "C" {
// Both encrypted formats go through the same decryption and differ only in the seed table.
extern const uint32_t GBACheatGameSharkSeeds[4];
extern const uint32_t GBACheatProActionReplaySeeds[4];
void GBACheatDecryptGameShark(uint32_t* op1, uint32_t* op2, const uint32_t* seeds);
}

namespace veskcore {

namespace {

constexpr const char* authorisedSetName = "Quor authorized cheats";
constexpr std::size_t maximumText = 4096;
constexpr std::uint32_t maximumLines = 64;
// Applied separately to the set's codes and to its ROM patches.
constexpr std::size_t maximumCodes = 256;
// Counted over all repeats, because a single code can write to many addresses.
constexpr std::uint64_t maximumWrites = 1024;

// A cheat set made by the library, freed with it.
struct CheatSetDeleter {
    void operator()(mCheatSet* set) const { mCheatSetDeinit(set); }
};
using CheatSetPointer = std::unique_ptr<mCheatSet, CheatSetDeleter>;

// The authorised program installed in the core's cheat device.
struct AuthorisedCheats final : PolicyRecord {
    // Borrowed from the handle; release needs it to find the device that holds the set.
    mCore* core = nullptr;
    CheatSetPointer set;

    // The device keeps a bare pointer to the set, so the set leaves the device before it is freed;
    // the other order would leave the device with a dangling pointer. Without a device the set is
    // just freed.
    void release(VeskCore& handle) override
    {
        if (set) {
            if (mCheatDevice* device = core->cheatDevice(core)) {
                mCheatRemoveSet(device, set.get());
            }
            set.reset();
        }
        PolicyRecord::release(handle);
    }
};

// The set is non-null only when the code is VESK_CHEATS_VALID.
struct ParseResult {
    std::int32_t code = VESK_CHEATS_VALID;
    CheatSetPointer set;
};

bool isHex(std::string_view text)
{
    // Empty text is refused explicitly, since all_of is true for an empty range. The cast matters
    // because isxdigit is undefined for negative char values.
    return !text.empty()
        && std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string_view trimmed(std::string_view line)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && blank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// The line's two words, written again the way the library reads them; none when it is not well formed.
std::optional<std::pair<std::string, std::pair<std::uint32_t, std::uint32_t>>> wellFormed(
    std::uint32_t format, std::string_view line)
{
    // The shortest accepted line is eight digits, a colon and two digits, which makes 11. The
    // lower bound also guarantees that `rest` is not empty when its front is read below. The upper
    // bound leaves room for extra blanks between the words.
    if (line.size() < 11 || line.size() > 32 || !isHex(line.substr(0, 8))) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(8);
    std::string_view value;
    if (format == VESK_CHEATS_RAW) {
        // Two, four or eight digits spell a value of one, two or four bytes, the same widths
        // plainWrite accepts.
        value = rest.substr(1);
        if (rest.front() != ':' || !isHex(value)
            || (value.size() != 2 && value.size() != 4 && value.size() != 8)) {
            return std::nullopt;
        }
    } else {
        value = trimmed(rest);
        const std::size_t digits = format == VESK_CHEATS_CODEBREAKER ? 4 : 8;
        // The line arrives trimmed, so equal sizes mean that no blank separated the two words. For
        // "82000000 0063" the rest has five characters and the value four, which passes for
        // CodeBreaker.
        if (value.size() == rest.size() || value.size() != digits || !isHex(value)) {
            return std::nullopt;
        }
    }
    const std::string first(line.substr(0, 8));
    const std::string second(value);
    // stoul cannot throw here: both strings are known to be one to eight hex digits, which also
    // fit in 32 bits.
    const auto op1 = static_cast<std::uint32_t>(std::stoul(first, nullptr, 16));
    const auto op2 = static_cast<std::uint32_t>(std::stoul(second, nullptr, 16));
    // Any run of blanks becomes a single separator, so the library sees one fixed layout.
    return std::pair { first + (format == VESK_CHEATS_RAW ? ":" : " ") + second, std::pair { op1, op2 } };
}

// Whether the decoded code is of a kind that can only write plain values.
bool plainWriteCode(std::uint32_t format, std::uint32_t op1, std::uint32_t op2)
{
    // The words are parameters by value, so decrypting them in place changes only these copies;
    // the library later decodes the original text itself.
    switch (format) {
    case VESK_CHEATS_GAMESHARK:
        GBACheatDecryptGameShark(&op1, &op2, GBACheatGameSharkSeeds);
        return op1 <= 0x2FFFFFFF;
    case VESK_CHEATS_ACTION_REPLAY:
        GBACheatDecryptGameShark(&op1, &op2, GBACheatProActionReplaySeeds);
        // The mask leaves only bits 25 and 26 free in the top byte, which allows 00, 02, 04 and
        // 06; the last test then drops 06.
        return op1 != 0 && (op1 & 0xF9000000) == 0 && (op1 & 0x06000000) != 0x06000000;
    case VESK_CHEATS_CODEBREAKER:
        return op1 >> 28 == 3 || op1 >> 28 == 8;
    default:
        // Raw lines carry no operation to decode, so their address is judged later by plainWrite.
        return true;
    }
}

bool inWorkRam(std::uint32_t address, std::uint32_t width)
{
    const auto inside = [&](std::uint32_t base, std::uint32_t size) {
        // Comparing offsets instead of end addresses avoids overflow near the top of the address
        // space, and the second test keeps the subtraction in the third from wrapping.
        return address >= base && address - base < size && width <= size - (address - base);
    };
    // The width must not be 0 here; plainWrite has already limited it to 1, 2 or 4.
    return address % width == 0 && (inside(ewramBase, VESK_EWRAM_SIZE) || inside(iwramBase, 0x8000));
}

// Whether the code writes plain values only into work RAM, with at most `budget` writes.
bool plainWrite(const mCheat& cheat, std::uint64_t budget)
{
    const auto width = static_cast<std::uint32_t>(cheat.width);
    // Checking the repeat against the budget first also bounds the loop below. With 1000 writes
    // already counted the budget is 24, so a code that repeats 25 times is refused. Negative
    // repeats and operand steps are refused because the loop follows only the address step.
    if (cheat.type != CHEAT_ASSIGN || (width != 1 && width != 2 && width != 4) || cheat.repeat < 1
        || cheat.repeat > budget || cheat.negativeRepeat != 0 || cheat.operandOffset != 0) {
        return false;
    }
    for (std::uint32_t repeat = 0; repeat < cheat.repeat; ++repeat) {
        // Unsigned arithmetic wraps, so a negative step works too: -4 becomes 0xFFFFFFFC and moves
        // the address down by four.
        const std::uint32_t address
            = cheat.address + static_cast<std::uint32_t>(cheat.addressOffset) * repeat;
        if (!inWorkRam(address, width)) {
            return false;
        }
    }
    return true;
}

// The line that added the code at `index`: the first after which the list held more codes than that.
std::uint32_t lineOfCode(std::span<const std::size_t> codesAfterLine, std::size_t index)
{
    return static_cast<std::uint32_t>(
               std::ranges::upper_bound(codesAfterLine, index) - codesAfterLine.begin())
        + 1;
}

// The library leaves the fields a code type does not use as it found them, so the free slots of the
// list are zeroed before every line: a plain write then reads as having no negative repeat.
void zeroFreeCodeSlots(mCheatSet& set)
{
    mCheatList& list = set.list;
    // Growing the list may move it and change its capacity, so both are read only after this call.
    mCheatListEnsureCapacity(&list, list.size + 4);
    std::memset(static_cast<void*>(list.vector + list.size), 0, (list.capacity - list.size) * sizeof(mCheat));
}

constexpr int libraryType(std::uint32_t format)
{
    switch (format) {
    case VESK_CHEATS_GAMESHARK:
        return GBA_CHEAT_GAMESHARK;
    case VESK_CHEATS_ACTION_REPLAY:
        return GBA_CHEAT_PRO_ACTION_REPLAY;
    case VESK_CHEATS_CODEBREAKER:
        return GBA_CHEAT_CODEBREAKER;
    default:
        return GBA_CHEAT_VBA;
    }
}

std::int32_t parseLines(
    std::uint32_t format, std::string_view text, mCheatSet& set, VeskCheatReceipt& receipt)
{
    // The cast holds because the set comes from a GBA cheat device, whose sets begin with the
    // general mCheatSet.
    auto& gbaSet = reinterpret_cast<GBACheatSet&>(set);
    // How many codes the list held after each line, so that a code refused once the set is complete names
    // the line it came from.
    std::array<std::size_t, maximumLines> codesAfterLine {};
    std::uint32_t number = 0;
    while (!text.empty()) {
        // A final newline adds no further line, but an empty line in the middle is counted and
        // then refused as invalid syntax.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // This limit also keeps `number - 1` inside codesAfterLine.
        if (++number > maximumLines) {
            return VESK_CHEATS_TOO_LARGE;
        }
        receipt.failing_line = number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const auto code = wellFormed(format, trimmed(line));
        if (!code) {
            return VESK_CHEATS_INVALID_SYNTAX;
        }
        zeroFreeCodeSlots(set);
        // The kind is tested first, so a refused code never reaches the library.
        if (!plainWriteCode(format, code->second.first, code->second.second)
            || !mCheatAddLine(&set, code->first.c_str(), libraryType(format))) {
            return VESK_CHEATS_UNSUPPORTED_OPERATION;
        }
        if (mCheatListSize(&set.list) > maximumCodes || mCheatPatchListSize(&set.romPatches) > maximumCodes) {
            return VESK_CHEATS_TOO_LARGE;
        }
        codesAfterLine[number - 1] = mCheatListSize(&set.list);
    }
    receipt.lines = number;
    // A code can span several lines, and text that ends inside one leaves these markers set. The
    // failing line is then the last one.
    if (gbaSet.incompleteCheat != COMPLETE || gbaSet.incompletePatch) {
        return VESK_CHEATS_INCOMPLETE;
    }
    // Only codes in the plain list are accepted: a hook or a ROM patch refuses the whole set, and
    // so does a list that ended up empty.
    if (gbaSet.hook || mCheatPatchListSize(&set.romPatches) != 0 || mCheatListSize(&set.list) == 0) {
        return VESK_CHEATS_UNSUPPORTED_OPERATION;
    }
    std::uint64_t writes = 0;
    for (std::size_t i = 0; i < mCheatListSize(&set.list); ++i) {
        const mCheat& cheat = *mCheatListGetPointer(&set.list, i);
        // plainWrite refuses a repeat above the remaining budget, so `writes` never passes the
        // maximum and this subtraction cannot wrap.
        if (!plainWrite(cheat, maximumWrites - writes)) {
            receipt.failing_line = lineOfCode(std::span(codesAfterLine).first(number), i);
            return VESK_CHEATS_UNSUPPORTED_OPERATION;
        }
        writes += cheat.repeat;
    }
    receipt.writes = static_cast<std::uint32_t>(writes);
    return VESK_CHEATS_VALID;
}

ParseResult parse_admin_cheats(
    std::uint32_t format, const char* text, std::uint64_t length, VeskCheatReceipt& receipt)
{
    receipt = {};
    // The switches above treat an unknown format as raw, so it has to be stopped here.
    if (format < VESK_CHEATS_GAMESHARK || format > VESK_CHEATS_RAW) {
        return { VESK_CHEATS_INVALID_FORMAT, nullptr };
    }
    if (length > maximumText) {
        return { VESK_CHEATS_TOO_LARGE, nullptr };
    }
    if (!text || length == 0) {
        return { VESK_CHEATS_INVALID_SYNTAX, nullptr };
    }
    // A temporary device is enough to create a set, so validation needs no running core. The set
    // is never added to it and therefore survives its destruction.
    mCheatDevice* device = GBACheatDeviceCreate();
    CheatSetPointer set(device ? device->createSet(device, authorisedSetName) : nullptr);
    if (device) {
        mCheatDeviceDestroy(device);
    }
    if (!set) {
        return { VESK_CHEATS_ALLOCATION_FAILED, nullptr };
    }
    const std::int32_t code = parseLines(format, { text, static_cast<std::size_t>(length) }, *set, receipt);
    if (code != VESK_CHEATS_VALID) {
        // The line count may already be filled in when a late check fails; on refusal only the
        // failing line is kept.
        receipt.lines = 0;
        receipt.writes = 0;
        return { code, nullptr };
    }
    receipt.failing_line = 0;
    return { code, std::move(set) };
}

} // namespace

} // namespace veskcore

using namespace veskcore;

extern "C" {

int32_t vesk_core_validate_cheats(
    uint32_t format, const char* text, uint64_t text_length, VeskCheatReceipt* receipt)
{
    VeskCheatReceipt ignored {};
    return parse_admin_cheats(format, text, text_length, receipt ? *receipt : ignored).code;
}

int32_t vesk_core_replace_cheats(VeskCore* handle, uint64_t generation, uint32_t format, const char* text,
    uint64_t text_length, VeskCheatReceipt* receipt)
{
    VeskCheatReceipt ignored {};
    VeskCheatReceipt& kept = receipt ? *receipt : ignored;
    // Cleared before the first check, so an early refusal leaves no old result in the caller's
    // receipt.
    kept = {};
    if (!handle || !ownerMayUseTools(*handle, generation)) {
        return VESK_CHEATS_INVALID_OWNER;
    }
    if (!identityProfile(platform::sha1({ handle->rom, static_cast<std::size_t>(handle->rom_size) }))) {
        return VESK_CHEATS_UNSUPPORTED_ROM;
    }
    ParseResult parsed = parse_admin_cheats(format, text, text_length, kept);
    if (parsed.code != VESK_CHEATS_VALID) {
        return parsed.code;
    }
    mCheatDevice* device = handle->core->cheatDevice(handle->core);
    if (!device) {
        return VESK_CHEATS_ALLOCATION_FAILED;
    }
    auto cheats = std::make_unique<AuthorisedCheats>();
    cheats->core = handle->core;
    cheats->set = std::move(parsed.set);
    // The device gets a bare pointer while the record keeps ownership. Moving the record into the
    // handle below does not move the set, so the pointer stays valid.
    mCheatAddSet(device, cheats->set.get());
    // The new record is still local at this point, so the clear concerns what the handle held
    // before.
    clear_admin_cheats(*handle);
    handle->policies.operatorCheats = std::move(cheats);
    return VESK_CHEATS_VALID;
}

int32_t vesk_core_clear_cheats(VeskCore* handle, uint64_t generation)
{
    // Clearing asks for less than replacing: it also works after a crash, with keys held, or
    // during a script or flash write.
    if (!handle || handle->loaded != 1 || generation != handle->packet.generation) {
        return VESK_CHEATS_INVALID_OWNER;
    }
    clear_admin_cheats(*handle);
    return VESK_CHEATS_VALID;
}

} // extern "C"
