#pragma once

#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace prylregionalpolicy {

// The Liquid Crystal geography of a regional manifest: the character's standing as champion of the Johto
// game and of the Kanto game (FireRed, reached by the ferry), which opens Mt. Silver, and the service's
// receipt of the Kanto save that backs the Kanto title.
class RegionalGeography {
public:
    static constexpr std::string_view policy = "lc-cross-region-mt-silver-v1";
    static constexpr std::string_view johtoROM = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
    static constexpr std::string_view kantoROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

    // Reads the "geography" member of a manifest's top-level object for the save it was asked for. Throws
    // RegionalManifestError::scopeChanged for a Kanto receipt of another account, character or cartridge,
    // invalidManifest for any other fault.
    static RegionalGeography decode(const nlohmann::json& manifest, const RegionalSaveBinding& save);

    bool johtoChampion() const { return m_johtoChampion; }
    bool kantoChampion() const { return m_kantoChampion; }
    // Both champion titles held.
    bool allowMtSilver() const { return m_johtoChampion && m_kantoChampion; }
    // Absent only while the Kanto title is not held.
    const std::optional<RegionalSaveBinding>& kantoReceipt() const { return m_kantoReceipt; }
    bool operator==(const RegionalGeography&) const = default;

private:
    RegionalGeography(bool johtoChampion, bool kantoChampion, std::optional<RegionalSaveBinding> kantoReceipt)
        : m_johtoChampion(johtoChampion)
        , m_kantoChampion(kantoChampion)
        , m_kantoReceipt(std::move(kantoReceipt))
    {
    }

    bool m_johtoChampion;
    bool m_kantoChampion;
    std::optional<RegionalSaveBinding> m_kantoReceipt;
};

} // namespace prylregionalpolicy
