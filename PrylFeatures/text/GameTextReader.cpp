#include "PrylFeatures/text/GameTextReader.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/RomIdentification.hpp"

namespace prylfeatures {

namespace {

constexpr std::uint32_t romBase = GameProfile::NameTable::romBase;
// Move names are 13 bytes apart; an item's name is the first 14 bytes of its 44-byte record.
constexpr std::int64_t moveNameLength = 13;
constexpr std::int64_t itemRecordSize = 44;
constexpr std::int64_t itemNameLength = 14;
constexpr std::int64_t moveCount = 355;

} // namespace

std::optional<GameTextReader> GameTextReader::make(const prylcore::CartridgeImage& rom)
{
    const auto identification = RomIdentification::make(rom);
    if (!identification)
        return std::nullopt;
    auto key = identification->gameCode();
    if (key == "BPRE" && identification->version() == 1)
        key += "1";
    const auto& layouts = menuLayouts();
    const auto layout = layouts.find(key);
    if (layout == layouts.end())
        return std::nullopt;
    return GameTextReader(rom.shared(), layout->second);
}

GameTextReader::GameTextReader(
    std::shared_ptr<const std::vector<std::uint8_t>> image, const MenuLayout& layout)
    : m_image(std::move(image))
    , m_layout(&layout)
{
}

std::optional<std::string> GameTextReader::moveNameForDisplay(std::int64_t move) const
{
    if (move < 1 || move >= moveCount)
        return std::nullopt;
    return name(m_layout->moveNames + static_cast<std::uint32_t>(move * moveNameLength), moveNameLength);
}

std::optional<std::string> GameTextReader::itemNameForDisplay(std::int64_t item) const
{
    if (item < 1 || item > 0xFFFF)
        return std::nullopt;
    return name(m_layout->items + static_cast<std::uint32_t>(item * itemRecordSize), itemNameLength);
}

std::optional<std::string> GameTextReader::name(std::uint32_t address, std::int64_t length) const
{
    if (address < romBase || address - romBase + static_cast<std::uint64_t>(length) > m_image->size())
        return std::nullopt;
    const auto entry = std::span(*m_image).subspan(address - romBase, static_cast<std::size_t>(length));
    auto text = decodeText(entry);
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string trimmedName(const std::string& text, bool lineBreaks)
{
    const auto blank
        = [lineBreaks](char c) { return c == ' ' || c == '\t' || (lineBreaks && (c == '\n' || c == '\r')); };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace prylfeatures
