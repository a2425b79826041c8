#pragma once

#include "QuorHost/trading/QuorTradeMenu.hpp"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorhost {

// The trade with the met player in the in-game window panel: the menu read from the trade model and the
// open card, rebuilt whenever the model changes, and each choice turned into a call of the model. The
// model's actions run on their own; a running one, mirrored in the options, refuses a second one. The
// view keeps the model's chosen partner equal to its own: when shown, after each new snapshot and whenever
// the model stops being busy. Main thread only.
class PrylTradeOverlayView : public QObject {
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
    // `peerName` is the met player's name; `onHighlight` announces a pressed row's text; `onExit` closes
    // the menu. Being made is being shown.
    PrylTradeOverlayView(QuorTradeModel* model, QString peerName,
        std::function<void(const QString&)> onHighlight, std::function<void()> onExit,
        QObject* parent = nullptr);
    // Leaves the model's details mode.
    ~PrylTradeOverlayView() override;

    // Handles the option the panel reports as selected.
    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void highlight(const QString& text);
    // Chooses the view's partner on the model, when the model is idle and has another or none.
    void selectTarget();

    QString title() const { return m_content.title; }
    QStringList info() const { return m_content.info; }
    QVariantList options() const { return panelOptionMaps(m_content); }
    bool compactActions() const { return m_content.compactActions; }
    QString contentID() const { return m_content.contentID.value_or(QString()); }
    QStringList pinnedActionIDs() const { return panelPinnedActionIDs(m_content); }
    const PrylPanelContent& content() const { return m_content; }
    const QuorTradeCards& cards() const { return m_cards; }

signals:
    void changed();

private:
    // Follows a change of the model: a new snapshot closes the cards; the end of an action or a new
    // snapshot chooses the partner again.
    void observe();
    void openCard(const std::string& id, bool own);
    void rebuild();

    QPointer<QuorTradeModel> m_model;
    QString m_peerName;
    std::function<void(const QString&)> m_onHighlight;
    std::function<void()> m_onExit;
    QuorTradeCards m_cards;
    QUuid m_snapshotID;
    bool m_busy = false;
    PrylPanelContent m_content;
};

} // namespace quorhost
