#include "QuorHost/tests/worldapp/ItemLocator.hpp"

#include "QuorHost/display/DisplayDiagnostics.hpp"
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/screens/PrylPanelView.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace quorhost::worldtestbuild {

namespace {

// What a text item draws, as plain text: its text as it is, or the text its markup stands for.
QString drawnText(const QQuickItem& item)
{
    const auto text = item.property("text").toString();
    switch (item.property("textFormat").toInt()) {
    case Qt::PlainText:
        return text;
    case Qt::MarkdownText: {
        QTextDocument document;
        document.setMarkdown(text);
        return document.toPlainText();
    }
    case Qt::AutoText:
        if (!Qt::mightBeRichText(text))
            return text;
        [[fallthrough]];
    default:
        return QTextDocumentFragment::fromHtml(text).toPlainText();
    }
}

// The texts drawn by `item` and the visible items in it, depth first.
void collectDrawnTexts(const QQuickItem& item, QStringList& texts)
{
    if (!item.isVisible())
        return;
    if (item.inherits("QQuickText"))
        texts.append(drawnText(item));
    // A field draws what it shows: what was typed, or the mask a password field puts in its place.
    else if (item.inherits("QQuickTextInput") && !item.property("displayText").toString().isEmpty())
        texts.append(item.property("displayText").toString());
    const auto children = item.childItems();
    for (const auto* child : children)
        collectDrawnTexts(*child, texts);
}

// Whether `item` is a button that reads `words`, after its icon if it draws one.
bool readsAs(const QQuickItem& item, const QString& words)
{
    if (!item.inherits("QQuickAbstractButton"))
        return false;
    QStringList texts { item.property("text").toString() };
    collectDrawnTexts(item, texts);
    return std::ranges::any_of(
        texts, [&](const QString& text) { return text == words || text.endsWith(QLatin1Char(' ') + words); });
}

QQuickItem* visibleItem(QQuickItem* item, const QString& name)
{
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name
        || (name.startsWith(buttonPrefix) && readsAs(*item, name.mid(buttonPrefix.size()))))
        return item;
    // Walked for every question the tests ask: the shared list is only read, so it is never copied.
    const auto children = item->childItems();
    for (auto* child : children)
        if (auto* found = visibleItem(child, name))
            return found;
    return nullptr;
}

QQuickItem* shownItem(const QString& name)
{
    for (auto* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible())
            continue;
        if (auto* item = visibleItem(quick->contentItem(), name))
            return item;
    }
    return nullptr;
}

QByteArray answer(const QString& name)
{
    auto* item = shownItem(name);
    if (!item)
        return name.toUtf8() + " none";
    const auto box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(name)
        .arg(box.x())
        .arg(box.y())
        .arg(box.width())
        .arg(box.height())
        .arg(item->isEnabled() ? 1 : 0)
        .toUtf8();
}

QByteArray textAnswer(const QString& name)
{
    const auto question = textQuestion.toUtf8() + name.toUtf8();
    auto* item = shownItem(name);
    if (!item)
        return question + " none";
    QStringList texts;
    collectDrawnTexts(*item, texts);
    return question + ' ' + QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact);
}

// The item that draws last at `point` (in the scene) among `item` and the items in it, as the window paints
// them: children after their parent but those of a negative z, siblings by z and then in order; only items
// that draw something count, and a clipping item hides what lies outside it.
void topmostAt(QQuickItem* item, QPointF point, QQuickItem*& top)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    const bool inside = item->contains(item->mapFromScene(point));
    if (item->clip() && !inside)
        return;
    auto children = item->childItems();
    std::ranges::stable_sort(children, {}, &QQuickItem::z);
    for (auto* child : children)
        if (child->z() < 0)
            topmostAt(child, point, top);
    if (inside && item->flags().testFlag(QQuickItem::ItemHasContents))
        top = item;
    for (auto* child : children)
        if (child->z() >= 0)
            topmostAt(child, point, top);
}

// The named items a click on the middle of the item `name` lands in, innermost first: the item drawn last at
// that point and the named items that hold it.
QByteArray topAnswer(const QString& name)
{
    const auto question = topQuestion.toUtf8() + name.toUtf8();
    auto* item = shownItem(name);
    if (!item)
        return question + " none";
    QQuickItem* hit = nullptr;
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    // Off the window, a click lands in nothing.
    if (QRectF(QPointF(), item->window()->size()).contains(middle))
        topmostAt(item->window()->contentItem(), middle, hit);
    QStringList names;
    // The item asked after goes by the name it was asked by, which for a button is its words.
    for (; hit; hit = hit->parentItem())
        if (hit == item)
            names.append(name);
        else if (!hit->objectName().isEmpty())
            names.append(hit->objectName());
    return question + ' ' + QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
}

// The running game's player model, once the game has shown a frame.
const PlayerModel* shownGame()
{
    for (auto* window : QGuiApplication::topLevelWindows()) {
        const auto* game
            = qobject_cast<const PlayerModel*>(window->property("runningGame").value<QObject*>());
        if (game && game->frame())
            return game;
    }
    return nullptr;
}

QByteArray keysAnswer()
{
    const auto* game = shownGame();
    if (!game)
        return keysQuestion.toUtf8() + " none";
    // The world cartridge keeps the keys it read for its frame; the latest frame shown is the game's latest
    // word on them.
    const auto held = game->frame()->memory().read32(veskcore::worldcartridge::keysAddress);
    return keysQuestion.toUtf8() + ' ' + QByteArray::number(held) + ' ' + (game->acceptsInput() ? '1' : '0')
        + ' ' + QByteArray::number(game->frame()->sequence());
}

// "memory <address> <size>": the little-endian value of 1, 2 or 4 bytes at that address.
QByteArray memoryAnswer(const QString& question)
{
    const auto fields = question.split(QLatin1Char(' '));
    bool addressRead = false;
    bool sizeRead = false;
    const auto address = fields.value(1).toUInt(&addressRead);
    const auto size = fields.value(2).toUInt(&sizeRead);
    const auto* game = shownGame();
    const auto none = question.toUtf8() + " none";
    if (fields.size() != 3 || !addressRead || !sizeRead || !game)
        return none;
    const auto& memory = game->frame()->memory();
    try {
        switch (size) {
        case 1:
            return question.toUtf8() + ' ' + QByteArray::number(memory.read8(address));
        case 2:
            return question.toUtf8() + ' ' + QByteArray::number(memory.read16(address));
        case 4:
            return question.toUtf8() + ' ' + QByteArray::number(memory.read32(address));
        default:
            return none;
        }
    } catch (const std::exception&) {
        // Outside the memory a frame keeps.
        return none;
    }
}

// The menu over the game; none while none shows.
const PrylPanelView* shownMenu()
{
    auto* item = shownItem(QStringLiteral("pryl-menu"));
    return item ? item->findChild<const PrylPanelView*>() : nullptr;
}

QByteArray menuAnswer()
{
    const auto* view = shownMenu();
    if (!view)
        return menuQuestion.toUtf8() + " none";
    QJsonArray rows;
    for (const auto& row : view->rowList()) {
        const auto shown = row.toMap();
        QJsonObject entry;
        for (const auto* field : { "id", "title", "enabled", "pinned" })
            entry.insert(QLatin1String(field), QJsonValue::fromVariant(shown.value(QLatin1String(field))));
        rows.append(entry);
    }
    const QJsonObject menu { { QStringLiteral("title"), view->title() },
        { QStringLiteral("info"), QJsonArray::fromStringList(view->info()) },
        { QStringLiteral("rows"), rows }, { QStringLiteral("highlighted"), view->highlightedIndex() } };
    return menuQuestion.toUtf8() + ' ' + QJsonDocument(menu).toJson(QJsonDocument::Compact);
}

// After this answer: the app may quit before the next question is read.
QByteArray closeWindows()
{
    QMetaObject::invokeMethod(
        qApp,
        [] {
            for (auto* window : QGuiApplication::topLevelWindows())
                if (window->isVisible())
                    window->close();
        },
        Qt::QueuedConnection);
    return closeQuestion.toUtf8();
}

} // namespace

ItemLocator::ItemLocator(QObject* parent)
    : QObject(parent)
    , m_input(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read))
{
    connect(m_input.get(), &QSocketNotifier::activated, this, &ItemLocator::readCommands);
}

ItemLocator::ItemLocator(QObject* parent, const QString& socketPath)
    : QObject(parent)
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (auto* connection = m_server.nextPendingConnection()) {
            connect(connection, &QLocalSocket::readyRead, this,
                [this, connection] { connection->write(answerLines(connection->readAll())); });
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        }
    });
    if (!m_server.listen(socketPath))
        std::fprintf(stderr, "The test command socket %s could not be opened: %s\n", qPrintable(socketPath),
            qPrintable(m_server.errorString()));
}

void ItemLocator::watchWindows()
{
    for (auto* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || m_watched.contains(quick))
            continue;
        m_watched.insert(quick);
        quick->installEventFilter(this);
        // Each frame's scene is settled once its animations ran, before it is drawn.
        if (m_watching)
            connect(quick, &QQuickWindow::afterAnimating, this, [this, quick] {
                if (!quick->isVisible())
                    return;
                noteBubbles(*quick->contentItem());
                noteMenuLines();
                noteGameWords();
            });
        connect(quick, &QObject::destroyed, this, [this, quick] { m_watched.remove(quick); });
    }
}

QByteArray ItemLocator::arm(const QString& name)
{
    m_armed = shownItem(name);
    m_press = m_armed ? Press::awaited : Press::none;
    return armQuestion.toUtf8() + name.toUtf8() + (m_armed ? " 1" : " none");
}

QByteArray ItemLocator::pressAnswer() const
{
    const char* const states[] { " none", " awaited", " landed", " missed" };
    return pressQuestion.toUtf8() + states[static_cast<int>(m_press)];
}

bool ItemLocator::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (event->type() != QEvent::MouseButtonPress || m_press != Press::awaited || !window)
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    // Seen before any item is: whether the press lands in the armed item as it takes clicks now.
    QQuickItem* hit = nullptr;
    topmostAt(window->contentItem(), mouse->scenePosition(), hit);
    while (hit && hit != m_armed)
        hit = hit->parentItem();
    m_press = hit && hit->isEnabled() ? Press::landed : Press::missed;
    return false;
}

void ItemLocator::noteBubbles(const QQuickItem& item)
{
    if (!item.isVisible())
        return;
    if (item.objectName().startsWith(QLatin1String("chat-bubble-"))) {
        QStringList texts;
        collectDrawnTexts(item, texts);
        const QJsonObject bubble { { QStringLiteral("name"), item.objectName() },
            { QStringLiteral("texts"), QJsonArray::fromStringList(texts) } };
        if (!m_bubbles.contains(bubble))
            m_bubbles.append(bubble);
        return;
    }
    for (const auto* child : item.childItems())
        noteBubbles(*child);
}

void ItemLocator::noteMenuLines()
{
    const auto* view = shownMenu();
    const QJsonArray lines = view ? QJsonArray::fromStringList(view->info()) : QJsonArray();
    if (m_menuLines.isEmpty() || m_menuLines.last().toArray() != lines)
        m_menuLines.append(lines);
}

void ItemLocator::noteGameWords()
{
    // Found whether it shows or not: under a cover the line keeps its word, and a word told again there is
    // told anew.
    if (!m_gameWordLine)
        for (auto* window : QGuiApplication::topLevelWindows())
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && !m_gameWordLine)
                m_gameWordLine = quick->findChild<QQuickItem*>(QStringLiteral("trade-word"));
    const QString word = m_gameWordLine ? m_gameWordLine->property("text").toString() : QString();
    const bool drawn = m_gameWordLine && m_gameWordLine->isVisible() && m_gameWordLine->window()
        && m_gameWordLine->window()->isVisible();
    const QJsonObject noted { { QStringLiteral("word"), word }, { QStringLiteral("drawn"), drawn } };
    if (m_gameWords.isEmpty() || m_gameWords.last().toObject() != noted)
        m_gameWords.append(noted);
}

QByteArray ItemLocator::answerTo(const QString& question)
{
    if (question == drawnQuestion)
        return drawnQuestion.toUtf8() + ' '
            + QByteArray::number(
                static_cast<qulonglong>(DisplayDiagnosticsStore::shared().metrics().presentedFrames));
    if (question == unwatchQuestion) {
        m_watching = false;
        for (auto* window : std::as_const(m_watched))
            disconnect(window, &QQuickWindow::afterAnimating, this, nullptr);
        return unwatchQuestion.toUtf8() + " done";
    }
    if (question == keysQuestion)
        return keysAnswer();
    if (question == bubblesQuestion)
        return bubblesQuestion.toUtf8() + ' ' + QJsonDocument(m_bubbles).toJson(QJsonDocument::Compact);
    if (question == menuQuestion)
        return menuAnswer();
    if (question == menuLinesQuestion)
        return menuLinesQuestion.toUtf8() + ' ' + QJsonDocument(m_menuLines).toJson(QJsonDocument::Compact);
    if (question == gameWordsQuestion)
        return gameWordsQuestion.toUtf8() + ' ' + QJsonDocument(m_gameWords).toJson(QJsonDocument::Compact);
    if (question == closeQuestion)
        return closeWindows();
    if (question.startsWith(memoryQuestion))
        return memoryAnswer(question);
    if (question.startsWith(textQuestion))
        return textAnswer(question.mid(textQuestion.size()));
    if (question.startsWith(topQuestion))
        return topAnswer(question.mid(topQuestion.size()));
    if (question.startsWith(armQuestion))
        return arm(question.mid(armQuestion.size()));
    if (question == pressQuestion)
        return pressAnswer();
    return answer(question);
}

void ItemLocator::readCommands()
{
    char buffer[512];
    const auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // The test closed its end: nothing more will come.
        m_input->setEnabled(false);
        return;
    }
    const auto answers = answerLines(QByteArray(buffer, count));
    std::fwrite(answers.constData(), 1, static_cast<std::size_t>(answers.size()), stdout);
    std::fflush(stdout);
}

QByteArray ItemLocator::answerLines(const QByteArray& read)
{
    watchWindows();
    m_pending.append(read);
    QByteArray answers;
    for (auto end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const auto name = QString::fromUtf8(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        answers += answerTo(name) + '\n';
    }
    return answers;
}

} // namespace quorhost::worldtestbuild
