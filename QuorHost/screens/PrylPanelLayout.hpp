#pragma once

#include <QRectF>

#include <vector>

namespace quorhost {

// Where the parts of the in-game window go in a panel of a given size: the window, its title bar, the
// information lines, the scrolling list of rows and the footer of pinned rows. All sizes in points.
struct PrylPanelLayout {
    struct Input {
        double width = 0;
        double height = 0;
        bool compactActions = false;
        int listRows = 0;
        int pinnedRows = 0;
        // The height each information line needs at `infoWidth()`, and in the tight form's font at
        // `tightInfoWidth()`.
        std::vector<double> fittedInfoHeights;
        std::vector<double> tightInfoHeights = {};
    };

    static constexpr double rowUnit = 44;
    static constexpr double tightRowUnit = 26;
    static constexpr double regularRowHeight = 64;
    static constexpr double maximumWindowWidth = 420;

    double titleBarHeight = 0;
    double inset = 0;
    // The size of one step of the drawn border.
    double pixelUnit = 0;
    int columns = 1;
    double rowHeight = 0;
    // The window inside the panel; the other rectangles inside the window, the list's inside the
    // scrolling content.
    QRectF window;
    QRectF scroll;
    QRectF footer;
    double contentWidth = 0;
    double contentHeight = 0;
    // In a panel too short for its footer beside the title and the information lines, the window takes the
    // tight form: thinner margins, lower pinned rows and smaller type, so that what the rows answer shows
    // with them; information lines that still do not fit scroll above the footer.
    bool tight = false;
    std::vector<QRectF> info;
    std::vector<QRectF> listRows;
    // In the footer.
    std::vector<QRectF> pinnedRows;

    static PrylPanelLayout make(const Input& input);
    // The width information lines are fitted to, in a panel of `width`.
    static double infoWidth(double width, bool compact);
    static double tightInfoWidth(double width);
};

} // namespace quorhost
