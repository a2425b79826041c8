/*
 * Builds a follower book from a game image held in memory. loadSoulSilver() checks the image
 * header, resolves a fixed path through the file name table and looks up the file's range in the
 * allocation table. narc() then splits that file into members, and texture() decodes each follower
 * member into eight frames and two palettes, which become a normal and a shiny sheet. Members
 * carry no species number here: their position alone decides it, so the walk over species must
 * consume them in exact order. Reads go through Bytes, and failed checks throw
 * SoulSilverImportError.
 */
#include "FollowerSpriteBook.hpp"

#include <algorithm>
#include <string>

namespace prylworld {

namespace {

using RomCase = SoulSilverImportError::Case;

constexpr std::size_t maximumImageBytes = 536'870'912;
// Enough to cover the header fields read below, the last of which ends at byte 80.
constexpr std::size_t minimumImageBytes = 512;
constexpr std::size_t maximumTableBytes = 1'048'576;
constexpr std::size_t maximumArchiveBytes = 16'777'216;
constexpr std::size_t maximumMemberBytes = 1'048'576;
constexpr std::size_t maximumTextureSectionBytes = 65'536;
// One 64 by 64 frame at two pixels per byte: 64 * 64 / 2.
constexpr std::size_t maximumTexturePixelBytes = 2048;
constexpr std::size_t firstFollowerMember = 297;
constexpr std::size_t archiveMemberCount = 863;
// 863 - 297 leaves 566 follower members, and each gives a normal and a shiny sheet: 566 * 2 =
// 1132.
constexpr std::size_t expectedSheetCount = 1132;
constexpr std::uint16_t highestFollowerSpecies = 493;

[[noreturn]] void fail(RomCase errorCase)
{
    throw SoulSilverImportError(errorCase);
}

void require(bool condition, RomCase errorCase)
{
    if (!condition)
        fail(errorCase);
}

// A byte buffer with checked readers: anything outside it is invalidROM.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }

    std::size_t size() const { return m_data.size(); }
    std::span<const std::uint8_t> range(std::int64_t offset, std::int64_t count) const
    {
        // The offset is checked before it is subtracted, so the remainder cannot wrap. With 100
        // bytes, offset 90 and count 20 fail because only 10 remain.
        require(offset >= 0 && count >= 0 && static_cast<std::uint64_t>(offset) <= m_data.size()
                && static_cast<std::uint64_t>(count) <= m_data.size() - static_cast<std::uint64_t>(offset),
            RomCase::invalidROM);
        return m_data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
    }
    std::uint8_t u8(std::int64_t offset) const { return range(offset, 1)[0]; }
    std::uint16_t u16(std::int64_t offset) const
    {
        auto bytes = range(offset, 2);
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    std::uint32_t u32(std::int64_t offset) const
    {
        return u16(offset) | (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
    }
    bool matches(std::string_view text, std::int64_t offset) const
    {
        // Text that would run past the end throws invalidROM instead of returning false, so a
        // cut-off file can report that case even where the caller names another.
        return std::ranges::equal(range(offset, static_cast<std::int64_t>(text.size())), text);
    }
    std::vector<std::uint8_t> slice(std::int64_t offset, std::int64_t count, std::size_t maximum) const
    {
        // Tested before the range, so an oversized count reports excessiveSize even if it also
        // leaves the buffer. A negative count passes on to range() and becomes invalidROM.
        if (count > 0 && static_cast<std::uint64_t>(count) > maximum)
            fail(RomCase::excessiveSize);
        auto bytes = range(offset, count);
        return { bytes.begin(), bytes.end() };
    }
    // A 16-byte name field: printable ASCII up to a zero byte within the field.
    std::string name(std::int64_t offset) const
    {
        auto field = range(offset, 16);
        auto end = std::ranges::find(field, 0);
        // A name filling all 16 bytes with no zero is refused.
        require(end != field.end(), RomCase::invalidArtwork);
        std::string text(field.begin(), end);
        require(
            std::ranges::all_of(text, [](char c) { return c >= 32 && c <= 126; }), RomCase::invalidArtwork);
        return text;
    }

private:
    // Not owned: the vector or span behind it must outlive this object, which is why callers keep
    // their slices in named variables.
    std::span<const std::uint8_t> m_data;
};

// One decoded texture set: its square size, the 8 frames in sheet order, normal and shiny palettes.
struct Art {
    int size = 0;
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint16_t> normalPalette;
    std::vector<std::uint16_t> shinyPalette;
};

struct DirectoryEntry {
    bool directory = false;
    std::uint16_t id = 0;
};

std::uint16_t fileNamed(std::span<const std::string_view> path, const Bytes& table)
{
    // The table opens with one 8-byte entry per directory: the offset of its name list, then the
    // number of its first file. In the first entry, the root's, the last two bytes hold the
    // directory count.
    const std::uint16_t directoryCount = table.u16(6);
    // Directory ids run from 0xF000 to 0xFFFF, which leaves room for 4096.
    require(directoryCount >= 1 && directoryCount <= 4096 && table.size() >= 8u * directoryCount,
        RomCase::invalidROM);
    std::uint16_t directory = 0;
    for (std::size_t component = 0; component < path.size(); ++component) {
        const std::uint32_t subTable = table.u32(8 * directory);
        // A name list cannot start inside the directory entries.
        require(subTable >= 8u * directoryCount, RomCase::invalidROM);
        const std::uint16_t firstFile = table.u16(8 * directory + 4);
        std::int64_t position = subTable;
        // Files store no number of their own; it is the directory's first number plus the files
        // met before. Subdirectories in between are not counted.
        std::uint16_t filesMet = 0;
        std::optional<DirectoryEntry> match;
        // A zero byte ends the list. Without one, the position keeps growing until u8() throws, so
        // the loop ends either way.
        while (const std::uint8_t lengthByte = table.u8(position)) {
            // The directory bit with a length of zero would be a directory without a name.
            require(lengthByte != 0x80, RomCase::invalidROM);
            const auto nameBytes = table.range(position + 1, lengthByte & 0x7F);
            require(std::ranges::all_of(nameBytes, [](std::uint8_t c) { return c >= 32 && c <= 126; }),
                RomCase::invalidROM);
            position += 1 + (lengthByte & 0x7F);
            DirectoryEntry entry;
            // The top bit marks a directory and the low seven give the name length. 0x83 is thus a
            // directory with a 3-byte name followed by a 2-byte id, 6 bytes in total.
            if (lengthByte & 0x80) {
                const std::uint16_t id = table.u16(position);
                position += 2;
                // Bounding the id here keeps the next round's entry lookup inside the directory
                // entries.
                require(id >= 0xF000 && id - 0xF000 < directoryCount, RomCase::invalidROM);
                entry = { true, static_cast<std::uint16_t>(id - 0xF000) };
            } else {
                entry = { false, static_cast<std::uint16_t>(firstFile + filesMet++) };
            }
            if (std::ranges::equal(nameBytes, path[component])) {
                // The scan goes on after a match so that a second entry of the same name is
                // noticed.
                require(!match, RomCase::invalidROM);
                match = entry;
            }
        }
        const bool last = component + 1 == path.size();
        // The last component must be a file and the earlier ones directories; a missing name fails
        // as well.
        require(match && match->directory != last, RomCase::invalidROM);
        if (last)
            return match->id;
        directory = match->id;
    }
    // Reached only for an empty path, as the loop otherwise returns or throws.
    fail(RomCase::invalidROM);
}

// The archive's members, as ranges of its file-image data.
struct Archive {
    std::vector<std::uint8_t> data;
    // Start and end offsets rather than pointers, so they stay valid when the struct is moved or
    // copied.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members;
};

Archive narc(const Bytes& file)
{
    // The stored size must equal the real one, so neither a shortened file nor one with extra
    // bytes passes.
    require(file.matches("NARC", 0) && file.u16(4) == 0xFFFE && file.u16(6) == 0x0100
            && file.u32(8) == file.size() && file.u16(12) == 16 && file.u16(14) == 3,
        RomCase::invalidArtwork);
    std::int64_t position = 16;
    std::int64_t sectionStart[3] = {};
    std::uint32_t sectionSize[3] = {};
    constexpr std::string_view tags[] = { "BTAF", "BTNF", "GMIF" };
    for (std::size_t section = 0; section < 3; ++section) {
        require(file.matches(tags[section], position), RomCase::invalidArtwork);
        sectionSize[section] = file.u32(position + 4);
        // The size includes the 8 bytes of tag and size, so subtracting 8 from it later cannot
        // wrap.
        require(sectionSize[section] >= 8, RomCase::invalidArtwork);
        require(sectionSize[section] <= maximumArchiveBytes, RomCase::excessiveSize);
        sectionStart[section] = position;
        position += sectionSize[section];
    }
    // The three sections must follow one another without gaps and end exactly at the end of the
    // file.
    require(position == static_cast<std::int64_t>(file.size()), RomCase::invalidArtwork);
    const std::int64_t allocation = sectionStart[0];
    // After tag and size come a 2-byte count and two zero bytes, then 8 bytes per member: 12 + 8 *
    // 863 = 6916.
    require(sectionSize[0] == 12 + 8 * archiveMemberCount && file.u16(allocation + 8) == archiveMemberCount
            && file.u16(allocation + 10) == 0,
        RomCase::invalidArtwork);
    // Member offsets count from behind the section's own 8-byte header, so the copy starts there.
    Archive archive { file.slice(sectionStart[2] + 8, sectionSize[2] - 8, maximumArchiveBytes), {} };
    std::uint32_t previousEnd = 0;
    for (std::size_t member = 0; member < archiveMemberCount; ++member) {
        const std::uint32_t start = file.u32(allocation + 12 + 8 * static_cast<std::int64_t>(member));
        const std::uint32_t end = file.u32(allocation + 16 + 8 * static_cast<std::int64_t>(member));
        // Members may touch or leave gaps but not overlap or run backwards; this also keeps end -
        // start from wrapping.
        require(start >= previousEnd && end >= start, RomCase::invalidArtwork);
        require(end - start <= maximumMemberBytes, RomCase::excessiveSize);
        require(end <= archive.data.size(), RomCase::invalidROM);
        archive.members.emplace_back(start, end);
        previousEnd = end;
    }
    return archive;
}

// Checks an information block's header and returns the offset of its entries' sub-block.
struct InformationBlock {
    std::int64_t entries = 0;
    std::int64_t names = 0;
};

InformationBlock informationBlock(const Bytes& section, std::int64_t offset, std::uint8_t count,
    std::uint16_t entrySize, std::uint16_t minimumFirstSize, std::uint16_t minimumDataSize,
    std::uint32_t textureDataOffset)
{
    // The block starts with a zero byte and the entry count, and holds its total size at 2. The
    // value at 6 leads to a sub-block with the entry size, the sub-block's length and the entries;
    // the names follow it.
    require(section.u8(offset) == 0 && section.u8(offset + 1) == count, RomCase::invalidArtwork);
    const std::uint16_t blockSize = section.u16(offset + 2);
    const std::uint16_t firstSize = section.u16(offset + 6);
    require(
        firstSize >= minimumFirstSize && offset + blockSize <= textureDataOffset, RomCase::invalidArtwork);
    require(section.u16(offset + firstSize) == entrySize, RomCase::invalidArtwork);
    const std::uint16_t dataSize = section.u16(offset + firstSize + 2);
    // The sub-block length includes its own 4 bytes, so the callers' minimums are 4 + 8 * 8 = 68
    // for textures and 4 + 2 * 4 = 12 for palettes. Each name adds 16 bytes.
    require(dataSize >= minimumDataSize && firstSize + dataSize + 16u * count <= blockSize,
        RomCase::invalidArtwork);
    return { offset + firstSize + 4, offset + firstSize + dataSize };
}

Art texture(const Bytes& file)
{
    require(file.matches("BTX0", 0) && file.u16(4) == 0xFEFF && file.u16(6) == 1 && file.u32(8) == file.size()
            && file.u16(12) == 16 && file.u16(14) == 1 && file.u32(16) == 20,
        RomCase::invalidArtwork);
    // The header check has already read up to byte 20, so the count cannot be negative. Offsets
    // from here on are relative to the copied section.
    const auto sectionBytes
        = file.slice(20, static_cast<std::int64_t>(file.size()) - 20, maximumTextureSectionBytes);
    const Bytes section(sectionBytes);
    require(section.matches("TEX0", 0) && section.u32(4) == section.size() && section.u16(28) == 0,
        RomCase::invalidArtwork);
    // Stored in units of 8 bytes.
    const std::uint32_t textureDataSize = section.u16(12) * 8u;
    const std::uint16_t textureInformation = section.u16(14);
    const std::uint32_t textureData = section.u32(20);
    const std::uint16_t paletteInformation = section.u16(52);
    const std::uint32_t paletteData = section.u32(56);
    // Palette data starts where the pixels end and fills the last 64 bytes: two palettes of 16
    // colours, 2 bytes each.
    require(textureInformation >= 60 && textureData >= 60 && section.u16(48) == 8 && paletteInformation >= 60
            && paletteData == static_cast<std::uint64_t>(textureData) + textureDataSize
            && section.size() == static_cast<std::uint64_t>(paletteData) + 64,
        RomCase::invalidArtwork);

    const auto textures = informationBlock(section, textureInformation, 8, 8, 44, 68, textureData);
    const auto palettes = informationBlock(section, paletteInformation, 2, 4, 20, 12, textureData);

    Art art;
    // Read from the first texture; the loop below holds the other seven to the same code in both
    // size fields, which makes them square and alike.
    const std::uint32_t sizeCode = (section.u32(textures.entries) >> 20) & 7;
    require(sizeCode == 2 || sizeCode == 3, RomCase::invalidArtwork);
    art.size = sizeCode == 2 ? 32 : 64;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(art.size * art.size / 2);
    // Eight frames at half a byte per pixel make 4 * size * size: 4096 bytes for 32, 16,384 for
    // 64.
    require(textureDataSize == 4u * art.size * art.size, RomCase::invalidArtwork);

    // The number each small texture must carry in its name, by position; large textures are simply
    // numbered 1 to 8.
    constexpr int smallSetNumbers[] = { 1, 10, 11, 12, 13, 14, 15, 16 };
    std::vector<std::vector<std::uint8_t>> fileFrames;
    for (int index = 0; index < 8; ++index) {
        const std::uint32_t parameters = section.u32(textures.entries + 8 * index);
        const int number = art.size == 32 ? smallSetNumbers[index] : index + 1;
        // The low 16 bits give the pixel offset in units of 8 bytes. Small frame 3 must hold 192,
        // as 192 * 8 = 3 * 512, so frames lie back to back in index order.
        require(((parameters >> 26) & 7) == 3 && (parameters & (1u << 29)) != 0
                && ((parameters >> 20) & 7) == sizeCode && ((parameters >> 23) & 7) == sizeCode
                && (parameters & 0xFFFF) * 8u == index * pixelBytes
                && section.name(textures.names + 16 * index) == "tsure_poke." + std::to_string(number),
            RomCase::invalidArtwork);
        const auto packed = section.slice(textureData + static_cast<std::int64_t>(index) * pixelBytes,
            pixelBytes, maximumTexturePixelBytes);
        std::vector<std::uint8_t> pixels;
        // The low half of a byte is the earlier pixel: 0x21 gives 1, then 2. Half a byte cannot
        // exceed 15, the limit the Sheet constructor sets.
        for (std::uint8_t pair : packed) {
            pixels.push_back(pair & 0x0F);
            pixels.push_back(pair >> 4);
        }
        fileFrames.push_back(std::move(pixels));
    }
    // The file holds up, up, down, down, left, left, right, right; a sheet starts facing down.
    for (int index : { 2, 3, 0, 1, 4, 5, 6, 7 })
        art.frames.push_back(std::move(fileFrames[static_cast<std::size_t>(index)]));

    for (int palette = 0; palette < 2; ++palette) {
        const std::int64_t entry = palettes.entries + 4 * palette;
        // Palette offsets also count 8 bytes: palette 1 holds 4, which is 32 bytes, matching the
        // read position below.
        require(section.u16(entry) == 4 * palette && section.u16(entry + 2) == 0
                && section.name(palettes.names + 16 * palette) == "tsure_poke" + std::to_string(palette),
            RomCase::invalidArtwork);
        auto& colours = palette == 0 ? art.normalPalette : art.shinyPalette;
        for (int colour = 0; colour < 16; ++colour) {
            colours.push_back(section.u16(paletteData + 32 * palette + 2 * colour));
            // Refused here so that it is reported as an import error and not as the
            // FollowerPackError that Sheet would throw.
            require(colours.back() < 0x8000, RomCase::invalidArtwork);
        }
    }
    return art;
}

// How many members past the first a species uses, and whether they are female variants (else forms).
struct SpeciesMembers {
    int extra = 0;
    bool femaleVariant = false;
};

SpeciesMembers speciesMembers(std::uint16_t species)
{
    // These 12 species and the 61 extra forms below add 73 members to the 493 base ones, giving
    // the 566 that follow firstFollowerMember. A wrong entry would shift the artwork of the
    // species after it.
    constexpr std::uint16_t femaleVariants[] = { 3, 25, 154, 202, 208, 214, 415, 443, 444, 445, 449, 450 };
    constexpr std::pair<std::uint16_t, int> extraForms[] = { { 172, 1 }, { 201, 27 }, { 386, 3 }, { 412, 2 },
        { 413, 2 }, { 422, 1 }, { 423, 1 }, { 479, 5 }, { 487, 1 }, { 492, 1 }, { 493, 17 } };
    if (std::ranges::find(femaleVariants, species) != std::end(femaleVariants))
        return { 1, true };
    for (const auto& [formSpecies, forms] : extraForms)
        if (formSpecies == species)
            return { forms, false };
    // No entry means a single member, used for form 0 without the female flag.
    return {};
}

} // namespace

FollowerSpriteBook FollowerSpriteBook::loadSoulSilver(std::span<const std::uint8_t> romData)
{
    // Size comes first, so the fixed header offsets below are known to exist.
    require(romData.size() <= maximumImageBytes, RomCase::excessiveSize);
    require(romData.size() >= minimumImageBytes, RomCase::unsupportedROM);
    const Bytes rom(romData);
    require(rom.matches("IPGE", 12) && rom.u8(30) == 0 && rom.matches("01", 16), RomCase::unsupportedROM);

    // The header holds an offset and a length for each table: name table at 64 and 68, allocation
    // table at 72 and 76.
    const auto nameTableBytes = rom.slice(rom.u32(64), rom.u32(68), maximumTableBytes);
    const auto allocationBytes = rom.slice(rom.u32(72), rom.u32(76), maximumTableBytes);
    // Each entry is 8 bytes, the file's start and end within the image.
    require(!allocationBytes.empty() && allocationBytes.size() % 8 == 0, RomCase::invalidROM);
    const Bytes allocation(allocationBytes);

    constexpr std::string_view followerPath[] = { "a", "0", "8", "1" };
    const std::uint16_t fileId = fileNamed(followerPath, Bytes(nameTableBytes));
    // A file number beyond the table makes u32() throw invalidROM.
    const std::uint32_t start = allocation.u32(8 * fileId);
    const std::uint32_t end = allocation.u32(8 * fileId + 4);
    // Also keeps the unsigned subtraction below from wrapping.
    require(start < end, RomCase::invalidROM);
    const auto archiveBytes = rom.slice(start, end - start, maximumArchiveBytes);
    const Archive archive = narc(Bytes(archiveBytes));

    std::map<FollowerAppearance, Sheet> sheets;
    // Runs on across species and is not reset, so species 4 starts after both members of species
    // 3.
    std::size_t member = firstFollowerMember;
    for (std::uint16_t species = 1; species <= highestFollowerSpecies; ++species) {
        const SpeciesMembers uses = speciesMembers(species);
        for (int variant = 0; variant <= uses.extra; ++variant, ++member) {
            require(member < archive.members.size(), RomCase::invalidArtwork);
            const auto [memberStart, memberEnd] = archive.members[member];
            const Art art
                = texture(Bytes(std::span(archive.data).subspan(memberStart, memberEnd - memberStart)));
            // Variant 1 of species 3 becomes form 0 with the female flag, while variant 27 of
            // species 201 becomes form 27.
            FollowerAppearance appearance { species,
                static_cast<std::uint8_t>(uses.femaleVariant ? 0 : variant), false,
                uses.femaleVariant && variant == 1 };
            // Frames are passed as copies because the shiny sheet needs the same ones; only the
            // palette differs.
            sheets.emplace(appearance, Sheet(art.size, art.size, art.frames, art.normalPalette));
            appearance.shiny = true;
            sheets.emplace(appearance, Sheet(art.size, art.size, art.frames, art.shinyPalette));
        }
    }
    // emplace() ignores a key that is already there, so the sheet count is what would reveal a
    // repeated appearance. The member count shows that the species table used up the archive
    // exactly.
    require(member == archiveMemberCount && sheets.size() == expectedSheetCount, RomCase::invalidArtwork);
    return FollowerSpriteBook(std::move(sheets));
}

} // namespace prylworld
