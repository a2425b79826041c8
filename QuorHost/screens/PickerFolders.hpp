#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

// The folders a file picker starts from: the folder the app was started in, and the user's home.
class PickerFolders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl start READ start CONSTANT)
    Q_PROPERTY(QUrl home READ home CONSTANT)

public:
    using QObject::QObject;

    static QUrl start();
    static QUrl home();
};

} // namespace quorhost
