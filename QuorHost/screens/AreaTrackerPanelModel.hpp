#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

class PlayerModel;

// The area record of the running nuzlocke character as the player model last fetched it: the areas whose
// one catch chance the service recorded as used, with their outcomes. It asks for a refresh when shown and
// whenever the scene becomes active again. Main thread only.
class AreaTrackerPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY changed)
    // Recent progress still waits for a synchronized save.
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    // { title, outcome, caught, species } per used area, in the service's order; species empty when absent.
    Q_PROPERTY(QVariantList areas READ areas NOTIFY changed)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    explicit AreaTrackerPanelModel(QObject* parent = nullptr);

    PlayerModel* player() const;
    void setPlayer(PlayerModel* player);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool hasRecord() const;
    bool waiting() const;
    QVariantList areas() const;

    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    // Refreshes once for each time the panel is shown with the scene active.
    void follow();

    QPointer<PlayerModel> m_player;
    bool m_shown = false;
    bool m_refreshedWhileActive = false;
};

} // namespace quorhost
