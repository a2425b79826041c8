#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

namespace quorhost {

QuorRegionFerryModel& QuorRegionFerryModel::shared()
{
    static QuorRegionFerryModel model;
    return model;
}

void QuorRegionFerryModel::setPresented(bool presented)
{
    if (m_presented == presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

} // namespace quorhost
