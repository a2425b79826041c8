/*
 * Turns a menu model into window geometry and follows pointer presses and handheld keys on its
 * rows until an option id goes out through `select`. Each configuration is compared with the last
 * one: a press or cursor that no longer fits is dropped, the cursor is placed again, and only a
 * real change is measured, laid out and signalled. The pointer's press and the keys' cursor are
 * separate states, and while a press lasts it owns the highlight and the handheld keys are
 * refused. Both hold indices into the option list, so they must be cleared or found again by id
 * whenever the rows change.
 */
#include "QuorHost/screens/PrylPanelView.hpp"

#include "Platform/KeyboardMap.hpp"
#include "PrylCore/GBAKeys.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QVariantMap>

#include <algorithm>

namespace quorhost {

namespace {

using prylcore::GBAKeys;

// Identifies the content when the caller gives no id: title "PAUSE" with ids "save" and "load"
// gives "PAUSE/save/load". Details and flags are left out, so changing them does not count as new
// content.
QString contentKey(const QString& title, const std::vector<PrylTouchOption>& options)
{
    QStringList parts { title };
    for (const auto& option : options)
        parts.append(option.id);
    return parts.join(QLatin1Char('/'));
}

// Equal ids, titles and details in the same order; the enabled flags may differ.
bool sameOptions(const std::vector<PrylTouchOption>& lhs, const std::vector<PrylTouchOption>& rhs)
{
    // The form with both end iterators answers false for lists of different length, which
    // `configure` relies on when it reuses a row index in the new list.
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), [](const auto& a, const auto& b) {
        return a.id == b.id && a.title == b.title && a.detail == b.detail;
    });
}

QFont windowFont(int pixels)
{
    QFont font;
    font.setBold(true);
    font.setStretch(QFont::Condensed);
    font.setPixelSize(pixels);
    return font;
}

QVariantMap rect(const QRectF& area)
{
    return { { QStringLiteral("x"), area.x() }, { QStringLiteral("y"), area.y() },
        { QStringLiteral("width"), area.width() }, { QStringLiteral("height"), area.height() } };
}

} // namespace

QFont PrylPanelView::titleFont(bool tight)
{
    return windowFont(tight ? tightTitlePixels : titlePixels);
}

QFont PrylPanelView::infoFont(bool tight)
{
    return titleFont(tight);
}

QFont PrylPanelView::rowFont(bool tight)
{
    return windowFont(tight ? tightRowPixels : rowPixels);
}

PrylTouchOption PrylTouchOption::fromVariant(const QVariant& value)
{
    // A value that is not a map yields an empty one, and so an enabled row with empty id and
    // title.
    const QVariantMap map = value.toMap();
    PrylTouchOption option { map.value(QStringLiteral("id")).toString(),
        map.value(QStringLiteral("title")).toString(), map.value(QStringLiteral("enabled"), true).toBool(),
        std::nullopt };
    // An empty detail is stored as none, so `announce` adds no separator for it.
    const QString detail = map.value(QStringLiteral("detail")).toString();
    if (!detail.isEmpty())
        option.detail = detail;
    option.waiting = map.value(QStringLiteral("waiting"), false).toBool();
    return option;
}

PrylPanelView::PrylPanelView(QObject* parent)
    : QObject(parent)
{
}

void PrylPanelView::configure(const QString& title, const QStringList& info, const QVariantList& options,
    bool compactActions, const QString& contentID, const QStringList& pinnedActionIDs)
{
    std::vector<PrylTouchOption> rows;
    for (const QVariant& option : options)
        rows.push_back(PrylTouchOption::fromVariant(option));
    configure(title, info, rows, compactActions,
        contentID.isEmpty() ? std::nullopt : std::optional(contentID),
        std::set<QString>(pinnedActionIDs.begin(), pinnedActionIDs.end()));
}

void PrylPanelView::configure(const QString& title, const QStringList& info,
    const std::vector<PrylTouchOption>& options, bool compactActions, const std::optional<QString>& contentID,
    const std::set<QString>& pinnedActionIDs)
{
    const QString key = contentID.value_or(contentKey(title, options));
    // Read before `forgetTouches` clears the cursor and before the options are replaced, because
    // the index only has meaning in the old list.
    const std::optional<QString> cursorID
        = m_cursor ? std::optional(m_options[static_cast<std::size_t>(*m_cursor)].id) : std::nullopt;
    // On the first call no key is stored yet, so the content counts as new and the generation
    // becomes 1.
    const bool sameKey = m_contentKey == key;
    const bool rowsKept = sameOptions(m_options, options) && m_pinned == pinnedActionIDs;
    // Compares whole options, unlike `rowsKept`: a flipped enabled flag makes a new layout without
    // counting as a row build.
    const bool unchanged = sameKey && rowsKept && m_title == title && m_info == info && m_options == options
        && m_compactActions == compactActions;
    if (!sameKey) {
        forgetTouches();
        ++m_contentGeneration;
    }
    // Kept rows have the same length and order, so the pressed row's index also fits the new
    // options in the branch below.
    if (!rowsKept) {
        forgetTouches();
        ++m_rowBuilds;
    } else if (m_press && !options[static_cast<std::size_t>(m_press->row)].enabled) {
        // A row that became disabled ends its press.
        cancelTouches();
    }
    const bool countChanged = options.size() != m_options.size();
    m_contentKey = key;
    m_title = title;
    m_info = info;
    m_options = options;
    m_compactActions = compactActions;
    m_pinned = pinnedActionIDs;
    // The same content rebuilt keeps the cursor on its row.
    if (sameKey && cursorID && !m_press) {
        // Rows may shift under an explicit content id: with the cursor on "load" at index 1, a row
        // inserted above it moves the cursor to 2. If the id is gone or its row cannot hold the
        // cursor, `placeCursor` decides.
        const auto kept = std::ranges::find(m_options, *cursorID, &PrylTouchOption::id);
        const std::optional<int> row = kept == m_options.end()
            ? std::nullopt
            : std::optional(static_cast<int>(kept - m_options.begin()));
        if (row && walkable(*row) && m_cursor != row) {
            m_cursor = row;
            emit highlightChanged();
        }
    }
    // The cursor is settled first because `followWaitingChoice` checks which row it is on. Both
    // run even for an unchanged model.
    placeCursor();
    followWaitingChoice(sameKey);
    if (unchanged)
        return;
    // The layout comes before the signals, since `rowList` reads the row places from it.
    relayout();
    emit configured();
    emit rowsChanged();
    if (countChanged)
        emit rowCountChanged();
    if (!sameKey)
        emit contentReset();
}

void PrylPanelView::setSize(double width, double height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    relayout();
    emit rowsChanged();
}

void PrylPanelView::relayout()
{
    PrylPanelLayout::Input input;
    input.width = m_width;
    input.height = m_height;
    input.compactActions = m_compactActions;
    // Counted before any measuring, because the width for the info lines depends on whether there
    // are pinned rows. A pinned id that matches no option adds nothing.
    for (int row = 0; row < static_cast<int>(m_options.size()); ++row)
        ++(isPinned(row) ? input.pinnedRows : input.listRows);
    // Measured in the fonts the info lines and the rows are drawn with, so that each line is given the height
    // it takes and each title the room; the panel may take the tight form, in its own fonts.
    const auto fitted = [this](const QFont& font, double width) {
        const QFontMetricsF metrics(font);
        std::vector<double> heights;
        for (const QString& line : m_info)
            heights.push_back(
                metrics.boundingRect(QRectF(0, 0, width, 200), Qt::TextWordWrap, line).height());
        return heights;
    };
    input.fittedInfoHeights = fitted(
        infoFont(false), PrylPanelLayout::infoWidth(m_width, m_compactActions || input.pinnedRows > 0));
    // Whether the tight form is used is known only after `make`, so the text is measured for both
    // forms.
    input.tightInfoHeights = fitted(infoFont(true), PrylPanelLayout::tightInfoWidth(m_width));
    const QFontMetricsF rowMetrics(rowFont(false));
    const QFontMetricsF tightRowMetrics(rowFont(true));
    const QFontMetricsF smallestMetrics(windowFont(smallestPixels));
    for (int row = 0; row < static_cast<int>(m_options.size()); ++row) {
        const QString& title = m_options[static_cast<std::size_t>(row)].title;
        if (isPinned(row)) {
            // Widths are appended in option order within each group, the same order in which
            // `rowList` hands out the places.
            input.smallestPinnedTitleWidths.push_back(smallestMetrics.horizontalAdvance(title));
        } else {
            input.listTitleWidths.push_back(rowMetrics.horizontalAdvance(title));
            input.tightListTitleWidths.push_back(tightRowMetrics.horizontalAdvance(title));
        }
    }
    m_layout = PrylPanelLayout::make(input);
    emit laidOut();
}

QVariantList PrylPanelView::rowList() const
{
    QVariantList rows;
    // The layout numbers list and footer rows separately. For options A, B (pinned) and C, A takes
    // list place 0, B footer place 0 and C list place 1.
    std::size_t listed = 0;
    std::size_t pinned = 0;
    for (int row = 0; row < static_cast<int>(m_options.size()); ++row) {
        const auto& option = m_options[static_cast<std::size_t>(row)];
        const bool inFooter = isPinned(row);
        const auto& places = inFooter ? m_layout.pinnedRows : m_layout.listRows;
        auto& index = inFooter ? pinned : listed;
        // A slot on `highlightChanged` can read the rows after the options were replaced but
        // before the new layout. A row without a place then gets a zero rectangle.
        QVariantMap entry = index < places.size() ? rect(places[index]) : rect({});
        ++index;
        entry.insert({ { QStringLiteral("id"), option.id }, { QStringLiteral("title"), option.title },
            { QStringLiteral("enabled"), option.enabled },
            { QStringLiteral("detail"), option.detail.value_or(QString()) },
            { QStringLiteral("pinned"), inFooter } });
        rows.append(entry);
    }
    return rows;
}

QVariantList PrylPanelView::infoRects() const
{
    QVariantList rects;
    for (const auto& area : m_layout.info)
        rects.append(rect(area));
    return rects;
}

std::optional<int> PrylPanelView::highlightedRow() const
{
    // A press dragged off its row highlights nothing, even when the cursor rests somewhere.
    if (m_press)
        return m_press->inside ? std::optional(m_press->row) : std::nullopt;
    return m_cursor;
}

void PrylPanelView::announce(int row)
{
    const auto& option = m_options[static_cast<std::size_t>(row)];
    QString text = option.title;
    // A disabled row also tells its detail: "LOAD" with detail "Empty" is announced as "LOAD.
    // Empty".
    if (!option.enabled && option.detail)
        text += QStringLiteral(". ") + *option.detail;
    emit highlight(text);
}

void PrylPanelView::beginPress(int row)
{
    // The first press holds until it ends; a second one is ignored. Disabled rows are accepted so
    // that they are announced, and `endPress` refuses to choose them.
    if (m_press || !validRow(row))
        return;
    m_press = Press { row, true };
    // The keys go on from the row the pointer took, once the press ends.
    if (walkable(row))
        m_cursor = row;
    // Touching a row replaces a choice still waiting for its row to be enabled.
    m_waitingChoice.reset();
    emit highlightChanged();
    announce(row);
}

void PrylPanelView::movePress(int row, bool inside)
{
    // Events for a row other than the pressed one are ignored, as after a configuration that ended
    // the press.
    if (!m_press || m_press->row != row || m_press->inside == inside)
        return;
    m_press->inside = inside;
    emit highlightChanged();
}

void PrylPanelView::endPress(int row, bool inside)
{
    if (!m_press || m_press->row != row)
        return;
    // Cleared before the choice goes out, so a slot on `select` finds no press in progress.
    m_press.reset();
    emit highlightChanged();
    const auto& option = m_options[static_cast<std::size_t>(row)];
    if (inside && option.enabled)
        choose(option.id);
}

void PrylPanelView::cancelTouches()
{
    if (!m_press)
        return;
    m_press.reset();
    emit highlightChanged();
}

void PrylPanelView::forgetTouches()
{
    if (!m_press && !m_cursor)
        return;
    m_press.reset();
    m_cursor.reset();
    emit highlightChanged();
}

bool PrylPanelView::activate(int row)
{
    if (!validRow(row) || !m_options[static_cast<std::size_t>(row)].enabled)
        return false;
    // Copied before the signal, so a slot that replaces the options cannot change which id is
    // chosen.
    const QString id = m_options[static_cast<std::size_t>(row)].id;
    emit highlight(m_options[static_cast<std::size_t>(row)].title);
    choose(id);
    return true;
}

std::vector<int> PrylPanelView::visitOrder() const
{
    // With row 0 pinned, row 2 disabled and rows 1 and 3 in the list, the order is 1, 3, 0.
    std::vector<int> order;
    for (const bool footer : { false, true })
        for (int row = 0; row < static_cast<int>(m_options.size()); ++row)
            if (isPinned(row) == footer && walkable(row))
                order.push_back(row);
    return order;
}

void PrylPanelView::placeCursor()
{
    // `validRow` must be tested first, as `walkable` indexes without a check. A pressed row keeps
    // the cursor where it is until the press ends.
    if (m_press || (m_cursor && validRow(*m_cursor) && walkable(*m_cursor)))
        return;
    const auto order = visitOrder();
    const std::optional<int> first = order.empty() ? std::nullopt : std::optional(order.front());
    if (m_cursor == first)
        return;
    m_cursor = first;
    emit highlightChanged();
}

void PrylPanelView::choose(const QString& id)
{
    // The count lets a queued waiting choice see that another one was made before it ran.
    ++m_choices;
    emit select(id);
}

void PrylPanelView::followWaitingChoice(bool sameContent)
{
    if (!m_waitingChoice)
        return;
    const auto waiting = std::ranges::find(m_options, *m_waitingChoice, &PrylTouchOption::id);
    // The index is read in the new options, which works because the cursor has already been placed
    // for them. A row that is disabled and no longer waiting has lost the cursor by now, so its
    // choice is dropped below.
    const bool underCursor
        = m_cursor && m_options[static_cast<std::size_t>(*m_cursor)].id == *m_waitingChoice;
    if (!sameContent || waiting == m_options.end() || !underCursor) {
        m_waitingChoice.reset();
        return;
    }
    // Still waiting: the choice is kept for the next configuration.
    if (!waiting->enabled)
        return;
    // Chosen from the event loop, once the configuration that enabled it is complete.
    // A choice made meanwhile takes its place.
    QMetaObject::invokeMethod(
        this,
        [this, id = *std::exchange(m_waitingChoice, std::nullopt), key = m_contentKey, choices = m_choices] {
            // Everything is checked again, since another configuration or choice may have come
            // while the call was queued. The id was moved out of `m_waitingChoice`, so it is
            // queued only once.
            const auto row = std::ranges::find(m_options, id, &PrylTouchOption::id);
            if (m_contentKey == key && m_choices == choices && row != m_options.end() && row->enabled)
                choose(id);
        },
        Qt::QueuedConnection);
}

bool PrylPanelView::pressHandheldKeys(int bits)
{
    const GBAKeys keys(static_cast<std::uint16_t>(bits & GBAKeys::all.rawValue));
    if (m_press || m_options.empty())
        return false;
    const auto order = visitOrder();
    // A position in the visiting order, not a row index; the end means no cursor on a walkable
    // row.
    const auto at = m_cursor ? std::find(order.begin(), order.end(), *m_cursor) : order.end();
    // Down or Right wins over Up or Left pressed together with it, and any arrow wins over A and
    // B.
    const int step = keys.contains(GBAKeys::down) || keys.contains(GBAKeys::right) ? 1
        : keys.contains(GBAKeys::up) || keys.contains(GBAKeys::left)               ? -1
                                                                                   : 0;
    if (step != 0) {
        // Arrows count as used even when no row can take the cursor.
        if (order.empty())
            return true;
        const bool vertical = keys.contains(GBAKeys::down) || keys.contains(GBAKeys::up);
        // Without a cursor an arrow goes to the first row. The ends do not wrap: from the last of
        // three rows, position 2 + 1 is clamped back to 2.
        int position = at == order.end() ? 0 : static_cast<int>(at - order.begin()) + step;
        position = std::clamp(position, 0, static_cast<int>(order.size()) - 1);
        int row = order[static_cast<std::size_t>(position)];
        // Only Up and Down follow the grid; Left and Right step along the order.
        if (vertical && at != order.end())
            row = gridStep(order, *at, step).value_or(row);
        // At an edge the row is unchanged, so nothing is announced and a waiting choice survives.
        if (m_cursor != row) {
            m_cursor = row;
            m_waitingChoice.reset();
            emit highlightChanged();
            announce(row);
        }
        return true;
    }
    if (keys.contains(GBAKeys::b)) {
        const auto back = backRow();
        if (back == m_options.end())
            return false;
        // A disabled back row still uses up the key.
        if (back->enabled)
            choose(back->id);
        return true;
    }
    if (keys.contains(GBAKeys::a) && at != order.end()) {
        // A waiting row under the cursor keeps the press until it is ready: never another row than shown.
        if (const auto& option = m_options[static_cast<std::size_t>(*at)]; option.enabled)
            choose(option.id);
        else
            m_waitingChoice = option.id;
        return true;
    }
    return false;
}

std::vector<PrylTouchOption>::const_iterator PrylPanelView::backRow() const
{
    // The title must match exactly and wins over an "exit" id. With neither, the end iterator is
    // returned.
    const auto back = std::ranges::find(m_options, QStringLiteral("BACK"), &PrylTouchOption::title);
    if (back != m_options.end())
        return back;
    return std::ranges::find_if(m_options, [](const PrylTouchOption& option) {
        return option.id.compare(QLatin1String("exit"), Qt::CaseInsensitive) == 0;
    });
}

std::optional<int> PrylPanelView::gridStep(const std::vector<int>& order, int from, int step) const
{
    const int columns = m_layout.columns;
    const auto listed = static_cast<int>(m_layout.listRows.size());
    // A grid of one line is walked as a list.
    if (!m_compactActions || columns < 2 || listed <= columns || isPinned(from))
        return std::nullopt;
    // A row's place in the grid, counting the list's rows only.
    const auto place = [this](int row) {
        // With row 0 pinned, row 3 has place 2.
        int listed = 0;
        for (int before = 0; before < row; ++before)
            listed += isPinned(before) ? 0 : 1;
        return listed;
    };
    const int here = place(from);
    const int line = here / columns;
    std::optional<int> found;
    for (const int row : order) {
        if (isPinned(row))
            continue;
        const int there = place(row);
        // Places rise along the order, so the last one at or before the wanted place wins. If that
        // is disabled, an earlier row is taken, else the first walkable row above, even one
        // further right: from place 4 with 0 and 1 disabled, place 2.
        if (step < 0 && there / columns < line && (!found || there <= here - columns))
            found = row;
        if (step > 0 && !found && there >= here + columns)
            found = row;
    }
    // From place 4 in that example, Down goes to the footer if it has a walkable row, otherwise to
    // place 6.
    if (step > 0 && !found) {
        // Below the grid: the footer's first row, else the last row of a shorter last line.
        for (const int row : order)
            if (isPinned(row))
                return row;
        for (const int row : order)
            if (!isPinned(row) && place(row) / columns > line)
                found = row;
    }
    // Answering the same row, not none, keeps the caller from falling back to a step along the
    // order.
    return found.value_or(from);
}

bool PrylPanelView::pressKeyboardKey(int qtKey)
{
    // Zero means the key is not mapped, and it is left unused.
    const auto key = platform::handheldKeyForKeyboard(qtKey);
    return key != 0 && pressHandheldKeys(key);
}

int PrylPanelView::handheldKeyFor(int qtKey)
{
    return platform::handheldKeyForKeyboard(qtKey);
}

int PrylPanelView::verticalStep(int keys)
{
    const GBAKeys pressed(static_cast<std::uint16_t>(keys & GBAKeys::all.rawValue));
    // Down wins when both are pressed; Left and Right do not count here.
    return pressed.contains(GBAKeys::down) ? 1 : pressed.contains(GBAKeys::up) ? -1 : 0;
}

double PrylPanelView::infoLineHeight() const
{
    return QFontMetricsF(shownInfoFont()).lineSpacing();
}

} // namespace quorhost
