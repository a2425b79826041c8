#pragma once

#include "PrylServices/ServiceGameRegion.hpp"

#include <string>
#include <utility>

namespace quorhost::testing {

// While it lives, the cartridge `romSHA1` is `region`'s game: a test cartridge stands in for the region's
// commercial one wherever the app or the service fake names the region's cartridge.
class RegionStandIn {
public:
    RegionStandIn(prylservices::ServiceGameRegion region, std::string romSHA1)
        : m_region(region)
        , m_original(region.romSHA1())
    {
        prylservices::ServiceGameRegion::standIn(m_region, std::move(romSHA1));
    }
    ~RegionStandIn() { prylservices::ServiceGameRegion::standIn(m_region, m_original); }
    RegionStandIn(const RegionStandIn&) = delete;
    RegionStandIn& operator=(const RegionStandIn&) = delete;

private:
    prylservices::ServiceGameRegion m_region;
    std::string m_original;
};

} // namespace quorhost::testing
