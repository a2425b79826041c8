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
    // Room beside an information line's text, above and below it and at either side.
    double infoPadding;
    double infoSide;
    double smallestInfo;
};

constexpr Metrics compactMetrics { 28, 16, 10, 16, 12, 12, 30 };
constexpr Metrics regularMetrics { 44, 40, 20, 32, 12, 12, 30 };
constexpr Metrics tightMetrics { 20, 2, 5, 4, 2, 6, 0 };
constexpr Metrics smallTypeMetrics { 16, 2, 5, 4, 1, 6, 0 };

double windowWidth(double width, const Metrics& metrics)
{
    return std::min(PrylPanelLayout::maximumWindowWidth, std::max(width - metrics.widthReduction, 0.0));
}

double fittedWidth(double width, const Metrics& metrics)
{
    const double content = std::max(windowWidth(width, metrics) - 2 * metrics.inset, 0.0);
    return std::max(content - 2 * metrics.infoSide, 1.0);
}

std::vector<double> infoHeightsOf(const std::vector<double>& fitted, const Metrics& metrics)
{
    std::vector<double> heights;
    for (const double height : fitted)
        heights.push_back(std::max(std::ceil(height) + metrics.infoPadding, metrics.smallestInfo));
    return heights;
}

double sum(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// The most columns, up to `most`, of a grid `width` wide whose cells fit every title whole beside
// `labelRoom`; at least one. A title shrunk to fit a cell would run into the border: the grid takes fewer
// columns instead, and one column walks its answers with Down in the same order as in every larger window.
int fittingColumns(const std::vector<double>& titles, double width, double labelRoom, int most)
{
    const double widest = titles.empty() ? 0 : *std::ranges::max_element(titles);
    int columns = most;
    while (columns > 1 && width / columns - labelRoom < widest)
        --columns;
    return columns;
}

} // namespace

double PrylPanelLayout::infoWidth(double width, bool compact)
{
    return fittedWidth(width, compact ? compactMetrics : regularMetrics);
}

double PrylPanelLayout::tightInfoWidth(double width)
{
    return fittedWidth(width, tightMetrics);
}

PrylPanelLayout PrylPanelLayout::make(const Input& input)
{
    // A footer's answers, a compact grid's and a plain list's first rows show beside the title and the
    // lines, in the tight form, then in its small type, when nothing else leaves them room.
    auto layout = arrange(input, Form::regular);
    if (input.pinnedRows + input.listRows == 0)
        return layout;
    for (const Form form : { Form::tight, Form::smallType })
        if (layout.overflows)
            layout = arrange(input, form);
    return layout;
}

PrylPanelLayout PrylPanelLayout::arrange(const Input& input, Form form)
{
    const bool compact = input.compactActions || input.pinnedRows > 0;
    const bool tight = form != Form::regular;
    const bool smallType = form == Form::smallType;
    const Metrics& metrics = smallType ? smallTypeMetrics
        : tight                        ? tightMetrics
        : compact                      ? compactMetrics
                                       : regularMetrics;
    // The small type sets the lines closer together, in the tight form's type: smaller would not read.
    const std::vector<double> infoHeights
        = infoHeightsOf(tight ? input.tightInfoHeights : input.fittedInfoHeights, metrics);
    const double unit = smallType ? smallRowUnit : tight ? tightRowUnit : rowUnit;
    PrylPanelLayout layout;
    layout.tight = tight;
    layout.smallType = smallType;
    layout.titleBarHeight = metrics.titleBar;
    layout.inset = metrics.inset;
    layout.pixelUnit = metrics.inset / 5;
    layout.labelLeft = tight ? 18 : 32;
    layout.labelRight = tight ? 4 : 10;

    const double window = windowWidth(input.width, metrics);
    layout.contentWidth = std::max(window - 2 * metrics.inset, 0.0);
    const double infoTotal = sum(infoHeights);
    // The footer's answers go in two columns: the first on a line of its own, then two to a line; in the
    // tight form down the left column, then the right, so that Down walks them in order, or one to a line
    // where a title would not read in half the width.
    const double widestPinned = input.smallestPinnedTitleWidths.empty()
        ? 0
        : *std::ranges::max_element(input.smallestPinnedTitleWidths);
    const bool stacked
        = tight && widestPinned > layout.contentWidth / 2 - layout.labelLeft - layout.labelRight;
    const int footerLines = input.pinnedRows == 0 ? 0
        : stacked                                 ? input.pinnedRows
        : tight                                   ? (input.pinnedRows + 1) / 2
                                                  : input.pinnedRows / 2 + 1;
    const double footerHeight = footerLines * unit;
    const double inside = input.height - metrics.verticalMargin - 2 * metrics.inset;
    const double available = std::max(inside - metrics.titleBar - infoTotal - footerHeight, 0.0);
    const int fitting = std::max(static_cast<int>(available / unit), 1);

    int columns = 1;
    if (input.compactActions && input.listRows > 0) {
        const int most = fittingColumns(tight ? input.tightListTitleWidths : input.listTitleWidths,
            layout.contentWidth, layout.labelLeft + layout.labelRight,
            std::max(static_cast<int>(layout.contentWidth / rowUnit), 1));
        columns = std::clamp((input.listRows + fitting - 1) / fitting, 1, most);
    }
    layout.columns = columns;
    const int lines = (input.listRows + columns - 1) / columns;
    layout.rowHeight = input.compactActions
        ? std::clamp(std::floor(available / std::max(lines, 1)), unit, regularRowHeight)
        : tight ? unit
                : regularRowHeight;
    const double shownRows = input.compactActions ? lines : std::min(lines, fewestShownRows);
    layout.overflows = inside - footerHeight < metrics.titleBar + infoTotal + layout.rowHeight * shownRows;
    layout.contentHeight = layout.rowHeight * lines + metrics.titleBar + infoTotal;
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
    const double rowsHeight = layout.rowHeight * lines;
    const double beside = layout.scroll.height() - metrics.titleBar - infoTotal;
    layout.infoFixed = lines > 0 && rowsHeight > beside && beside >= layout.rowHeight;
    layout.headHeight = metrics.titleBar + (layout.infoFixed ? infoTotal : 0);

    double y = metrics.titleBar;
    for (const double height : infoHeights) {
        layout.info.emplace_back(
            metrics.infoSide, y, std::max(layout.contentWidth - 2 * metrics.infoSide, 0.0), height);
        y += height;
    }
    const double rowWidth = layout.contentWidth / columns;
    for (int row = 0; row < input.listRows; ++row)
        layout.listRows.emplace_back(
            (row % columns) * rowWidth, y + (row / columns) * layout.rowHeight, rowWidth, layout.rowHeight);
    const double half = layout.contentWidth / 2;
    for (int row = 0; row < input.pinnedRows; ++row) {
        if (stacked)
            layout.pinnedRows.emplace_back(0, row * unit, layout.contentWidth, unit);
        else if (tight)
            layout.pinnedRows.emplace_back(
                (row / footerLines) * half, (row % footerLines) * unit, half, unit);
        else if (row == 0)
            layout.pinnedRows.emplace_back(0, 0, layout.contentWidth, unit);
        else
            layout.pinnedRows.emplace_back(((row - 1) % 2) * half, ((row - 1) / 2 + 1) * unit, half, unit);
    }
    return layout;
}

} // namespace quorhost
