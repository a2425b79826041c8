#include "ViewDialogs.hpp"

#include "ShownObjects.hpp"
#include "tests/support/RunTask.hpp"

#include <QQuickItem>

#include <mutex>

namespace quorhost::testing {
namespace {

bool isDialog(const QObject* object)
{
    return object->inherits("QQuickPopup") || object->inherits("QQuickAbstractDialog");
}

// The messages Qt logs while one is alive.
class LoggedMessages {
public:
    LoggedMessages()
    {
        std::lock_guard lock(s_mutex);
        s_current = this;
        m_previous = qInstallMessageHandler(&LoggedMessages::record);
    }
    ~LoggedMessages()
    {
        std::lock_guard lock(s_mutex);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    QStringList take()
    {
        std::lock_guard lock(s_mutex);
        return std::exchange(m_messages, {});
    }

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        std::lock_guard lock(s_mutex);
        if (s_current)
            s_current->m_messages.append(message);
    }

    static inline std::mutex s_mutex;
    static inline LoggedMessages* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

bool shows(const QObject* dialog)
{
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
