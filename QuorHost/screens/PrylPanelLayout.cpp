#include "QuorHost/screens/PrylPanelLayout.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorhost {

namespace {

struct Metrics {
    double titleBar;
    double verticalMargin;
    double inset;
    double widthReduction;
};

constexpr Metrics compactMetrics { 28, 16, 10, 16 };
constexpr Metrics regularMetrics { 44, 40, 20, 32 };

double windowWidth(double width, const Metrics& metrics)
{
    return std::min(PrylPanelLayout::maximumWindowWidth, std::max(width - metrics.widthReduction, 0.0));
}

} // namespace

double PrylPanelLayout::infoWidth(double width, bool compact)
{
    const Metrics& metrics = compact ? compactMetrics : regularMetrics;
    const double content = std::max(windowWidth(width, metrics) - 2 * metrics.inset, 0.0);
    return std::max(content - 24, 1.0);
}

PrylPanelLayout PrylPanelLayout::make(const Input& input)
{
    const bool compact = input.compactActions || input.pinnedRows > 0;
    const Metrics& metrics = compact ? compactMetrics : regularMetrics;
    PrylPanelLayout layout;
    layout.titleBarHeight = metrics.titleBar;
    layout.inset = metrics.inset;
    layout.pixelUnit = metrics.inset / 5;

    const double window = windowWidth(input.width, metrics);
    layout.contentWidth = std::max(window - 2 * metrics.inset, 0.0);
    std::vector<double> infoHeights;
    for (const double fitted : input.fittedInfoHeights)
        infoHeights.push_back(std::max(std::ceil(fitted) + 12, 30.0));
    const double infoTotal = std::accumulate(infoHeights.begin(), infoHeights.end(), 0.0);
    const double pinnedHeight = input.pinnedRows == 0 ? 0 : (input.pinnedRows / 2 + 1) * rowUnit;
    const double inside = input.height - metrics.verticalMargin - 2 * metrics.inset;
    layout.pinnedInContent = pinnedHeight > 0 && inside - pinnedHeight < metrics.titleBar + infoTotal;
    const double footerHeight = layout.pinnedInContent ? 0 : pinnedHeight;
    const double available = std::max(inside - metrics.titleBar - infoTotal - footerHeight, 0.0);
    const int fitting = std::max(static_cast<int>(available / rowUnit), 1);

    int columns = 1;
    if (input.compactActions && input.listRows > 0) {
        const int most = std::max(static_cast<int>(layout.contentWidth / rowUnit), 1);
        columns = std::clamp((input.listRows + fitting - 1) / fitting, 1, most);
    }
    layout.columns = columns;
    const int lines = (input.listRows + columns - 1) / columns;
    layout.rowHeight = input.compactActions
        ? std::clamp(std::floor(available / std::max(lines, 1)), rowUnit, regularRowHeight)
        : regularRowHeight;
    layout.contentHeight = layout.rowHeight * lines + metrics.titleBar + infoTotal
        + (layout.pinnedInContent ? pinnedHeight : 0);
    const double windowHeight = std::min(std::max(input.height - metrics.verticalMargin, 0.0),
        footerHeight + layout.contentHeight + 2 * metrics.inset);
    layout.window = QRectF(std::round((input.width - window) / 2),
        std::round((input.height - windowHeight) / 2), window, windowHeight);

    const double insetX = std::min(metrics.inset, window / 2);
    const double insetY = std::min(metrics.inset, windowHeight / 2);
    const QRectF inner(insetX, insetY, window - 2 * insetX, windowHeight - 2 * insetY);
    const double footerPart = std::min(footerHeight, inner.height());
    layout.scroll = QRectF(inner.x(), inner.y(), inner.width(), std::max(inner.height() - footerPart, 0.0));
    layout.footer = QRectF(inner.x(), inner.bottom() - footerPart, inner.width(), footerPart);

    double y = metrics.titleBar;
    for (const double height : infoHeights) {
        layout.info.emplace_back(12, y, std::max(layout.contentWidth - 24, 0.0), height);
        y += height;
    }
    const double rowWidth = layout.contentWidth / columns;
    for (int row = 0; row < input.listRows; ++row)
        layout.listRows.emplace_back(
            (row % columns) * rowWidth, y + (row / columns) * layout.rowHeight, rowWidth, layout.rowHeight);
    const double pinnedTop = layout.pinnedInContent ? y + lines * layout.rowHeight : 0;
    for (int row = 0; row < input.pinnedRows; ++row) {
        if (row == 0)
            layout.pinnedRows.emplace_back(0, pinnedTop, layout.contentWidth, rowUnit);
        else
            layout.pinnedRows.emplace_back(((row - 1) % 2) * layout.contentWidth / 2,
                pinnedTop + ((row - 1) / 2 + 1) * rowUnit, layout.contentWidth / 2, rowUnit);
    }
    return layout;
}

} // namespace quorhost
