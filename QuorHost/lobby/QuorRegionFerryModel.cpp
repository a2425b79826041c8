#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

namespace quorhost {

std::vector<prylservices::ferry::RegionFerryDestination> QuorRegionFerryReview::shownDestinations() const
{
    std::vector<prylservices::ferry::RegionFerryDestination> picked;
    for (const auto& offered : quote.destinations)
        if (offered.region == destination)
            picked.push_back(offered);
    return picked.empty() ? quote.destinations : picked;
}

QuorRegionFerryModel::QuorRegionFerryModel(QObject* parent)
    : QObject(parent)
{
}

QuorRegionFerryModel& QuorRegionFerryModel::shared()
{
    static QuorRegionFerryModel model;
    return model;
}

QString QuorRegionFerryModel::title(const QString& wire)
{
    const auto region = prylservices::ServiceGameRegion::fromRawValue(wire.toStdString());
    return region ? QString::fromStdString(region->title()) : wire;
}

void QuorRegionFerryModel::setPhase(std::optional<Phase> phase)
{
    m_phase = std::move(phase);
    emit phaseChanged();
}

} // namespace quorhost
