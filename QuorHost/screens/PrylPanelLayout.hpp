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
        // The natural width of each list row's title in the row font, and in the tight form's; a compact
        // grid takes no more columns than lets every title fit its cell whole.
        std::vector<double> listTitleWidths = {};
        std::vector<double> tightListTitleWidths = {};
        // The width of each pinned row's title at the smallest size a title shrinks to: in the tight form a
        // footer whose titles do not all fit half its width so gives each answer a line of its own.
        std::vector<double> smallestPinnedTitleWidths = {};
    };

    static constexpr double rowUnit = 44;
    static constexpr double tightRowUnit = 26;
    static constexpr double smallRowUnit = 20;
    static constexpr double regularRowHeight = 64;
    static constexpr double maximumWindowWidth = 420;
    // A plain list shows this many of its rows (or all, when fewer) beside its title and lines, in the tight
    // form when the regular one leaves no room for them.
    static constexpr int fewestShownRows = 3;

    double titleBarHeight = 0;
    // The part of the scrolling area that stays while the list scrolls: the title bar, and the information
    // lines too when the rows scroll and there is room beside them for a row, so that a long list keeps
    // saying what its choice does.
    double headHeight = 0;
    bool infoFixed = false;
    double inset = 0;
    // The size of one step of the drawn border.
    double pixelUnit = 0;
    int columns = 1;
    double rowHeight = 0;
    // Where a row's title begins and the room it leaves at its right; the cursor arrow sits before it.
    double labelLeft = 32;
    double labelRight = 10;
    // The window inside the panel; the other rectangles inside the window, the list's inside the
    // scrolling content.
    QRectF window;
    QRectF scroll;
    QRectF footer;
    double contentWidth = 0;
    double contentHeight = 0;
    // In a panel too short for its footer (or a compact grid, or the first rows of a plain list) beside the
    // title and the information lines, the window takes the tight form: thinner margins, lower rows and
    // smaller type, so that the answers show with what they answer.
    bool tight = false;
    // Where even the tight form leaves the answers no room beside the title and the lines, it takes its
    // small type: a lower title bar, lower rows, and the lines closer together in the tight form's type;
    // lines that still do not fit scroll below the title.
    bool smallType = false;
    // The answers do not all fit beside the title and the lines in this form.
    bool overflows = false;
    std::vector<QRectF> info;
    std::vector<QRectF> listRows;
    // In the footer.
    std::vector<QRectF> pinnedRows;

    static PrylPanelLayout make(const Input& input);
    // The width information lines are fitted to, in a panel of `width`.
    static double infoWidth(double width, bool compact);
    static double tightInfoWidth(double width);

private:
    enum class Form { regular, tight, smallType };
    static PrylPanelLayout arrange(const Input& input, Form form);
};

} // namespace quorhost
