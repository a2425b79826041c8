#pragma once

#include "QuorHost/screens/PrylPanelLayout.hpp"

#include <QFont>
#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace quorhost {

// One row of an in-game menu; `id` is what choosing it answers.
struct PrylTouchOption {
    QString id;
    QString title;
    bool enabled = true;
    std::optional<QString> detail;
    // Disabled only while the menu's model works: the keys' cursor may rest on it, so a row the player chose
    // keeps the cursor while a background poll runs, and A there chooses it once the model is done.
    bool waiting = false;

    bool operator==(const PrylTouchOption&) const = default;
    // From a QML map of "id", "title", "enabled" (true when absent), "detail" (absent or empty: none) and
    // "waiting" (false when absent).
    static PrylTouchOption fromVariant(const QVariant& value);
};

// The in-game window panel behind every menu over the running game: keeps the last configuration to decide
// what a new one rebuilds, lays the window out, and follows presses of the mouse and the handheld's keys
// (keyboard map and gamepads) on its rows. It knows only option ids. Main thread only.
class PrylPanelView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY configured)
    Q_PROPERTY(QStringList info READ info NOTIFY configured)
    // Maps of "id", "title", "enabled", "detail", "pinned", "x", "y", "width" and "height"; pinned rows are
    // placed in the footer, the others in the scrolling content.
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY rowsChanged)
    // Changes only when rows are added or removed, so the items drawing them outlive relayouts.
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)
    // The index of the row drawn highlighted, or -1.
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY highlightChanged)
    Q_PROPERTY(QVariantList infoRects READ infoRects NOTIFY laidOut)
    Q_PROPERTY(QRectF window READ window NOTIFY laidOut)
    Q_PROPERTY(QRectF scroll READ scroll NOTIFY laidOut)
    Q_PROPERTY(QRectF footer READ footer NOTIFY laidOut)
    Q_PROPERTY(double titleBarHeight READ titleBarHeight NOTIFY laidOut)
    // What stays above the scrolling rows: the title bar, and the information lines when they are fixed.
    Q_PROPERTY(double headHeight READ headHeight NOTIFY laidOut)
    Q_PROPERTY(bool infoFixed READ infoFixed NOTIFY laidOut)
    Q_PROPERTY(double pixelUnit READ pixelUnit NOTIFY laidOut)
    Q_PROPERTY(double contentWidth READ contentWidth NOTIFY laidOut)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY laidOut)
    // The tight form's smaller rows: where a row's title begins and the room at its right.
    Q_PROPERTY(bool tight READ tight NOTIFY laidOut)
    Q_PROPERTY(double labelLeft READ labelLeft NOTIFY laidOut)
    Q_PROPERTY(double labelRight READ labelRight NOTIFY laidOut)
    // Fonts of the title, the information lines and the rows, smaller in the tight form.
    Q_PROPERTY(QFont titleFont READ shownTitleFont NOTIFY laidOut)
    Q_PROPERTY(QFont infoFont READ shownInfoFont NOTIFY laidOut)
    Q_PROPERTY(QFont rowFont READ shownRowFont NOTIFY laidOut)
    // The smallest size a title shrinks to, in pixels: the tight form's type, below which it would not read.
    Q_PROPERTY(int smallestPixels READ smallestTextPixels CONSTANT)
    // The height of one information line in the font shown.
    Q_PROPERTY(double infoLineHeight READ infoLineHeight NOTIFY laidOut)
    // Increases each time new content starts the list at the top.
    Q_PROPERTY(int contentGeneration READ contentGeneration NOTIFY contentReset)

public:
    static constexpr int titlePixels = 17;
    static constexpr int rowPixels = 22;
    static constexpr int tightTitlePixels = 12;
    static constexpr int tightRowPixels = 15;
    static constexpr int smallestPixels = tightTitlePixels;

    explicit PrylPanelView(QObject* parent = nullptr);

    // Applies a new panel model; cheap when nothing changed. An empty `contentID` is none.
    Q_INVOKABLE void configure(const QString& title, const QStringList& info, const QVariantList& options,
        bool compactActions, const QString& contentID, const QStringList& pinnedActionIDs);
    void configure(const QString& title, const QStringList& info, const std::vector<PrylTouchOption>& options,
        bool compactActions, const std::optional<QString>& contentID,
        const std::set<QString>& pinnedActionIDs);
    Q_INVOKABLE void setSize(double width, double height);

    // A row (by its index in option order) followed from a press of the pointer.
    Q_INVOKABLE void beginPress(int row);
    Q_INVOKABLE void movePress(int row, bool inside);
    Q_INVOKABLE void endPress(int row, bool inside);
    // Ends the pointer's press without a choice; the keys' cursor stays.
    Q_INVOKABLE void cancelTouches();
    // Activation by assistive technologies: selects an enabled row; answers whether it acted.
    Q_INVOKABLE bool activate(int row);
    // Newly pressed handheld keys (GBAKeys bits): the arrows move the cursor over the enabled rows, A chooses
    // the row under it, B the menu's BACK row, or else the row that leaves it (id "exit", in any case), once
    // enabled. Answers whether the panel used them.
    Q_INVOKABLE bool pressHandheldKeys(int keys);
    // A keyboard key (a Qt::Key value) through the keyboard map.
    Q_INVOKABLE bool pressKeyboardKey(int qtKey);
    // The handheld keys (GBAKeys bits) the keyboard map gives a Qt::Key value; 0 for none.
    Q_INVOKABLE static int handheldKeyFor(int qtKey);
    // Down among `keys` (GBAKeys bits): 1; Up: −1; neither: 0.
    Q_INVOKABLE static int verticalStep(int keys);

    // The window's bold condensed system font: at the title's size for the title and the info lines, at the
    // row's size for row titles; smaller in the tight form.
    static QFont titleFont(bool tight);
    static QFont infoFont(bool tight);
    static QFont rowFont(bool tight);
    QFont shownTitleFont() const { return titleFont(m_layout.tight); }
    QFont shownInfoFont() const { return infoFont(m_layout.tight); }
    QFont shownRowFont() const { return rowFont(m_layout.tight); }
    static int smallestTextPixels() { return smallestPixels; }
    double infoLineHeight() const;
    QString title() const { return m_title; }
    QStringList info() const { return m_info; }
    QVariantList rowList() const;
    QVariantList infoRects() const;
    QRectF window() const { return m_layout.window; }
    QRectF scroll() const { return m_layout.scroll; }
    QRectF footer() const { return m_layout.footer; }
    double titleBarHeight() const { return m_layout.titleBarHeight; }
    double headHeight() const { return m_layout.headHeight; }
    bool infoFixed() const { return m_layout.infoFixed; }
    bool tight() const { return m_layout.tight; }
    double labelLeft() const { return m_layout.labelLeft; }
    double labelRight() const { return m_layout.labelRight; }
    double pixelUnit() const { return m_layout.pixelUnit; }
    double contentWidth() const { return m_layout.contentWidth; }
    double contentHeight() const { return m_layout.contentHeight; }
    int contentGeneration() const { return m_contentGeneration; }
    const PrylPanelLayout& layout() const { return m_layout; }
    const std::vector<PrylTouchOption>& options() const { return m_options; }
    // The row shown highlighted: pressed, or under the keys' cursor.
    std::optional<int> highlightedRow() const;
    int highlightedIndex() const { return highlightedRow().value_or(-1); }
    int rowCount() const { return static_cast<int>(m_options.size()); }
    // How many times the rows were built anew.
    int rowBuilds() const { return m_rowBuilds; }

signals:
    void configured();
    // New content: the list starts at the top.
    void contentReset();
    void rowsChanged();
    void laidOut();
    void highlightChanged();
    void rowCountChanged();
    // The text to announce for a pressed row.
    void highlight(const QString& text);
    void select(const QString& id);

private:
    struct Press {
        int row = 0;
        bool inside = true;
    };

    bool isPinned(int row) const { return m_pinned.contains(m_options[static_cast<std::size_t>(row)].id); }
    bool validRow(int row) const { return row >= 0 && row < static_cast<int>(m_options.size()); }
    void relayout();
    // Ends the press and takes the keys' cursor away, for new rows.
    void forgetTouches();
    void announce(int row);
    bool walkable(int row) const
    {
        const auto& option = m_options[static_cast<std::size_t>(row)];
        return option.enabled || option.waiting;
    }
    // The rows the keys walk, in order: the list, then the footer; disabled rows are passed, waiting ones
    // not.
    std::vector<int> visitOrder() const;
    // Up (`step` −1) or Down (1) from the grid row `from` of a compact menu in columns: the row drawn above
    // or below it, in `order`; none outside such a grid of more than one line, where the keys walk the order.
    std::optional<int> gridStep(const std::vector<int>& order, int from, int step) const;
    // Keeps the keys' cursor on a row it may rest on: new content, or a row under it that became disabled,
    // puts it on the first such row, so that a menu opens with a row to choose under the cursor.
    void placeCursor();
    // Chooses the row A was pressed on while it waited, once it is enabled again under the cursor in the
    // same content; forgets it when the content changes, or the row goes, is disabled or loses the cursor.
    void followWaitingChoice(bool sameContent);
    // Emits `select`, counting the choices made.
    void choose(const QString& id);
    // The row B chooses, as the game's own menus go back: the BACK row, else the leaving row.
    std::vector<PrylTouchOption>::const_iterator backRow() const;

    QString m_title;
    QStringList m_info;
    std::vector<PrylTouchOption> m_options;
    bool m_compactActions = false;
    std::optional<QString> m_contentKey;
    std::set<QString> m_pinned;
    double m_width = 0;
    double m_height = 0;
    PrylPanelLayout m_layout;
    std::optional<Press> m_press;
    std::optional<int> m_cursor;
    // The id of the waiting row A was pressed on.
    std::optional<QString> m_waitingChoice;
    std::uint64_t m_choices = 0;
    int m_contentGeneration = 0;
    int m_rowBuilds = 0;
};

} // namespace quorhost
