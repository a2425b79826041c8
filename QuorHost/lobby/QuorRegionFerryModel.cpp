#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

namespace quorhost {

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

void QuorRegionFerryModel::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

} // namespace quorhost
