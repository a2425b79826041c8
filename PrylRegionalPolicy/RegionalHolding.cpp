/*
 * Converts Pokémon locations between their wire text and a kind with a flat index. Reading splits
 * the text at colons, turns the pieces into numbers and builds a location through party() or pc(),
 * whose shared constructor checks the range. The result is then written out again and compared
 * with the input, so one location has exactly one accepted text.
 */
#include "PrylRegionalPolicy/RegionalHolding.hpp"

#include "PrylRegionalPolicy/RegionalManifestError.hpp"

#include <charconv>
#include <optional>
#include <vector>

namespace prylregionalpolicy {
namespace {

// Splits at each colon and keeps empty pieces: "pc:3:7" gives three pieces, "party:" gives "party"
// and an empty one, which decimal() refuses.
std::vector<std::string_view> pieces(std::string_view text)
{
    std::vector<std::string_view> result;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        // After the last colon the count is computed from npos and is far too large; substr cuts
        // it off at the end of the text.
        result.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos)
            return result;
        start = colon + 1;
    }
}

// A run of decimal digits small enough to name a slot; the spelling itself is checked against wire().
int decimal(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars would accept a minus sign and stop quietly at the first non-digit, hence the
    // tests on the front and on end. "007" still passes here.
    require(!text.empty() && text.size() <= 3 && text.front() != '-' && error == std::errc()
            && end == text.data() + text.size(),
        invalidManifest);
    return value;
}

RegionalHoldingLocation parsed(std::string_view wire)
{
    const std::vector<std::string_view> parts = pieces(wire);
    if (parts.size() == 2 && parts[0] == "party")
        return RegionalHoldingLocation::party(decimal(parts[1]));
    if (parts.size() == 3 && parts[0] == "pc") {
        const int box = decimal(parts[1]);
        const int slot = decimal(parts[2]);
        // Both parts are bounded before they are combined, or "pc:0:30" would yield index 30,
        // which is box 1, slot 0.
        require(box < RegionalHoldingLocation::pcBoxes && slot < RegionalHoldingLocation::pcBoxSlots,
            invalidManifest);
        return RegionalHoldingLocation::pc(box * RegionalHoldingLocation::pcBoxSlots + slot);
    }
    throw RegionalManifestError(invalidManifest);
}

} // namespace

RegionalHoldingLocation::RegionalHoldingLocation(Kind kind, int index)
    : m_kind(kind)
    , m_index(index)
{
    require(index >= 0 && index < (kind == Kind::party ? partySlots : pcSlots), invalidManifest);
}

RegionalHoldingLocation RegionalHoldingLocation::party(int slot)
{
    return RegionalHoldingLocation(Kind::party, slot);
}

RegionalHoldingLocation RegionalHoldingLocation::pc(int index)
{
    return RegionalHoldingLocation(Kind::pc, index);
}

RegionalHoldingLocation::RegionalHoldingLocation(std::string_view wire)
    : RegionalHoldingLocation(parsed(wire))
{
    // Leading zeros, signs and every other second spelling of a location are refused.
    require(this->wire() == wire, invalidManifest);
}

std::string RegionalHoldingLocation::wire() const
{
    if (m_kind == Kind::party)
        return "party:" + std::to_string(m_index);
    // Undoes the flattening done in parsed(): index 65 gives box 65 / 30 = 2 and slot 65 % 30 = 5,
    // written "pc:2:5".
    return "pc:" + std::to_string(m_index / pcBoxSlots) + ":" + std::to_string(m_index % pcBoxSlots);
}

} // namespace prylregionalpolicy
