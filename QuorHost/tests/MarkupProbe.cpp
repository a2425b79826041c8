#include "MarkupProbe.hpp"

#include "ShownObjects.hpp"

#include "tests/support/RunTask.hpp"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace quorhost::testing {

namespace {

// The text items at or under `item` whose text holds `markup`, as written or escaped for styled text.
void collectTextsHolding(QQuickItem* item, const QString& markup, std::vector<QQuickItem*>& texts)
{
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        if (text.contains(markup) || text.contains(markup.toHtmlEscaped()))
            texts.push_back(item);
    }
    for (QQuickItem* child : item->childItems())
        collectTextsHolding(child, markup, texts);
}

std::vector<QQuickItem*> textsHolding(QQuickItem* root, const QString& markup)
{
    std::vector<QQuickItem*> texts;
    if (root)
        collectTextsHolding(root, markup, texts);
    return texts;
}

// The name of the item or of its nearest named ancestor, to say where a text is.
std::string placeOf(const QQuickItem& item)
{
    for (const QQuickItem* place = &item; place; place = place->parentItem())
        if (!place->objectName().isEmpty())
            return place->objectName().toStdString();
    return "an unnamed item";
}

// A text shown as written is at least as wide, unwrapped, as the markup's characters in its font; read as
// rich text it lays out one short word and an image instead.
void expectLaidOutAsWritten(const QQuickItem& text, const QString& markup)
{
    const double written = QFontMetricsF(text.property("font").value<QFont>()).horizontalAdvance(markup);
    EXPECT_GE(text.implicitWidth(), written * 0.9)
        << "a " << text.metaObject()->className() << " in " << placeOf(text) << " (text format "
        << text.property("textFormat").toInt()
        << ") reads its text as markup: " << text.property("text").toString().toStdString();
}

} // namespace

MarkupProbe::MarkupProbe()
{
    QObject::connect(&m_listener, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_listener.nextPendingConnection()) {
            ++m_connections;
            socket->close();
            socket->deleteLater();
        }
    });
    EXPECT_TRUE(m_listener.listen(QHostAddress::LocalHost)) << m_listener.errorString().toStdString();
}

QString MarkupProbe::imageURL(const QString& name) const
{
    return QString("http://127.0.0.1:%1/%2.png").arg(m_listener.serverPort()).arg(name);
}

QString MarkupProbe::markup(const QString& name) const
{
    return QString("<b>%1</b><img src='%2'>").arg(name, imageURL(name));
}

QString MarkupProbe::shortMarkup() const
{
    // Host "0" is this machine on Linux: the address fits where "127.0.0.1" does not.
    return QString("<img src='http://0:%1'>").arg(m_listener.serverPort());
}

int MarkupProbe::connectionsAfterGrace()
{
    // The one wait whose running out is the result: a fetch would connect well within it.
    testsupport::waitUntil([this] { return m_connections > 0; }, std::chrono::seconds(1));
    return m_connections;
}

void expectShownAsWritten(QQuickWindow& window, MarkupProbe& probe, const std::vector<OutsideTextCase>& cases)
{
    for (const OutsideTextCase& shown : cases) {
        SCOPED_TRACE(shown.what);
        shown.show();
        const auto place
            = [&] { return qobject_cast<QQuickItem*>(findShown({ window.contentItem() }, shown.shownIn)); };
        EXPECT_TRUE(testsupport::waitUntil([&] { return !textsHolding(place(), shown.markup).empty(); }))
            << shown.shownIn << " does not show the text";
        EXPECT_FALSE(window.grabWindow().isNull());
        for (const QQuickItem* text : textsHolding(window.contentItem(), shown.markup))
            expectLaidOutAsWritten(*text, shown.markup);
    }
    EXPECT_EQ(probe.connectionsAfterGrace(), 0) << "a view fetched an image named in outside text";
}

} // namespace quorhost::testing
