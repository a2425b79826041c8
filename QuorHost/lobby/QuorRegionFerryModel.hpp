#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

// What the region ferry shows, shared by the lobby and the game screen: while `presented` is true the
// lobby's region-ferry host shows the ferry's sheet. The region ferry sets it; until that is part of the
// app nothing does, and the sheet stays closed. Main thread only.
class QuorRegionFerryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The region ferry model is shared.")
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)

public:
    static QuorRegionFerryModel& shared();

    // The title of the service region whose wire name is `wire`; a wire that names no region is shown as it
    // is.
    static QString title(const QString& wire);

    bool presented() const { return m_presented; }
    void setPresented(bool presented);

signals:
    void presentedChanged();

private:
    bool m_presented = false;
};

} // namespace quorhost
