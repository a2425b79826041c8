/*
 * Finds which map section the player is in and turns it into a name. The section is one byte of
 * the map header at the layout's address; less the layout's first section it is the index of a
 * name table entry, whose pointer leads to the text. Each step gives none when its input is
 * missing, so callers get a full answer or nothing.
 */
#include "PrylFeatures/text/GameTextBytes.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylReading/TextCharacters.hpp"

#include <algorithm>

namespace prylfeatures {
namespace {

constexpr std::int64_t mapHeaderSize = 24;
constexpr std::size_t mapHeaderSection = 20;
constexpr std::int64_t mapNameLength = 32;

} // namespace

std::optional<std::int64_t> GameTextReader::currentMapSection() const
{
    const auto header = m_layout->mapHeader ? read(*m_layout->mapHeader, mapHeaderSize) : std::nullopt;
    if (!header)
        return std::nullopt;
    return (*header)[mapHeaderSection];
}

std::optional<std::string> GameTextReader::currentMapName()
{
    const auto& layout = *m_layout;
    const auto section = currentMapSection();
    // A table located by make() wins over the layout's own address and count.
    const auto table = m_discoveredMapNames ? m_discoveredMapNames
        : layout.mapNames                   ? std::optional(MapNames { *layout.mapNames, layout.mapsecCount })
                                            : std::nullopt;
    if (!section || !table)
        return std::nullopt;
    const auto index = *section - layout.firstMapsec;
    if (index < 0 || index >= table->count)
        return std::nullopt;
    if (const auto cached = m_mapNameCache.find(index); cached != m_mapNameCache.end())
        return cached->second;
    const auto entry
        = read(table->base + std::uint32_t(index * layout.mapNameStride + layout.mapNameOffset), 4);
    const auto address = entry ? littleEndianWord(*entry) : 0;
    // The address is 0 when the entry was unreadable, which fails this test like other values
    // below 0x08000000.
    const auto bytes = address >> 24 >= 0x08 ? read(address, mapNameLength) : std::nullopt;
    const auto name = bytes ? proseText(*bytes) : std::nullopt;
    if (!name || prylreading::letters(prylreading::fromUtf8(*name)).isEmpty())
        return std::nullopt;
    // Failures are not cached, so they are tried again on the next call.
    m_mapNameCache.emplace(index, *name);
    return name;
}

std::optional<GameTextReader::MapArea> GameTextReader::currentMapArea()
{
    const auto section = currentMapSection();
    auto name = section ? currentMapName() : std::nullopt;
    if (!name)
        return std::nullopt;
    return MapArea { *section, std::move(*name) };
}

} // namespace prylfeatures
