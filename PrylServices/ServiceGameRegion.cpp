#include "PrylServices/ServiceGameRegion.hpp"

#include "PrylCore/RegionCartridgeStandIn.hpp"

#include <array>

namespace prylservices {

namespace {

struct RegionFacts {
    ServiceGameRegion::Case value;
    std::string_view rawValue;
    std::string_view title;
    std::string_view gameTitle;
    std::string_view romSHA1;
};

// Rows must stay in the order of Case because factsOf uses the enumerator as an index:
// hoennInclement has value 3 and reads the fourth row. A new enumerator needs its row at the
// matching place and a larger array size.
constexpr std::array<RegionFacts, 6> facts { {
    { ServiceGameRegion::kanto, "kanto", "Classic Kanto", "FireRed 1.0",
        "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc" },
    { ServiceGameRegion::johto, "johto", "Classic Johto", "Liquid Crystal",
        "7acf9d4c14b570a375402cb4dd2619f910a8a45b" },
    { ServiceGameRegion::hoenn, "hoenn", "Classic Hoenn", "Emerald",
        "f3ae088181bf583e55daf962a92bb46f4f1d07b7" },
    { ServiceGameRegion::hoennInclement, "hoenn-inclement", ServiceGameRegion::inclementEmeraldTitle,
        ServiceGameRegion::inclementEmeraldGameTitle, ServiceGameRegion::inclementEmeraldSHA1 },
    { ServiceGameRegion::johtoRedux, "johto-redux", ServiceGameRegion::reduxTitle,
        ServiceGameRegion::reduxGameTitle, ServiceGameRegion::reduxSHA1 },
    { ServiceGameRegion::kantoRadical, "kanto-radical", ServiceGameRegion::radicalRedTitle,
        ServiceGameRegion::radicalRedGameTitle, ServiceGameRegion::radicalRedSHA1 },
} };

const RegionFacts& factsOf(ServiceGameRegion::Case value)
{
    return facts[static_cast<std::size_t>(value)];
}

} // namespace

std::optional<ServiceGameRegion> ServiceGameRegion::fromRawValue(std::string_view rawValue)
{
    for (const auto& entry : facts) {
        if (entry.rawValue == rawValue)
            return ServiceGameRegion(entry.value);
    }
    return std::nullopt;
}

std::string ServiceGameRegion::rawValue() const
{
    return std::string(factsOf(value_).rawValue);
}
std::string ServiceGameRegion::title() const
{
    return std::string(factsOf(value_).title);
}
std::string ServiceGameRegion::gameTitle() const
{
    return std::string(factsOf(value_).gameTitle);
}
std::string ServiceGameRegion::romSHA1() const
{
    return prylcore::regionCartridgeStandIn(factsOf(value_).rawValue)
        .value_or(std::string(factsOf(value_).romSHA1));
}

void ServiceGameRegion::standIn(ServiceGameRegion region, std::string romSHA1)
{
    prylcore::standInRegionCartridge(factsOf(region.value()).rawValue, std::move(romSHA1));
}

bool ServiceGameRegion::isTestGame() const
{
    return value_ != kanto && value_ != johto && value_ != hoenn;
}

const std::vector<ServiceGameRegion>& ServiceGameRegion::allCases()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The same goes for the two lists below.
    static const std::vector<ServiceGameRegion> regions { kanto, johto, hoenn, hoennInclement, johtoRedux,
        kantoRadical };
    return regions;
}

const std::vector<ServiceGameRegion>& ServiceGameRegion::standard()
{
    static const std::vector<ServiceGameRegion> regions { kanto, johto, hoenn };
    return regions;
}

const std::vector<ServiceGameRegion>& ServiceGameRegion::replacements()
{
    // Ordered Kanto, Johto, Hoenn like the standard list, which is the reverse of the enumerator
    // order for these three.
    static const std::vector<ServiceGameRegion> regions { kantoRadical, johtoRedux, hoennInclement };
    return regions;
}

const std::vector<ServiceGameRegion>& ServiceGameRegion::visible(bool testGames)
{
    return testGames ? allCases() : standard();
}

const std::vector<ServiceGameRegion>& ServiceGameRegion::boards(bool testGames, bool launched)
{
    // launched overrides testGames: with both true the result is the three replacements, not all
    // six regions. With only testGames true it is all six, and with neither the three standard
    // ones.
    if (launched)
        return replacements();
    return visible(testGames);
}

const std::vector<ServiceGameRegion>& ServiceGameRegion::creatable(bool testGames, bool launched)
{
    return boards(testGames, launched);
}

void to_json(nlohmann::json& json, const ServiceGameRegion& region)
{
    json = region.rawValue();
}

namespace wirejson {

ServiceGameRegion asRegion(const Json& value, std::string_view key)
{
    // asText deals with values that are not text; a string that names no region then throws
    // unknownValue with the field's key.
    auto region = ServiceGameRegion::fromRawValue(asText(value, key));
    if (!region)
        throw WireDecodeError(WireDecodeError::Case::unknownValue, std::string(key));
    return *region;
}

} // namespace wirejson
} // namespace prylservices
