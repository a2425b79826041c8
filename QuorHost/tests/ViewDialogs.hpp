#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace quorhost::testing {

// Every popup (sheets, dialogs, menus) and every dialog of QtQuick.Dialogs declared under `root`, found by
// type; their own implementations' parts excluded.
std::vector<QObject*> declaredDialogs(QObject* root);

// Opens the dialog (and the sheets it is declared in) and waits until it shows, calls `whileOpen`, then
// closes it and waits until it is gone. Returns what went wrong, or nothing. Messages Qt logs meanwhile (a
// missing module of a dialog's implementation is only logged) count as failures.
QString openAndClose(QObject* dialog, const std::function<void()>& whileOpen = {});

// A name for messages: the object name, else the type.
QString describe(const QObject* dialog);

} // namespace quorhost::testing
