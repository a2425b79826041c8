#pragma once

#include "PrylServices/WireJson.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylservices {

// The closed list of regions of the online world; each is played with exactly one cartridge.
class ServiceGameRegion {
public:
    enum class Case { kanto, johto, hoenn, hoennInclement, johtoRedux, kantoRadical };
    static constexpr Case kanto = Case::kanto;
    static constexpr Case johto = Case::johto;
    static constexpr Case hoenn = Case::hoenn;
    static constexpr Case hoennInclement = Case::hoennInclement;
    static constexpr Case johtoRedux = Case::johtoRedux;
    static constexpr Case kantoRadical = Case::kantoRadical;

    constexpr ServiceGameRegion(Case value)
        : value_(value)
    {
    }

    // Exact, case-sensitive match against the six wire values.
    static std::optional<ServiceGameRegion> fromRawValue(std::string_view rawValue);

    Case value() const { return value_; }
    std::string rawValue() const;
    std::string title() const;
    std::string gameTitle() const;
    std::string romSHA1() const;
    bool isTestGame() const;
    // From now on in this process the game `romSHA1` is the region's cartridge, for a test build that plays
    // a test cartridge as a region's game. The app never calls it.
    static void standIn(ServiceGameRegion region, std::string romSHA1);

    static const std::vector<ServiceGameRegion>& allCases();
    static const std::vector<ServiceGameRegion>& standard();
    static const std::vector<ServiceGameRegion>& replacements();
    static const std::vector<ServiceGameRegion>& visible(bool testGames);
    static const std::vector<ServiceGameRegion>& boards(bool testGames, bool launched);
    static const std::vector<ServiceGameRegion>& creatable(bool testGames, bool launched);

    static constexpr std::string_view replacementCatalogHeader = "X-Quor-Regions";
    static constexpr std::string_view replacementCatalog = "replacement-v1";
    // The derived games of the three hack regions: the SHA-1 of each image, its region's title and the
    // game's name.
    static constexpr std::string_view radicalRedSHA1 = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";
    static constexpr std::string_view radicalRedTitle = "Kanto";
    static constexpr std::string_view radicalRedGameTitle = "Radical Red 4.1";
    static constexpr std::string_view reduxSHA1 = "891496dd316484c2bc99d63abe64b35a13ba34ce";
    static constexpr std::string_view reduxTitle = "Johto";
    static constexpr std::string_view reduxGameTitle = "Crystal Advance Redux";
    static constexpr std::string_view inclementEmeraldSHA1 = "207ed266cf2ebd209da0c0076eeda9c828d880f1";
    static constexpr std::string_view inclementEmeraldTitle = "Hoenn";
    static constexpr std::string_view inclementEmeraldGameTitle = "Inclement Emerald";
    static constexpr std::string_view inclementEmeraldPokedexScope = "national_898";

    bool operator==(const ServiceGameRegion&) const = default;
    auto operator<=>(const ServiceGameRegion&) const = default;

private:
    Case value_;
};

// JSON form: the wire value as one string; any other string fails the decoding.
void to_json(nlohmann::json& json, const ServiceGameRegion& region);

namespace wirejson {
ServiceGameRegion asRegion(const Json& value, std::string_view key);
} // namespace wirejson

} // namespace prylservices
