#pragma once

#include "QuorHost/player/meeting/PrylInteractionTarget.hpp"
#include "QuorHost/screens/PrylMeetingMenus.hpp"
#include "QuorHost/social/PrylSocialExchangeOverlayView.hpp"
#include "QuorHost/trading/PrylTradeOverlayView.hpp"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace quorhost {

class PlayerModel;

// The menu the player screen draws over the running game with the window panel, read from the player
// model: while a meeting is open, its evolution move question, else its evolution result, else the meeting
// menu on its first page, the trade screen on its trade pages or the exchange on its exchange page;
// otherwise the follower's talk, or else the harbour's ferry ticket menu. Hands a chosen option id back to
// the model or to the trade or exchange view. Main thread.
class PrylMenuSlot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    // "interaction", "evolutionMove", "evolutionResult", "trade", "exchange", "followerTalk", "ferryTicket",
    // or empty while no menu is over the game.
    Q_PROPERTY(QString menu READ menu NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList info READ info NOTIFY changed)
    // Maps of "id", "title", "enabled" and "detail", as the panel takes them.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    Q_PROPERTY(bool compactActions READ compactActions NOTIFY changed)
    Q_PROPERTY(QString contentID READ contentID NOTIFY changed)
    Q_PROPERTY(QStringList pinnedActionIDs READ pinnedActionIDs NOTIFY changed)
    // Whether the menu takes choices yet: the meeting menu only once the game stands still under it.
    Q_PROPERTY(bool takesChoices READ takesChoices NOTIFY changed)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    using QObject::QObject;

    PlayerModel* player() const;
    void setPlayer(PlayerModel* player);
    QString menu() const { return m_menu; }
    QString title() const { return m_content.title; }
    QStringList info() const { return m_content.info; }
    QVariantList options() const { return panelOptionMaps(m_content); }
    bool compactActions() const { return m_content.compactActions; }
    QString contentID() const { return m_content.contentID.value_or(QString()); }
    QStringList pinnedActionIDs() const { return panelPinnedActionIDs(m_content); }
    bool takesChoices() const { return m_takesChoices; }

    Q_INVOKABLE void choose(const QString& id);
    // Announces a pressed row's text, through the trade view while it is shown.
    Q_INVOKABLE void highlight(const QString& text);

signals:
    void playerChanged();
    void changed();

private:
    void reevaluate();
    // The trade or exchange view of the open meeting's page, kept while the page stays, so that the cards
    // it opened stay open; none on any other page.
    void followPage();

    QPointer<PlayerModel> m_player;
    // The meeting and page the views below were made for.
    std::optional<std::pair<QUuid, PrylInteractionPage>> m_viewedPage;
    QPointer<PrylTradeOverlayView> m_tradeView;
    QPointer<PrylSocialExchangeOverlayView> m_exchangeView;
    // A trade or exchange view's choice runs.
    bool m_choosing = false;
    QString m_menu;
    PrylPanelContent m_content;
    bool m_takesChoices = false;
};

} // namespace quorhost
