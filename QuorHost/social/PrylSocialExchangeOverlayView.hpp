#pragma once

#include "QuorHost/social/PrylSocialExchangeMenu.hpp"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quorhost {

// The social exchange's in-game menu for QML: the window panel's content, recomputed whenever the exchange
// model or the view's own state changes, and the choice of an option id. The model's operations that reach
// the service run on their own; the model's busy flag, mirrored in the options, keeps a second one from
// starting. It follows the model through the model's change callback, which it chains while it lives, so
// one overlay at a time. Main thread only.
class PrylSocialExchangeOverlayView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player screen makes it for an open exchange.")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList info READ info NOTIFY changed)
    // Maps of "id", "title", "enabled" and, when there is one, "detail".
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(bool compactActions READ compactActions NOTIFY changed)
    Q_PROPERTY(QString contentID READ contentID NOTIFY changed)
    Q_PROPERTY(QStringList pinnedActionIDs READ pinnedActionIDs NOTIFY changed)

public:
    using Model = PrylSocialExchangeMenu::Model;

    PrylSocialExchangeOverlayView(std::shared_ptr<Model> model, QString peerName,
        std::function<void()> onExit, QObject* parent = nullptr);
    ~PrylSocialExchangeOverlayView() override;

    // Handles the option the panel reports as selected.
    Q_INVOKABLE void choose(const QString& id);

    QString title() const { return m_content.title; }
    QStringList info() const { return m_content.info; }
    QVariantList options() const { return panelOptionMaps(m_content); }
    bool compactActions() const { return m_content.compactActions; }
    QString contentID() const { return m_content.contentID.value_or(QString()); }
    QStringList pinnedActionIDs() const { return panelPinnedActionIDs(m_content); }
    const PrylPanelContent& content() const { return m_content; }
    const PrylSocialExchangeViewState& state() const { return m_state; }

signals:
    void changed();

private:
    void refresh();

    std::shared_ptr<Model> m_model;
    QString m_peerName;
    std::function<void()> m_onExit;
    // The model's change callback before this view chained itself in front of it.
    std::function<void()> m_previousOnChange;
    PrylSocialExchangeViewState m_state;
    PrylPanelContent m_content;
};

} // namespace quorhost
