#pragma once

#include <QString>
#include <QStringList>

class QColor;
class QQuickItem;
class QQuickWindow;

namespace quorhost::testing {

// WCAG's contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& first, const QColor& second);

// Every shown, enabled text of the window (labels, buttons' texts, fields and their placeholders) whose
// colour lacks contrast with what it is drawn on: 4.5 for body text, 3 for large text. What a text is drawn
// on is found in paint order: the nearest filled rectangle under its centre, blended over what lies below
// when it is translucent; under a picture of unknown colours both black and white count.
QStringList unreadableTexts(QQuickWindow& window);

// The colour a control's first text shows in: its own with its opacity and the control's, over black.
QColor shownTextColour(QQuickItem& control);

} // namespace quorhost::testing
