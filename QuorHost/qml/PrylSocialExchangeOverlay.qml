import QtQuick
import Quor

// The social exchange over the running game: its menu in the in-game window panel, which takes the mouse,
// the keyboard map and the handheld keys handed to it as every menu over the game does. The names, moves,
// items and status lines come from the other player and the service; the panel shows them as plain text.
PrylTouchPanel {
    required property PrylSocialExchangeOverlayView exchange

    objectName: "social-exchange-overlay"
    title: exchange.title
    info: exchange.info
    options: exchange.options
    compactActions: exchange.compactActions
    contentID: exchange.contentID
    pinnedActionIDs: exchange.pinnedActionIDs
    onSelect: id => exchange.choose(id)
}
