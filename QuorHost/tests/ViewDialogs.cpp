/*
 * Finds the dialogs under a QML root by the classes they inherit and exercises them one at a time.
 * declaredDialogs yields the objects; openAndClose takes one, opens the popups around it from the
 * outside in, runs the caller's check and closes them in reverse. State is read and methods are
 * invoked by name, so no private Qt Quick type is needed. Failures come back as text that starts
 * with describe's name for the dialog.
 */
#include "ViewDialogs.hpp"

#include "LoggedMessages.hpp"
#include "ShownObjects.hpp"
#include "tests/support/RunTask.hpp"

#include <QQuickItem>

namespace quorhost::testing {
namespace {

bool isDialog(const QObject* object)
{
    return object->inherits("QQuickPopup") || object->inherits("QQuickAbstractDialog");
}

bool shows(const QObject* dialog)
{
    // A popup's visible turns true as its enter transition starts, opened only once that has
    // ended; other dialogs are asked for visible.
    if (dialog->inherits("QQuickPopup"))
        return dialog->property("opened").toBool();
    return dialog->property("visible").toBool();
}

// A delegate's item has no parent object, only its parent item.
QObject* ownerOf(QObject* object)
{
    if (object->parent())
        return object->parent();
    auto* item = qobject_cast<QQuickItem*>(object);
    return item ? item->parentItem() : nullptr;
}

} // namespace

std::vector<QObject*> declaredDialogs(QObject* root)
{
    std::vector<QObject*> dialogs;
    visitViewObjects({ root }, [&](QObject* object) {
        if (isDialog(object))
            dialogs.push_back(object);
        // A file dialog's own implementation is not the views'.
        return object->inherits("QQuickAbstractDialog") ? ViewVisit::skipBelow : ViewVisit::descend;
    });
    return dialogs;
}

QString describe(const QObject* dialog)
{
    return dialog->objectName().isEmpty() ? QString::fromUtf8(dialog->metaObject()->className())
                                          : dialog->objectName();
}

QString openAndClose(QObject* dialog, const std::function<void()>& whileOpen)
{
    // A dialog declared in a sheet has a window only while the sheet is open.
    std::vector<QObject*> chain { dialog };
    // Owners go in at the front, so a dialog inside a sheet gives sheet, dialog: the outermost
    // opens first.
    for (QObject* owner = ownerOf(dialog); owner; owner = ownerOf(owner))
        if (owner->inherits("QQuickPopup"))
            chain.insert(chain.begin(), owner);
    LoggedMessages messages;
    for (QObject* opening : chain) {
        QMetaObject::invokeMethod(opening, "open");
        if (!testsupport::waitUntil([&] { return shows(opening); }))
            return describe(opening) + " did not open";
    }
    if (whileOpen)
        whileOpen();
    // Innermost first. Visible is awaited rather than opened, which already turns false when the
    // exit transition begins.
    for (auto closing = chain.rbegin(); closing != chain.rend(); ++closing) {
        QMetaObject::invokeMethod(*closing, "close");
        if (!testsupport::waitUntil([&] { return !(*closing)->property("visible").toBool(); }))
            return describe(*closing) + " did not close";
    }
    const QStringList logged = messages.take();
    if (!logged.isEmpty())
        return describe(dialog) + " logged: " + logged.join("\n");
    return {};
}

} // namespace quorhost::testing
