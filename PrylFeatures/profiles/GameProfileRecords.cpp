#include "PrylFeatures/profiles/GameProfileRecords.hpp"

#include "PrylFeatures/profiles/Overloaded.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace prylfeatures::profile {
namespace {

// The bytes of the image from `address` to its end.
std::span<const std::uint8_t> imageBytesAt(std::span<const std::uint8_t> romImage, std::uint64_t address)
{
    if (address < NameTable::romBase || address - NameTable::romBase >= romImage.size())
        throw NameTableError::nameOutsideImage(static_cast<Address>(address));
    return romImage.subspan(address - NameTable::romBase);
}

// A name of at most `width` bytes at `address`, cut at its terminator.
std::vector<std::uint8_t> fieldName(
    std::span<const std::uint8_t> romImage, std::uint64_t address, std::int64_t width)
{
    const auto bytes = imageBytesAt(romImage, address);
    if (static_cast<std::uint64_t>(width) > bytes.size())
        throw NameTableError::nameOutsideImage(static_cast<Address>(address));
    const auto field = bytes.first(static_cast<std::size_t>(width));
    return { field.begin(), std::find(field.begin(), field.end(), NameTable::terminator) };
}

// A name at `address` that runs to its terminator.
std::vector<std::uint8_t> terminatedName(std::span<const std::uint8_t> romImage, std::uint64_t address)
{
    const auto bytes = imageBytesAt(romImage, address);
    const auto end = std::find(bytes.begin(), bytes.end(), NameTable::terminator);
    if (end == bytes.end())
        throw NameTableError::nameOutsideImage(static_cast<Address>(address));
    return { bytes.begin(), end };
}

std::uint64_t recordAddress(Address base, std::int64_t stride, std::int64_t index, std::int64_t offset)
{
    return std::uint64_t { base } + static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(index)
        + static_cast<std::uint64_t>(offset);
}

} // namespace

const IdLimits& MonCodec::limits() const
{
    return std::visit([](const auto& codec) -> const IdLimits& { return codec.limits; }, value);
}

NameTableError::NameTableError(Case errorCase, std::int64_t index, std::int64_t count, Address address)
    : m_case(errorCase)
    , m_index(index)
    , m_count(count)
    , m_address(address)
    , m_text(text(errorCase, index, count, address))
{
}

NameTableError NameTableError::indexOutOfRange(std::int64_t index, std::int64_t count)
{
    return { Case::indexOutOfRange, index, count, 0 };
}

NameTableError NameTableError::nameOutsideImage(Address address)
{
    return { Case::nameOutsideImage, 0, 0, address };
}

std::string NameTableError::text(Case errorCase, std::int64_t index, std::int64_t count, Address address)
{
    switch (errorCase) {
    case Case::indexOutOfRange:
        return "Name " + std::to_string(index) + " is outside the table of " + std::to_string(count)
            + " names; ask for an index below the table's count.";
    case Case::nameOutsideImage: {
        char hex[11];
        std::snprintf(hex, sizeof hex, "0x%08X", address);
        return std::string("The name at ") + hex
            + " does not lie wholly inside the cartridge image; the image does not match this profile.";
    }
    }
    return {};
}

std::int64_t NameTable::count() const
{
    return std::visit([](const auto& table) { return table.count; }, value);
}

std::vector<std::uint8_t> NameTable::name(std::span<const std::uint8_t> romImage, std::int64_t index) const
{
    if (index < 0 || index >= count())
        throw NameTableError::indexOutOfRange(index, count());
    return std::visit(
        Overloaded {
            [&](const FixedWidth& table) {
                return fieldName(romImage, recordAddress(table.base, table.stride, index, 0), table.stride);
            },
            [&](const InStruct& table) {
                return fieldName(
                    romImage, recordAddress(table.base, table.stride, index, table.offset), table.length);
            },
            [&](const PointerInStruct& table) {
                const auto slot = recordAddress(table.base, table.stride, index, table.offset);
                const auto word = imageBytesAt(romImage, slot);
                if (word.size() < 4)
                    throw NameTableError::nameOutsideImage(static_cast<Address>(slot));
                const Address pointer
                    = word[0] | word[1] << 8 | word[2] << 16 | static_cast<Address>(word[3]) << 24;
                return terminatedName(romImage, pointer);
            },
        },
        value);
}

std::vector<std::vector<std::uint8_t>> NameTable::names(std::span<const std::uint8_t> romImage) const
{
    std::vector<std::vector<std::uint8_t>> result;
    result.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count(), 0)));
    for (std::int64_t index = 0; index < count(); ++index)
        result.push_back(name(romImage, index));
    return result;
}

std::int64_t ObedienceRule::flag01() const
{
    return std::visit([](const auto& rule) { return rule.flag01; }, value);
}

std::int64_t ObedienceRule::badgeFlag(std::int64_t badge) const
{
    if (badge < 0 || badge >= badges)
        throw std::out_of_range("A badge number outside 0 to 7 was asked of an obedience rule.");
    return flag01() + badge;
}

} // namespace prylfeatures::profile
