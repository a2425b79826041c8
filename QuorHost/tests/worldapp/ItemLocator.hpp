#pragma once

// Where the tests' build of the app shows its controls, for a test that clicks them as a player does: it
// reads the objectName of an item from its standard input, one a line, and answers on its standard output
// with one line, "<name> <x> <y> <width> <height> <enabled>", the box of the first visible item of that
// name in window coordinates, or "<name> none" when no such item shows. It reads; it never presses anything
// itself.

#include <QObject>
#include <QSocketNotifier>

namespace quorhost::worldtestbuild {

class ItemLocator : public QObject {
public:
    explicit ItemLocator(QObject* parent);

private:
    void readCommands();

    QSocketNotifier m_input;
    QByteArray m_pending;
};

} // namespace quorhost::worldtestbuild
