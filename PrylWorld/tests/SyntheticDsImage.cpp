/*
 * Builds Nintendo DS test data from the inside out: texture files, an archive of them, a name
 * table, and an image that holds both. Texture contents follow from a seed, a texture index and a
 * position, so a test can recompute what a reader should return. Numbers are little-endian, and
 * sizes and offsets are computed from the parts as they are laid out. A test then breaks a
 * finished result by patching its bytes, for which putU16 and putU32 are shared.
 */
#include "SyntheticDsImage.hpp"

#include <algorithm>
#include <string_view>

namespace prylworld::testing {

namespace {

void appendU16(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    appendU16(bytes, static_cast<std::uint16_t>(value));
    appendU16(bytes, static_cast<std::uint16_t>(value >> 16));
}

void appendText(std::vector<std::uint8_t>& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void appendName(std::vector<std::uint8_t>& bytes, const std::string& name)
{
    appendText(bytes, name);
    bytes.resize(bytes.size() + 16 - name.size());
}

// An information block: header, 4 bytes per item of unused data, the entries' sub-block, the names.
void appendInformationBlock(std::vector<std::uint8_t>& bytes, std::uint16_t entrySize,
    const std::vector<std::vector<std::uint8_t>>& entries, const std::vector<std::string>& names)
{
    const auto count = static_cast<std::uint16_t>(entries.size());
    // Size of the header and the unused data, and so the offset of the entries' sub-block. Eight
    // textures give 12 + 32 = 44, then 4 + 8 * 8 = 68 for the entries and 128 for the names, 240
    // in all.
    const auto firstSize = static_cast<std::uint16_t>(12 + 4 * count);
    const auto dataSize = static_cast<std::uint16_t>(4 + entrySize * count);
    bytes.push_back(0);
    bytes.push_back(static_cast<std::uint8_t>(count));
    appendU16(bytes, static_cast<std::uint16_t>(firstSize + dataSize + 16 * count));
    appendU16(bytes, 8);
    appendU16(bytes, firstSize);
    bytes.resize(bytes.size() + firstSize - 8);
    appendU16(bytes, entrySize);
    appendU16(bytes, dataSize);
    for (const auto& entry : entries)
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    for (const auto& name : names)
        appendName(bytes, name);
}

} // namespace

// Overwrites bytes in place and never grows the vector; at() throws std::out_of_range for an
// offset beyond the end.
void putU16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value)
{
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    putU16(bytes, offset, static_cast<std::uint16_t>(value));
    putU16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < 4; ++index)
        value |= static_cast<std::uint32_t>(bytes.at(offset + index)) << (8 * index);
    return value;
}

// Values stay within 0 to 15 so that two fit in a byte. The term pixel / size makes neighbouring
// rows differ, since 32 * 3 and 64 * 3 are multiples of 16. Size 32, seed 41, texture 2, pixel 33
// gives 41 + 10 + 99 + 1 = 151, and 151 % 16 = 7.
std::vector<std::uint8_t> syntheticTexturePixels(int size, std::uint8_t seed, int index)
{
    // Written through a pointer: a vector call per byte is what makes an image slow to build unoptimised.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size));
    std::uint8_t* out = pixels.data();
    for (int pixel = 0; pixel < size * size; ++pixel)
        out[pixel] = static_cast<std::uint8_t>((seed + index * 5 + pixel * 3 + pixel / size) % 16);
    return pixels;
}

// The mask keeps bit 15 clear, as the reader refuses colours that have it set. Seed 255, palette
// 1, colour 15 sums to 52159 and is stored as 19391.
std::uint16_t syntheticPaletteColour(std::uint8_t seed, int palette, int colour)
{
    return static_cast<std::uint16_t>((seed * 131 + palette * 4099 + colour * 977) & 0x7FFF);
}

std::vector<std::uint8_t> syntheticFollowerTexture(int size, std::uint8_t seed)
{
    // A side is 8 << code pixels, 2 for 32 and 3 for 64, so size must be one of these two.
    const std::uint32_t code = size == 32 ? 2 : 3;
    const auto pixelBytes = static_cast<std::uint32_t>(size * size / 2);
    std::vector<std::vector<std::uint8_t>> textureEntries;
    std::vector<std::string> textureNames;
    for (std::uint32_t index = 0; index < 8; ++index) {
        std::vector<std::uint8_t> entry;
        // Data offset in 8-byte units, width and height codes, format 3 with 4 bits per pixel, and
        // bit 29 for a transparent colour 0. Texture 3 of a 32 x 32 file starts at 3 * 512 / 8 =
        // 192.
        appendU32(entry, (index * pixelBytes / 8) | code << 20 | code << 23 | 3u << 26 | 1u << 29);
        appendU32(entry, 0);
        textureEntries.push_back(entry);
        const int number
            = size == 32 ? (index == 0 ? 1 : 9 + static_cast<int>(index)) : static_cast<int>(index) + 1;
        textureNames.push_back("tsure_poke." + std::to_string(number));
    }
    std::vector<std::uint8_t> section(60);
    const std::size_t textureInformation = section.size();
    appendInformationBlock(section, 8, textureEntries, textureNames);
    const std::size_t paletteInformation = section.size();
    // The second palette's offset is 4 units of 8 bytes, just past the 16 two-byte colours of the
    // first.
    appendInformationBlock(section, 4, { { 0, 0, 0, 0 }, { 4, 0, 0, 0 } }, { "tsure_poke0", "tsure_poke1" });
    const std::size_t textureData = section.size();
    section.resize(textureData + 8 * pixelBytes);
    // The pointer holds only while section is not resized, so the palettes are appended after the
    // loop. Each byte takes the left pixel of a pair in its low four bits.
    std::uint8_t* packed = section.data() + textureData;
    for (int index = 0; index < 8; ++index) {
        const auto pixels = syntheticTexturePixels(size, seed, index);
        const std::uint8_t* pixel = pixels.data();
        for (std::uint32_t pair = 0; pair < pixelBytes; ++pair, pixel += 2)
            *packed++ = static_cast<std::uint8_t>(pixel[0] | pixel[1] << 4);
    }
    const std::size_t paletteData = section.size();
    for (int palette = 0; palette < 2; ++palette)
        for (int colour = 0; colour < 16; ++colour)
            appendU16(section, syntheticPaletteColour(seed, palette, colour));
    std::copy_n("TEX0", 4, section.begin());
    putU32(section, 4, static_cast<std::uint32_t>(section.size()));
    putU16(section, 12, static_cast<std::uint16_t>(8 * pixelBytes / 8));
    putU16(section, 14, static_cast<std::uint16_t>(textureInformation));
    putU32(section, 20, static_cast<std::uint32_t>(textureData));
    putU16(section, 48, 8);
    putU16(section, 52, static_cast<std::uint16_t>(paletteInformation));
    putU32(section, 56, static_cast<std::uint32_t>(paletteData));

    std::vector<std::uint8_t> file;
    appendText(file, "BTX0");
    appendU16(file, 0xFEFF);
    appendU16(file, 1);
    appendU32(file, static_cast<std::uint32_t>(20 + section.size()));
    appendU16(file, 16);
    appendU16(file, 1);
    appendU32(file, 20);
    file.insert(file.end(), section.begin(), section.end());
    return file;
}

// Returns 863 members: four-byte fillers up to 296, texture files from 297 on. The seed is the
// index cut to 8 bits, so members 256 apart, such as 297 and 553, hold equal data if their sizes
// match. A largeMember outside 297 to 862 leaves every texture at 32 x 32.
std::vector<std::vector<std::uint8_t>> syntheticFollowerMembers(std::size_t largeMember)
{
    std::vector<std::vector<std::uint8_t>> members;
    for (std::size_t member = 0; member < 863; ++member) {
        if (member < 297)
            members.push_back({ static_cast<std::uint8_t>(member), 0, 0, 0 });
        else
            members.push_back(
                syntheticFollowerTexture(member == largeMember ? 64 : 32, static_cast<std::uint8_t>(member)));
    }
    return members;
}

std::vector<std::uint8_t> syntheticNarc(const std::vector<std::vector<std::uint8_t>>& members)
{
    std::vector<std::uint8_t> allocation, data;
    appendText(allocation, "BTAF");
    appendU32(allocation, static_cast<std::uint32_t>(12 + 8 * members.size()));
    appendU16(allocation, static_cast<std::uint16_t>(members.size()));
    appendU16(allocation, 0);
    for (const auto& member : members) {
        // Start and end are the data size before and after the insert, counted from the first byte
        // after the GMIF header, so members touch without gaps.
        appendU32(allocation, static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), member.begin(), member.end());
        appendU32(allocation, static_cast<std::uint32_t>(data.size()));
    }
    std::vector<std::uint8_t> file;
    appendText(file, "NARC");
    appendU16(file, 0xFFFE);
    appendU16(file, 0x0100);
    appendU32(file, static_cast<std::uint32_t>(16 + allocation.size() + 16 + 8 + data.size()));
    appendU16(file, 16);
    appendU16(file, 3);
    file.insert(file.end(), allocation.begin(), allocation.end());
    appendText(file, "BTNF");
    appendU32(file, 16);
    appendU32(file, 4);
    appendU16(file, 0);
    appendU16(file, 1);
    appendText(file, "GMIF");
    appendU32(file, static_cast<std::uint32_t>(8 + data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Describes the path a/0/8/1. File ids count up from a directory's first id: the last directory
// starts at 1, so its file "0" has id 1 and its file "1" has id 2, the id under which the image
// must store the archive.
std::vector<SyntheticDirectory> soulSilverDirectories()
{
    return {
        { 0, { { "x", std::nullopt }, { "a", 1 } } },
        { 1, { { "0", 2 } } },
        { 1, { { "8", 3 } } },
        { 1, { { "0", std::nullopt }, { "1", std::nullopt } } },
    };
}

std::vector<std::uint8_t> syntheticNameTable(const std::vector<SyntheticDirectory>& directories)
{
    std::vector<std::uint8_t> table, subTables;
    for (std::size_t index = 0; index < directories.size(); ++index) {
        // Offsets count from the start of the whole name table, so the main table's size is added.
        // With the four directories above, the root's sub-table is at 32 and, after its 7 bytes,
        // the next at 39.
        appendU32(table, static_cast<std::uint32_t>(8 * directories.size() + subTables.size()));
        appendU16(table, directories[index].firstFile);
        appendU16(table, index == 0 ? static_cast<std::uint16_t>(directories.size()) : 0xF000);
        for (const auto& entry : directories[index].entries) {
            // Bit 7 marks a directory, which leaves 7 bits for the length. A name needs 1 to 127
            // characters, since a zero byte ends the sub-table.
            subTables.push_back(static_cast<std::uint8_t>(entry.name.size() | (entry.directory ? 0x80 : 0)));
            appendText(subTables, entry.name);
            if (entry.directory)
                appendU16(subTables, static_cast<std::uint16_t>(0xF000 + *entry.directory));
        }
        subTables.push_back(0);
    }
    table.insert(table.end(), subTables.begin(), subTables.end());
    return table;
}

SyntheticDsImage syntheticSoulSilverImage(const std::vector<std::uint8_t>& archive,
    const std::vector<std::uint8_t>& nameTable, std::uint16_t archiveFileId)
{
    SyntheticDsImage image;
    auto& bytes = image.bytes;
    bytes.resize(0x200);
    std::copy_n("POKEMON SS", 10, bytes.begin());
    std::copy_n("IPGE", 4, bytes.begin() + 12);
    std::copy_n("01", 2, bytes.begin() + 16);
    putU32(bytes, 64, static_cast<std::uint32_t>(bytes.size()));
    putU32(bytes, 68, static_cast<std::uint32_t>(nameTable.size()));
    bytes.insert(bytes.end(), nameTable.begin(), nameTable.end());
    image.allocationTable = bytes.size();
    // The archive is the last file, with fillers for the ids below it, so its end is also the end
    // of the image.
    const std::size_t fileCount = archiveFileId + 1u;
    putU32(bytes, 72, static_cast<std::uint32_t>(image.allocationTable));
    putU32(bytes, 76, static_cast<std::uint32_t>(8 * fileCount));
    bytes.resize(bytes.size() + 8 * fileCount);
    for (std::size_t file = 0; file < fileCount; ++file) {
        const std::size_t start = bytes.size();
        if (file == archiveFileId) {
            image.archive = start;
            bytes.insert(bytes.end(), archive.begin(), archive.end());
        } else {
            bytes.insert(bytes.end(), { 0xAA, 0xBB, 0xCC, static_cast<std::uint8_t>(file) });
        }
        putU32(bytes, image.allocationTable + 8 * file, static_cast<std::uint32_t>(start));
        putU32(bytes, image.allocationTable + 8 * file + 4, static_cast<std::uint32_t>(bytes.size()));
    }
    return image;
}

} // namespace prylworld::testing
