#pragma once

// Where the tests' build of the app shows its controls, for a test that clicks them as a player does: it
// reads the objectName of an item from its standard input, one a line, and answers on its standard output
// with one line, "<name> <x> <y> <width> <height> <enabled>", the box of the first visible item of that
// name in window coordinates, or "<name> none" when no such item shows. Asked "text <name>", it answers
// "text <name> <texts>": what that item and the visible items in it draw as text, depth first, as a JSON
// array of plain strings (markup as the text it stands for), or "text <name> none". Asked "keys", it
// answers "keys <held> <taking>": the keys the running game held in its latest frame shown (key register
// bits, pressed = 1) and whether the app passes keys to it now (1 or 0), or "keys none" while no game has
// shown a frame; so a test can hold a key exactly until the game took it. It reads; it never presses
// anything itself.

#include <QObject>
#include <QSocketNotifier>
#include <QString>

namespace quorhost::worldtestbuild {

// The start of a question for the texts an item draws.
inline const QString textQuestion = QStringLiteral("text ");
// The question for the keys the running game took.
inline const QString keysQuestion = QStringLiteral("keys");

class ItemLocator : public QObject {
public:
    explicit ItemLocator(QObject* parent);

private:
    void readCommands();

    QSocketNotifier m_input;
    QByteArray m_pending;
};

} // namespace quorhost::worldtestbuild
