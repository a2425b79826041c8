#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>

namespace quorhost {

// Whether the battle picture takes the game's place, and against whom. Main thread only.
class QuorBattleStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The battle controller owns its stage.")
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString opponent READ opponent NOTIFY opponentChanged)

public:
    bool running() const { return m_running; }
    QString opponent() const { return QString::fromStdString(m_opponent); }
    const std::string& opponentName() const { return m_opponent; }
    // Each notifies only on a change.
    void setRunning(bool running);
    void setOpponent(const std::string& opponent);

signals:
    void runningChanged();
    void opponentChanged();

private:
    bool m_running = false;
    std::string m_opponent;
};

// The running battle's latest picture and the name of the player it waits for. Main thread only.
class QuorBattlePicture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The battle controller owns its picture.")
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    // Empty while the battle waits for no one.
    Q_PROPERTY(QString waitingOn READ waitingOnText NOTIFY waitingOnChanged)

public:
    QImage image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    const std::optional<std::string>& waitingOn() const { return m_waitingOn; }
    QString waitingOnText() const { return QString::fromStdString(m_waitingOn.value_or("")); }
    void setImage(QImage image);
    void setWaitingOn(std::optional<std::string> name);

signals:
    void imageChanged();
    void waitingOnChanged();

private:
    QImage m_image;
    std::optional<std::string> m_waitingOn;
};

} // namespace quorhost
