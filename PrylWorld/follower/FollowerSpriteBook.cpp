/*
 * Holds validated follower sheets and converts them to and from one canonical byte form. Reading
 * goes through PackCursor, which hands out consecutive bytes; each record becomes a Sheet, whose
 * constructor checks pixels and colours, and the finished map goes to the book constructor, which
 * checks count and total size. Writing runs the other way through writePack, shared by the full
 * pack and the one limited to older species. Both directions rely on the ordering of the map, so
 * the field order in writePack and fromPackData must change together.
 */
#include "FollowerSpriteBook.hpp"

#include <algorithm>
#include <set>

namespace prylworld {

namespace {

using PackCase = FollowerPackError::Case;

// The 8 bytes of packMagic and a 4-byte record count.
constexpr std::size_t packHeaderBytes = 12;
// Species takes 2 bytes, six single-byte fields follow, then 16 colours of 2 bytes and a 4-byte
// pixel length: 2 + 6 + 32 + 4 = 44.
constexpr std::size_t sheetRecordHeaderBytes = 44;
constexpr std::uint16_t highestSpecies = 493;
constexpr std::uint8_t highestForm = 27;
constexpr std::uint16_t highestLegacySpecies = 386;

std::size_t recordBytes(const FollowerSpriteBook::Sheet& sheet)
{
    // One byte per pixel, so a 32 by 32 sheet with 6 frames takes 44 + 6144 = 6188 bytes.
    return sheetRecordHeaderBytes
        + static_cast<std::size_t>(sheet.width() * sheet.height()) * sheet.frames().size();
}

void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    // Lowest byte first: 513 (0x0201) in two bytes becomes 01 02, which PackCursor::number reads
    // back as 513.
    for (int index = 0; index < bytes; ++index)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

std::vector<std::uint8_t> writePack(const std::map<FollowerAppearance, FollowerSpriteBook::Sheet>& sheets,
    std::uint16_t highestSpeciesWritten)
{
    // The same test drives the size, the record count and the records themselves; if they
    // disagreed, the count in the header would not match what follows.
    const auto written
        = [&](const FollowerAppearance& appearance) { return appearance.species <= highestSpeciesWritten; };
    // Megabytes, kept for as long as the artwork is: a buffer of the exact size, not one grown by doubling.
    std::size_t size = packHeaderBytes;
    for (const auto& [appearance, sheet] : sheets)
        if (written(appearance))
            size += recordBytes(sheet);
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.assign(FollowerSpriteBook::packMagic.begin(), FollowerSpriteBook::packMagic.end());
    appendLittleEndian(out,
        static_cast<std::uint32_t>(
            std::ranges::count_if(sheets, [&](const auto& entry) { return written(entry.first); })),
        4);
    // The map's order is the pack's order: species, form, non-shiny first, non-female first.
    for (const auto& [appearance, sheet] : sheets) {
        if (!written(appearance))
            continue;
        appendLittleEndian(out, appearance.species, 2);
        out.push_back(appearance.form);
        // Bit 0 is shiny and bit 1 is female, so a shiny female gives 3, the highest value
        // fromPackData accepts.
        out.push_back(static_cast<std::uint8_t>((appearance.shiny ? 1 : 0) | (appearance.female ? 2 : 0)));
        // Size and frame count fit in one byte because the Sheet constructor limits them to 64 and
        // 8.
        out.push_back(static_cast<std::uint8_t>(sheet.width()));
        out.push_back(static_cast<std::uint8_t>(sheet.height()));
        out.push_back(static_cast<std::uint8_t>(sheet.frames().size()));
        out.push_back(0);
        for (std::uint16_t colour : sheet.basePalette())
            appendLittleEndian(out, colour, 2);
        appendLittleEndian(out, static_cast<std::uint32_t>(recordBytes(sheet) - sheetRecordHeaderBytes), 4);
        for (const auto& frame : sheet.frames())
            out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Reads the pack front to back; running out of bytes is invalidPack.
class PackCursor {
public:
    explicit PackCursor(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }

    std::span<const std::uint8_t> take(std::size_t count)
    {
        // m_position stays at or below the size, so the subtraction cannot wrap, whereas adding
        // count to the position could.
        if (count > m_data.size() - m_position)
            throw FollowerPackError(PackCase::invalidPack);
        auto bytes = m_data.subspan(m_position, count);
        m_position += count;
        return bytes;
    }
    std::uint32_t number(std::size_t bytes)
    {
        // Callers ask for 1, 2 or 4 bytes; more than 4 would shift past the width of the result.
        std::uint32_t value = 0;
        auto field = take(bytes);
        for (std::size_t index = 0; index < bytes; ++index)
            value |= static_cast<std::uint32_t>(field[index]) << (8 * index);
        return value;
    }
    bool atEnd() const { return m_position == m_data.size(); }

private:
    // A view only: the pack bytes must outlive the cursor.
    std::span<const std::uint8_t> m_data;
    std::size_t m_position = 0;
};

} // namespace

FollowerSpriteBook::Sheet::Sheet(int width, int height, std::vector<std::vector<std::uint8_t>> frames,
    std::vector<std::uint16_t> basePalette)
    : m_width(width)
    , m_height(height)
    , m_frames(std::move(frames))
{
    // The checks look at m_frames because the frames parameter has already been moved from.
    const bool validSize = (width == 32 || width == 64) && height == width;
    const bool validFrames = (m_frames.size() == 6 || m_frames.size() == 8)
        && std::ranges::all_of(m_frames, [&](const auto& frame) {
               return frame.size() == static_cast<std::size_t>(width * height)
                   && std::ranges::all_of(frame, [](std::uint8_t index) { return index <= 15; });
           });
    const bool validPalette = basePalette.size() == m_basePalette.size()
        && std::ranges::all_of(basePalette, [](std::uint16_t colour) { return colour < 0x8000; });
    if (!validSize || !validFrames || !validPalette)
        throw FollowerPackError(PackCase::invalidPack);
    // Copied only after its length is known to be 16, as the target array cannot grow.
    std::ranges::copy(basePalette, m_basePalette.begin());
}

PrylSpriteSheet::Frame FollowerSpriteBook::Sheet::frame(int facing, int step) const
{
    // Frames come in pairs per direction: 0 and 1 down, 2 and 3 up, 4 and 5 left, 6 and 7 right.
    // Facing 4 with step 3 has walking step 1, hence frame 7.
    const int walkingStep = step & 1;
    switch (facing) {
    case 2:
        return { 2 + walkingStep, false };
    case 3:
        return { 4 + walkingStep, false };
    case 4:
        if (m_frames.size() == 8)
            return { 6 + walkingStep, false };
        // A 6-frame sheet has no pair for the right, so the left pair is reused with the second
        // value set.
        return { 4 + walkingStep, true };
    default:
        return { walkingStep, false };
    }
}

FollowerSpriteBook::FollowerSpriteBook(std::map<FollowerAppearance, Sheet> sheets)
    : m_sheets(std::move(sheets))
{
    if (m_sheets.empty() || m_sheets.size() > maximumSheets)
        throw FollowerPackError(PackCase::invalidPack);
    // Adds up what writePack would produce for these sheets. The byte limit can be reached well
    // before the sheet limit: 1,023 sheets of 64 by 64 with 8 frames already exceed it.
    std::size_t packBytes = packHeaderBytes;
    for (const auto& entry : m_sheets)
        packBytes += recordBytes(entry.second);
    if (packBytes > maximumPackBytes)
        throw FollowerPackError(PackCase::excessiveSize);
}

FollowerSpriteBook FollowerSpriteBook::fromPackData(std::span<const std::uint8_t> packData)
{
    if (packData.size() > maximumPackBytes)
        throw FollowerPackError(PackCase::excessiveSize);
    PackCursor cursor(packData);
    if (packData.size() < packHeaderBytes || !std::ranges::equal(cursor.take(packMagic.size()), packMagic))
        throw FollowerPackError(PackCase::invalidPack);
    const std::uint32_t count = cursor.number(4);
    if (count < 1 || count > maximumSheets)
        throw FollowerPackError(PackCase::invalidPack);
    std::map<FollowerAppearance, Sheet> sheets;
    for (std::uint32_t record = 0; record < count; ++record) {
        // Each field is read in its own statement, since the cursor advances with each call and
        // the evaluation order of function arguments is not fixed.
        const auto species = static_cast<std::uint16_t>(cursor.number(2));
        const auto form = static_cast<std::uint8_t>(cursor.number(1));
        const auto flags = cursor.number(1);
        const auto width = static_cast<int>(cursor.number(1));
        const auto height = static_cast<int>(cursor.number(1));
        const auto frameCount = cursor.number(1);
        const auto reserved = cursor.number(1);
        // Rejecting odd sizes here keeps the pixel arithmetic below small: at most 64 * 64 * 8 =
        // 32,768 bytes per record.
        if (flags > 3 || reserved != 0 || (width != 32 && width != 64) || height != width
            || (frameCount != 6 && frameCount != 8) || species < 1 || species > highestSpecies
            || form > highestForm)
            throw FollowerPackError(PackCase::invalidPack);
        const FollowerAppearance appearance { species, form, (flags & 1) != 0, (flags & 2) != 0 };
        // Records follow the appearance order the writer uses, so a pack that reads writes back as the
        // same bytes.
        if (!sheets.empty() && appearance == sheets.rbegin()->first)
            throw FollowerPackError(PackCase::duplicateAppearance);
        // Only the last key needs comparing, because the keys so far are ascending. Species 1, 4,
        // 1 therefore ends here as invalidPack, while 1, 1 with equal flags and form is a
        // duplicate.
        if (!sheets.empty() && appearance < sheets.rbegin()->first)
            throw FollowerPackError(PackCase::invalidPack);
        std::vector<std::uint16_t> palette;
        for (int colour = 0; colour < 16; ++colour)
            palette.push_back(static_cast<std::uint16_t>(cursor.number(2)));
        const std::size_t frameBytes = static_cast<std::size_t>(width * height);
        if (cursor.number(4) != frameBytes * frameCount)
            throw FollowerPackError(PackCase::invalidPack);
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
            auto pixels = cursor.take(frameBytes);
            frames.emplace_back(pixels.begin(), pixels.end());
        }
        // The key is greater than those present, so the end hint is exact and no search is needed.
        sheets.emplace_hint(
            sheets.end(), appearance, Sheet(width, height, std::move(frames), std::move(palette)));
    }
    // Bytes left after the last record would be lost on writing back, so they are refused.
    if (!cursor.atEnd())
        throw FollowerPackError(PackCase::invalidPack);
    return FollowerSpriteBook(std::move(sheets));
}

std::vector<std::uint8_t> FollowerSpriteBook::packData() const
{
    return writePack(m_sheets, highestSpecies);
}

std::optional<std::vector<std::uint8_t>> FollowerSpriteBook::legacyGenerationThreePackData() const
{
    // Species is the first sort key, so if the first sheet is above 386, the rest are too. The
    // constructor's refusal of an empty map is what lets begin() be read.
    if (m_sheets.begin()->first.species > highestLegacySpecies)
        return std::nullopt;
    return writePack(m_sheets, highestLegacySpecies);
}

std::size_t FollowerSpriteBook::speciesCount() const
{
    std::set<std::uint16_t> species;
    for (const auto& entry : m_sheets)
        species.insert(entry.first.species);
    return species.size();
}

const FollowerSpriteBook::Sheet* FollowerSpriteBook::sheet(const FollowerAppearance& appearance) const
{
    // The result points into m_sheets, so it lasts only as long as the book keeps that map.
    if (auto found = m_sheets.find(appearance); found != m_sheets.end())
        return &found->second;
    if (!appearance.female)
        return nullptr;
    // Only the female flag changes for the second lookup; a shiny female can get the shiny male
    // sheet but not the plain one.
    auto male = appearance;
    male.female = false;
    auto found = m_sheets.find(male);
    return found == m_sheets.end() ? nullptr : &found->second;
}

} // namespace prylworld
