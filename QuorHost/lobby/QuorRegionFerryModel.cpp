/*
 * Holds the ferry's phase and turns it into plain values that QML can bind to. setPhase is the one
 * writer of m_phase; step, text and review read the variant anew on each call, and phaseChanged
 * tells their bindings to do so.
 */
#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include "QuorHost/lobby/RegionFerryReviewScreen.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

namespace quorhost {

// Names are compared exactly. With destinations a and b, picking b gives b alone, while picking c
// gives both.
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
    // Stored before the signal, so that bindings woken by it read the new phase.
    m_phase = std::move(phase);
    emit phaseChanged();
}

QString QuorRegionFerryModel::step() const
{
    if (!m_phase)
        return {};
    return std::visit(
        [](const auto& shown) -> QString {
            using Shown = std::decay_t<decltype(shown)>;
            // The last branch takes whatever is left, so a further alternative of Phase would also
            // be reported as "review".
            if constexpr (std::is_same_v<Shown, Progress>)
                return "progress";
            else if constexpr (std::is_same_v<Shown, Notice>)
                return "notice";
            else
                return "review";
        },
        *m_phase);
}

QString QuorRegionFerryModel::text() const
{
    // The phase is tested first because an empty optional must not be dereferenced.
    if (const auto* progress = m_phase ? std::get_if<Progress>(&*m_phase) : nullptr)
        return QString::fromStdString(progress->text);
    if (const auto* notice = m_phase ? std::get_if<Notice>(&*m_phase) : nullptr)
        return QString::fromStdString(notice->text);
    return {};
}

QVariantMap QuorRegionFerryModel::review() const
{
    const auto* shown = m_phase ? std::get_if<QuorRegionFerryReview>(&*m_phase) : nullptr;
    return shown ? regionFerryReviewScreen(*shown) : QVariantMap {};
}

} // namespace quorhost
