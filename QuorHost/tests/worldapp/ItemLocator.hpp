#pragma once

// Where the tests' build of the app shows its controls, for a test that clicks them as a player does: it
// reads the objectName of an item from its standard input (or from a local socket it listens on, for an app a
// terminal started, whose input is the terminal's), one a line, and answers on its standard output (or that
// socket) with one line, "<name> <x> <y> <width> <height> <enabled>", the box of the first visible item of
// that name in window coordinates, or "<name> none" when no such item shows. Asked "text <name>", it answers
// "text <name> <texts>": what that item and the visible items in it draw as text, depth first, as a JSON
// array of plain strings (markup as the text it stands for), or "text <name> none". Asked "keys", it answers
// "keys <held> <taking> <sequence>": the keys the running game held in its latest frame shown (key register
// bits, pressed = 1), whether the app passes keys to it now (1 or 0) and that frame's sequence number, or
// "keys none" while no game has shown a frame; so a test can hold a key exactly until the game took it, and
// tell how far the game ran since. Asked "bubbles", it answers "bubbles <list>": every chat bubble a frame of
// its window has shown since it started, in the order first shown, as a JSON array of objects with the
// bubble's "name" and the "texts" it drew (as for "text"), so a test learns of a bubble however briefly it
// showed. Asked "menu", it answers "menu <menu>": the menu over the game as a JSON object with its "title",
// "info" lines, "rows" (each "id", "title", "enabled" and "pinned" to the footer, which the cursor walks
// after the list) and the "highlighted" row's index (-1 for none), or "menu none" while none shows. Asked
// "menulines", it answers "menulines <list>": the menu's info lines as its frames showed them since it
// started, each change once, in order, as a JSON array of arrays of strings (an empty one while no menu
// showed), so a test learns of an outcome a menu showed however briefly. Asked "gamewords", it
// answers "gamewords <list>": the line of words over the game as its frames held it since it started, each
// change once, in order, as a JSON array of objects with the "word" it held (empty for none) and whether
// the frame "drawn" it, not hidden under a cover; so a test learns of each telling of a word, however
// briefly it showed or went. Asked "memory <address> <size>", it
// answers the same followed by the little-endian value of the 1, 2 or 4 bytes at that bus address in the
// game's latest frame shown, or followed by "none": the world cartridge draws no menu or message, so what a
// game's screen would show a player is read where the cartridge keeps it. Asked "drawn", it answers
// "drawn <count>": how many game pictures its display has presented since it started. Asked "top <name>", it
// answers "top <name> <names>": the names of the item drawn last at the middle of that item and of the named
// items that hold it, innermost first, as a JSON array (what shows on top there: names of another item alone
// when that item covers it), or "top <name> none" while no such item shows. Asked "arm <name>", it answers
// "arm <name> 1", or "arm <name> none" while no such item shows, and notes where the next press of the left
// button lands; asked "press", it answers "press landed" once that press landed in the armed item while it
// took clicks (enabled, nothing over it), "press missed" once it did not, "press awaited" before it, or
// "press none" when nothing is armed: so a test tells a click the app took from one it did not (the item
// turned busy as it came). Asked "unwatch", it stops noting bubbles, menu lines and game words and answers
// "unwatch done", so that a benchmark measures the app as a player runs it. Asked "close", it closes the
// app's windows as a window manager's close button does and answers "close"; what the app does then (the save
// before leaving, then quitting) is the app's own. Otherwise it reads; it never presses anything itself.
// Wherever a question names an item, "button:<words>" names the first visible button that reads those words
// (after its icon, if it draws one), as a player finds it.

#include <QJsonArray>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QString>

#include <memory>

class QQuickItem;
class QQuickWindow;

namespace quorhost::worldtestbuild {

// The start of the name of a button by the words it reads.
inline const QString buttonPrefix = QStringLiteral("button:");
// The start of a question for the texts an item draws.
inline const QString textQuestion = QStringLiteral("text ");
// The question for the keys the running game took.
inline const QString keysQuestion = QStringLiteral("keys");
// The question for the chat bubbles shown so far.
inline const QString bubblesQuestion = QStringLiteral("bubbles");
// The start of a question for a value in the game's memory.
inline const QString memoryQuestion = QStringLiteral("memory ");
// The question for the menu over the game.
inline const QString menuQuestion = QStringLiteral("menu");
// The question for the menu's lines its frames showed so far.
inline const QString menuLinesQuestion = QStringLiteral("menulines");
// The question for the word over the game its frames held so far.
inline const QString gameWordsQuestion = QStringLiteral("gamewords");
// The start of a question for what shows on top of an item.
inline const QString topQuestion = QStringLiteral("top ");
// The question for the number of game pictures presented.
inline const QString drawnQuestion = QStringLiteral("drawn");
// The start of the request to note where the next press lands on an item.
inline const QString armQuestion = QStringLiteral("arm ");
// The question for where the press after the last arming landed.
inline const QString pressQuestion = QStringLiteral("press");
// The request to stop noting bubbles, the menu's lines and the game's words.
inline const QString unwatchQuestion = QStringLiteral("unwatch");
// The request to close the app's windows.
inline const QString closeQuestion = QStringLiteral("close");

class ItemLocator : public QObject {
public:
    // Questions on the standard input, answers on the standard output.
    explicit ItemLocator(QObject* parent);
    // Questions and answers on the local socket `socketPath`, which the app listens on.
    ItemLocator(QObject* parent, const QString& socketPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the press after the last arming landed.
    enum class Press { none, awaited, landed, missed };

    void readCommands();
    // The answers to the whole lines `read` completes, one a line; a line's start is kept until it is whole.
    QByteArray answerLines(const QByteArray& read);
    QByteArray answerTo(const QString& question);
    // Notes the bubbles of each window's frames, from the first question on: the window shows by then.
    void watchWindows();
    void noteBubbles(const QQuickItem& item);
    void noteMenuLines();
    void noteGameWords();
    QByteArray arm(const QString& name);
    QByteArray pressAnswer() const;

    std::unique_ptr<QSocketNotifier> m_input;
    QLocalServer m_server;
    QByteArray m_pending;
    QSet<QQuickWindow*> m_watched;
    bool m_watching = true;
    QJsonArray m_bubbles;
    QJsonArray m_menuLines;
    QJsonArray m_gameWords;
    QPointer<QQuickItem> m_gameWordLine;
    QPointer<QQuickItem> m_armed;
    Press m_press = Press::none;
};

} // namespace quorhost::worldtestbuild
