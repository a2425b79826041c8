#pragma once

#include <QString>
#include <QTcpServer>

#include <functional>
#include <vector>

class QQuickWindow;

namespace quorhost::testing {

// Markup planted in outside text (a name, a chat line, a server's text). Read as rich text it would show a
// short bold word and fetch an image from the probe's own listener on 127.0.0.1; shown as written, its
// characters are laid out and nothing connects.
class MarkupProbe {
public:
    MarkupProbe();

    // The address of the image "name.png" on the listener.
    QString imageURL(const QString& name) const;
    // "<b>name</b>" and the image "name.png".
    QString markup(const QString& name) const;
    // An image on the listener in at most 32 characters, for fields the client bounds that tightly.
    QString shortMarkup() const;
    // The connections the listener has taken, once late fetches have had about a second to arrive.
    int connectionsAfterGrace();

private:
    QTcpServer m_listener;
    int m_connections = 0;
};

// One place where outside text is shown: `show` puts `markup` there, in the item named `shownIn` or under it.
struct OutsideTextCase {
    const char* what;
    const char* shownIn;
    QString markup;
    std::function<void()> show;
};

// Shows the cases in turn in `window`, rendering each. Every case's markup must appear in its item, and
// every text item of the window that holds it must lay out its characters; nothing may have reached the
// probe's listener by the end.
void expectShownAsWritten(
    QQuickWindow& window, MarkupProbe& probe, const std::vector<OutsideTextCase>& cases);

} // namespace quorhost::testing
