#pragma once

#include "QuorHost/lobby/QuorRegionFerryModel.hpp"

#include <QVariantMap>

namespace quorhost {

// The region ferry's review screen as the view places it: the current port's rows, one section per shown
// destination with its party, bag, money and PC lines and whether it can be boarded, and the stay button.
// Every text is built here, so the view only lays them out.
QVariantMap regionFerryReviewScreen(const QuorRegionFerryReview& review);

} // namespace quorhost
