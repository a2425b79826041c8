/*
 * Finds the texts of a Qt Quick window that contrast too little with what lies under them. The
 * item tree is flattened into one list in paint order, with each item's opacity already multiplied
 * by its ancestors'. For a text in that list, the items before it are searched backwards for the
 * colours under its centre, and the text is blended over each candidate before the two are
 * compared. The list's order is therefore what decides "below". The colour check for a single
 * control walks the same kind of list.
 */
#include "ReadableText.hpp"

#include <QColor>
#include <QJSValue>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorhost::testing {
namespace {

struct Painted {
    QQuickItem* item;
    double opacity;
};

// The shown items in the order they are drawn, with their effective opacity.
void collect(QQuickItem* item, double opacity, std::vector<Painted>& order)
{
    // Opacity multiplies down the tree: 0.5 inside 0.5 gives 0.25. At 0 the whole subtree is left
    // out, since no child can show again.
    opacity *= item->opacity();
    if (!item->isVisible() || opacity <= 0)
        return;
    QList<QQuickItem*> children = item->childItems();
    // Siblings of equal z are painted in child order, so the sort has to be stable.
    std::stable_sort(children.begin(), children.end(),
        [](const QQuickItem* lhs, const QQuickItem* rhs) { return lhs->z() < rhs->z(); });
    // Children with a negative z are painted before their parent, the others after it: z of -1, 0
    // and 2 gives child, parent, child, child.
    auto child = children.begin();
    for (; child != children.end() && (*child)->z() < 0; ++child)
        collect(*child, opacity, order);
    order.push_back({ item, opacity });
    for (; child != children.end(); ++child)
        collect(*child, opacity, order);
}

bool isText(const QQuickItem* item)
{
    // Matching by class name up the inheritance chain needs no private Qt headers and also covers
    // derived controls such as labels and text fields.
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit");
}

QColor blend(const QColor& top, double alpha, const QColor& below)
{
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + below.redF() * (1 - alpha)),
        static_cast<float>(top.greenF() * alpha + below.greenF() * (1 - alpha)),
        static_cast<float>(top.blueF() * alpha + below.blueF() * (1 - alpha)));
}

// A rectangle's fill: its colour, or each stop of its gradient.
std::vector<QColor> fills(QQuickItem* rectangle)
{
    std::vector<QColor> colours;
    // Without a gradient object this is null, and the plain colour below is used instead.
    if (QObject* gradient = rectangle->property("gradient").value<QJSValue>().toQObject()) {
        QQmlListReference stops(gradient, "stops");
        for (qsizetype index = 0; index < stops.count(); ++index)
            colours.push_back(stops.at(index)->property("color").value<QColor>());
    }
    if (colours.empty())
        colours.push_back(rectangle->property("color").value<QColor>());
    return colours;
}

// The opaque colours that can lie under `point` below the item at `index` of the paint order.
std::vector<QColor> backgroundsBelow(
    const std::vector<Painted>& order, std::size_t index, QPointF point, const QColor& windowColour)
{
    // Testing before decrementing keeps the unsigned index from wrapping inside the body, and
    // starts the search at the item just below the given one.
    while (index-- > 0) {
        QQuickItem* item = order[index].item;
        if (isText(item) || !(item->flags() & QQuickItem::ItemHasContents)
            || !item->mapRectToScene(item->boundingRect()).contains(point))
            continue;
        // An opaque text's ratios on black and on white multiply to 21, so both can be at most
        // about 4.58 at once: body text over a picture passes only in a narrow band of mid tones.
        if (!item->inherits("QQuickRectangle"))
            return { Qt::black, Qt::white };
        const std::vector<QColor> colours = fills(item);
        if (std::all_of(
                colours.begin(), colours.end(), [](const QColor& colour) { return colour.alpha() == 0; }))
            continue;
        // `index` is now this rectangle's own, so the recursion looks strictly below it. Fills
        // pair with the colours beneath: two gradient stops over a picture give four candidates.
        std::vector<QColor> result;
        const std::vector<QColor> below = backgroundsBelow(order, index, point, windowColour);
        for (const QColor& colour : colours)
            for (const QColor& under : below)
                result.push_back(blend(colour, colour.alphaF() * order[index].opacity, under));
        return result;
    }
    return { windowColour };
}

double luminance(const QColor& colour)
{
    // Undoes the sRGB curve so that linear light is summed: 0.5 becomes about 0.214. The weights
    // add up to 1, so white gives 1.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

bool isLarge(const QFont& font)
{
    // The pixel size is -1 for a font set in points, which is then converted at 96 dpi: 18 pt is
    // 24 px, and 14 pt is 18.67 px, just enough when bold.
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    return pixels >= 24 || (font.bold() && pixels >= 18.66);
}

// Colour emoji are drawn in their own colours.
bool onlyEmoji(const QString& text)
{
    // In UTF-16 an emoji is two surrogates, each below 0x1F000, so the comparison needs whole code
    // points.
    const QList<uint> characters = text.trimmed().toUcs4();
    return !characters.isEmpty() && std::all_of(characters.begin(), characters.end(), [](uint character) {
        return character >= 0x1F000;
    });
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    const double lighter = std::max(luminance(first), luminance(second));
    const double darker = std::min(luminance(first), luminance(second));
    return (lighter + 0.05) / (darker + 0.05);
}

QStringList unreadableTexts(QQuickWindow& window)
{
    std::vector<Painted> order;
    collect(window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem(), 1,
        order);
    QStringList unreadable;
    for (std::size_t index = 0; index < order.size(); ++index) {
        QQuickItem* item = order[index].item;
        const QString text = item->property("text").toString();
        if (!isText(item) || !item->isEnabled() || text.trimmed().isEmpty() || onlyEmoji(text)
            || item->width() <= 0 || item->height() <= 0)
            continue;
        const QColor colour = item->property("color").value<QColor>();
        const double needed = isLarge(item->property("font").value<QFont>()) ? 3 : 4.5;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (const QColor& background : backgroundsBelow(order, index, centre, window.color())) {
            const QColor drawn = blend(colour, colour.alphaF() * order[index].opacity, background);
            const double ratio = contrastRatio(drawn, background);
            if (ratio < needed) {
                // One failing background is enough; the break keeps a text from being listed once
                // per candidate.
                unreadable.append(QString("\"%1\" (%2) in %3 on %4: contrast %5")
                                      .arg(text.left(40), drawn.name(),
                                          item->parentItem()->metaObject()->className(), background.name())
                                      .arg(ratio, 0, 'f', 2));
                break;
            }
        }
    }
    return unreadable;
}

// Ancestors' opacity is not counted, as the walk starts at the control with 1. Without a shown,
// non-empty text the result is an invalid colour.
QColor shownTextColour(QQuickItem& control)
{
    std::vector<Painted> order;
    collect(&control, 1, order);
    for (const Painted& painted : order)
        if (isText(painted.item) && !painted.item->property("text").toString().isEmpty()) {
            const QColor colour = painted.item->property("color").value<QColor>();
            return blend(colour, colour.alphaF() * painted.opacity, Qt::black);
        }
    return {};
}

} // namespace quorhost::testing
