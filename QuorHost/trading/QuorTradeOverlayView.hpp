#pragma once

#include "QuorHost/trading/QuorTradeMenu.hpp"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorhost {

// The trade screen's in-game menu for QML: the window panel's content, recomputed whenever the model or
// the view's own state changes, and the choice of an option id. The model's actions run on their own;
// its busy flag, mirrored in the options, keeps a second one from starting. Main thread only.
class QuorTradeOverlayView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player screen makes it over the trading controller's model.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList info READ info NOTIFY changed)
    // Maps of "id", "title", "enabled" and, when there is one, "detail".
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(bool compactActions READ compactActions NOTIFY changed)
    Q_PROPERTY(QString contentID READ contentID NOTIFY changed)
    Q_PROPERTY(QStringList pinnedActionIDs READ pinnedActionIDs NOTIFY changed)

public:
    QuorTradeOverlayView(QuorTradeModel* model, std::function<void()> onExit, QObject* parent = nullptr);

    // Handles the option the panel reports as selected.
    Q_INVOKABLE void choose(const QString& id);

    QString title() const { return m_content.title; }
    QStringList info() const { return m_content.info; }
    QVariantList options() const;
    bool compactActions() const { return m_content.compactActions; }
    QString contentID() const { return m_content.contentID.value_or(QString()); }
    QStringList pinnedActionIDs() const;
    const PrylPanelContent& content() const { return m_content; }

signals:
    void changed();

private:
    void refresh();

    QPointer<QuorTradeModel> m_model;
    std::function<void()> m_onExit;
    QuorTradeViewState m_state;
    PrylPanelContent m_content;
};

} // namespace quorhost
