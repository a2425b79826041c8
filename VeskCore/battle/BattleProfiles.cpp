/*
 * Turns a cartridge file into the image a battle runs on: the file is read whole, hashed, matched
 * to a profile by its SHA-1 and then patched in memory. The digest is taken before the first
 * patch, so profiles and policy rows are both keyed by the file as it is stored. Lookup tries the
 * fixed table first, then the list filled at run time, which a mutex guards. The code after each
 * failBattleCheck call relies on that call not returning.
 */
#include "VeskCore/battle/BattleProfiles.hpp"

#include "VeskCore/battle/BattleCheck.hpp"
#include "VeskCore/battle/BattleLog.hpp"
#include "VeskCore/patches/DifficultyPolicy.hpp"
#include "VeskCore/patches/Gen4Policy.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>

namespace veskcore::battle {

namespace {

// Cartridge addresses count from here, so an address minus romBase is an offset into the image:
// 0x08010000 is byte 0x10000.
constexpr std::uint32_t romBase = 0x08000000;
constexpr std::size_t sixteenMiB = 0x1000000;
constexpr std::size_t thirtyTwoMiB = 0x2000000;

// A function-local static is built on first use, so a profile can be added even while other
// globals are still being initialised.
std::mutex& addedLock()
{
    static std::mutex lock;
    return lock;
}

// The reference carries no lock of its own: hold addedLock() for as long as the list is read or
// changed.
std::vector<BattleProfile>& addedProfiles()
{
    static std::vector<BattleProfile> profiles;
    return profiles;
}

// Returns a copy, which stays valid once the lock is released and a later push_back moves the
// list's elements. When two profiles share a digest, the fixed table wins, then the one added
// first.
std::optional<BattleProfile> profileOf(const RomDigest& romSHA1)
{
    for (const auto& profile : battleProfiles()) {
        if (profile.romSHA1 == romSHA1)
            return profile;
    }
    std::lock_guard guard(addedLock());
    for (const auto& profile : addedProfiles()) {
        if (profile.romSHA1 == romSHA1)
            return profile;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> readWholeImage(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        failBattleCheck(68, "f", std::string(path) + ": " + std::strerror(errno));
    // Holds a reference to the pointer, not a copy, so setting `file` to null disarms it. Until
    // then it closes the file when a failed check unwinds out of the function.
    struct CloseOnFailure {
        std::FILE*& file;
        ~CloseOnFailure()
        {
            if (file)
                std::fclose(file);
        }
    } closer { file };
    if (std::fseek(file, 0, SEEK_END) != 0)
        failBattleCheck(69, "!fseek(f, 0, SEEK_END)", std::strerror(errno));
    // ftell gives -1 on error, which equals neither size and so fails this check too. Testing the
    // size here also bounds the allocation below.
    const long size = std::ftell(file);
    if (size != long(sixteenMiB) && size != long(thirtyTwoMiB))
        failBattleCheck(71, "0", std::to_string(size) + " bytes");
    std::vector<std::uint8_t> image;
    try {
        image.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        failBattleCheck(71, "0", "no memory for " + std::to_string(size) + " bytes");
    }
    std::rewind(file);
    if (const std::size_t read = std::fread(image.data(), 1, image.size(), file); read != image.size())
        failBattleCheck(72, "0", std::to_string(read) + " of " + std::to_string(size) + " bytes");
    // The guard is disarmed before fclose runs, because fclose ends the stream even when it
    // reports an error and a second close would be invalid.
    std::FILE* closing = std::exchange(file, nullptr);
    if (std::fclose(closing) != 0)
        failBattleCheck(73, "!fclose(f)", std::strerror(errno));
    return image;
}

// Checks and writes one patch at a time, so a later patch is compared with bytes the earlier one
// may have changed.
void applyRomPatches(std::vector<std::uint8_t>& image, const BattleProfile& profile)
{
    for (const auto& patch : profile.romPatches) {
        // Slots a profile leaves out are zero-initialised, so a profile with an empty patch list
        // stops at the first slot.
        if (patch.address == 0)
            break;
        const std::size_t offset = patch.address - romBase;
        // The bounds test comes first so that the comparison cannot read past the image. For the
        // patch at 0x09090964 the offset is 0x1090964, which fits only in a 32 MiB image.
        if (offset + patch.length > image.size()
            || !std::equal(patch.expected.begin(), patch.expected.begin() + patch.length,
                image.begin() + std::ptrdiff_t(offset)))
            failBattleCheck(82, "0", "other bytes at " + hexAddress(patch.address));
        std::copy_n(patch.replacement.begin(), patch.length, image.begin() + std::ptrdiff_t(offset));
    }
}

// The hack cartridges' own gen4 and difficulty rows go into the battle image too, so both games run the
// battle as they run it in play. Every row is verified against the image before any is written.
void applyPolicyRows(std::vector<std::uint8_t>& image, std::span<const GuardedPatch> rows,
    std::span<const std::uint8_t> data, int line)
{
    for (const auto& row : rows) {
        // Widened to 64 bits so that adding a length cannot wrap round and pass the bounds tests.
        const std::uint64_t offset = std::uint64_t { row.address } - romBase;
        const bool present = row.address >= romBase && offset + row.length <= image.size()
            && std::uint64_t { row.dataOffset } + row.length <= data.size();
        // `present` is tested first because subspan needs a range inside the image. A row carries
        // the SHA-1 of the bytes it replaces, so a row of any length is checked without storing
        // those bytes.
        if (!present || platform::sha1(std::span(image).subspan(offset, row.length)) != row.original)
            failBattleCheck(line, "0", "the row at " + hexAddress(row.address) + " differs");
    }
    // Reached only when all rows matched. Because nothing was written before, rows that overlap
    // are each compared with the bytes from before this set.
    for (const auto& row : rows) {
        std::copy_n(
            data.begin() + row.dataOffset, row.length, image.begin() + std::ptrdiff_t(row.address - romBase));
    }
}

} // namespace

const std::array<BattleProfile, 6>& battleProfiles()
{
    // The initialisers are positional: values must follow the field order of BattleProfile, and a
    // field inserted in the middle shifts every value after it. The digests are those of unpatched
    // files. Liquid Crystal, Crystal Advance Redux and Radical Red repeat FireRed's RAM addresses,
    // while hooks, registers, font widths or scratch space may differ. A displayScratch of
    // 0x08FFF800 leaves 0x800 bytes before the end of a 16 MiB image, twice displayCapacity.
    static const std::array<BattleProfile, 6> profiles {
        BattleProfile { "FireRed 1.0", romDigest("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"), 0, {},
            0x030030F0, 0x030030F4, 0x02024284, 0x02024029, 0x02022B4C, 0x02023E8A, 0x03005000, 0x03005008,
            0x0300500C, 0x3A4C, 0x02022738, 0x0202271A, 0x020386AE, 0x02022744, 0x0202298C,
            { 0x080773BC, 0x0804C058, 0x08054A60 }, 0x0800FD9C, 0x08011B94,
            { { { 0x080D7868, 0xB5F0 }, { 0x080D8382, 0x7821 }, { 0x080D87BC, 0xB5F0 } } }, 1, 8, 4, 6, 0, 1,
            0x081EEF00, 0x08207300, 0x083FE714, 0x08FFF800, 222, 0, 0 },
        BattleProfile { "Liquid Crystal", romDigest("7acf9d4c14b570a375402cb4dd2619f910a8a45b"), 0,
            { { { 0x08010000, 20,
                { 0x1a, 0x00, 0x80, 0x67, 0x00, 0x1a, 0x01, 0x80, 0x01, 0x00, 0x09, 0x01, 0x02, 0xff, 0xff,
                    0xff, 0xff, 0xff, 0xff, 0xff },
                { 0xb0, 0x46, 0x64, 0x20, 0x4c, 0x46, 0x44, 0x43, 0x29, 0x48, 0x24, 0x18, 0x20, 0x1c, 0x41,
                    0x21, 0x2f, 0xf0, 0xea, 0xfd } } } },
            0x030030F0, 0x030030F4, 0x02024284, 0x02024029, 0x02022B4C, 0x02023E8A, 0x03005000, 0x03005008,
            0x0300500C, 0x3A4C, 0x02022738, 0x0202271A, 0x020386AE, 0x02022744, 0x0202298C,
            { 0x080773BC, 0x0804C058, 0x08054A60 }, 0x0800FD9C, 0x08011B94,
            { { { 0x080D7868, 0xB5F0 }, { 0x080D8382, 0x7821 }, { 0x080D87BC, 0xB5F0 } } }, 1, 8, 4, 6, 0, 1,
            0x081EEF00, 0x08207300, 0x083FE714, 0x08FFF800, 222, 0, 0 },
        BattleProfile { "Emerald", romDigest("f3ae088181bf583e55daf962a92bb46f4f1d07b7"), 0, {}, 0x030022C0,
            0x030022C4, 0x020244EC, 0x020244E9, 0x02022FEC, 0x0202433A, 0x03005D80, 0x03005D8C, 0x03005D90, 0,
            0x020229E4, 0x020229C6, 0x02038BCA, 0x020229F0, 0x02022E2C,
            { 0x080A8F50, 0x08076BDC, 0x080844A0 }, 0x08036760, 0x08038F14,
            { { { 0x0814E764, 0xB5F0 }, { 0x0814F5C0, 0x7821 }, { 0x0814F9EC, 0xB5F0 } } }, 1, 8, 4, 6, 0, 1,
            0x0863BCE4, 0x086542E4, 0x085CCA29, 0x08FFF800, 208, 0x03003100, 0x02022A74 },
        BattleProfile { "Inclement Emerald", romDigest("207ed266cf2ebd209da0c0076eeda9c828d880f1"), 0x2000000,
            {}, 0x03002C00, 0x03002C04, 0x02025414, 0x02025411, 0x02024E48, 0x0202520A, 0x03004B60,
            0x03004B6C, 0x03004B70, 0, 0x02022CE4, 0x02022CC6, 0x02039AD2, 0x02022CF0, 0x02024C84,
            { 0x080C2C04, 0x080904C4, 0x0809DE4C }, 0x08036A20, 0x080392EC,
            { { { 0x08180EE0, 0xB5F0 }, { 0x081818D2, 0x7821 }, { 0x08181DF0, 0xB5F0 } } }, 1, 8, 4, 6, 0, 1,
            0x08757090, 0x0876F690, 0x086CAC2F, 0x09FFF800, 208, 0x03003A40, 0x02022D74 },
        BattleProfile { "Crystal Advance Redux", romDigest("891496dd316484c2bc99d63abe64b35a13ba34ce"),
            0x2000000,
            { { { 0x08010000, 20,
                { 0x1a, 0x00, 0x80, 0x67, 0x00, 0x1a, 0x01, 0x80, 0x01, 0x00, 0x09, 0x01, 0x02, 0xff, 0xff,
                    0xff, 0xff, 0xff, 0xff, 0xff },
                { 0xb0, 0x46, 0x64, 0x20, 0x4c, 0x46, 0x44, 0x43, 0x29, 0x48, 0x24, 0x18, 0x20, 0x1c, 0x41,
                    0x21, 0x2f, 0xf0, 0xea, 0xfd } } } },
            0x030030F0, 0x030030F4, 0x02024284, 0x02024029, 0x02022B4C, 0x02023E8A, 0x03005000, 0x03005008,
            0x0300500C, 0x3A4C, 0x02022738, 0x0202271A, 0x020386AE, 0x02022744, 0x0202298C,
            { 0x080773BC, 0x0804C058, 0x08054A60 }, 0x0800FD9C, 0x08011B94,
            { { { 0x080D7868, 0xB5F0 }, { 0x080D8382, 0x7821 }, { 0x080D87BC, 0xB5F0 } } }, 1, 8, 4, 6, 0, 1,
            0x081EEF00, 0x081FB100, 0x083FE714, 0x09F4D800, 222, 0, 0 },
        BattleProfile { "Radical Red", romDigest("964f951a0fdaf209e4ea1344883ef0d557bb3a80"), 0x2000000,
            { { { 0x09090964, 2, { 0x3b, 0x60 }, { 0xc0, 0x46 } } } }, 0x030030F0, 0x030030F4, 0x02024284,
            0x02024029, 0x02022B4C, 0x02023E8A, 0x03005000, 0x03005008, 0x0300500C, 0x3A4C, 0x02022738,
            0x0202271A, 0x020386AE, 0x02022744, 0x0202298C, { 0x080773BC, 0x0804C058, 0x08054A60 },
            0x0800FD9C, 0x08011B94,
            { { { 0x09071D04, 0xB5F0 }, { 0x090726D0, 0x54CA }, { 0x080D87BC, 0xB5F0 } } }, 1, 1, 4, 3, 0, 1,
            0x081EEF00, 0x081FB100, 0x083FE714, 0x09351800, 222, 0, 0 },
    };
    return profiles;
}

// Stores a copy without looking for duplicates. A profile with the digest of one of the six is
// never found, since profileOf searches those first.
void addBattleProfile(const BattleProfile& profile)
{
    std::lock_guard guard(addedLock());
    addedProfiles().push_back(profile);
}

BattleImage loadBattleImage(const char* path)
{
    std::vector<std::uint8_t> image = readWholeImage(path);
    // Must stay ahead of the patches: they change the bytes, and the digest would then match no
    // profile or policy row.
    const RomDigest romSHA1 = platform::sha1(image);
    auto profile = profileOf(romSHA1);
    if (!profile)
        failBattleCheck(91, "0", "SHA-1 " + platform::hexLowercase(romSHA1));
    // readWholeImage accepts both sizes, so this ties the file to its own profile. An added
    // profile that leaves romSize at 0 for a 32 MiB file fails here with 33554432 bytes against
    // 16777216.
    if (const std::size_t size = profile->romSize == 0 ? sixteenMiB : profile->romSize; image.size() != size)
        failBattleCheck(78, "0",
            std::to_string(image.size()) + " bytes where " + profile->name + " has " + std::to_string(size));
    // The order matters where patches touch the same bytes: each later step is verified against
    // what the earlier ones left.
    applyRomPatches(image, *profile);
    // A cartridge without a row skips the step. The last argument, 86 here and 88 below, tells the
    // two sets apart in a failed check.
    if (const auto gen4 = gen4PolicyRow(romSHA1))
        applyPolicyRows(image, gen4->patches, gen4->data, 86);
    if (const auto difficulty = difficultyRow(romSHA1))
        applyPolicyRows(image, difficulty->patches, difficulty->patchData, 88);
    return BattleImage { std::move(image), *profile };
}

} // namespace veskcore::battle
