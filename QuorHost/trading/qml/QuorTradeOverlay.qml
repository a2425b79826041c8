import QtQuick
import Quor
import "../../qml"

// The trade screen over the running game: its menu in the in-game window panel, which takes the mouse,
// the keyboard map and the handheld keys handed to it as every menu over the game does. Names, Pokémon
// cards and request notes come from other players and the service; the panel shows them as plain text.
PrylTouchPanel {
    required property PrylTradeOverlayView trade

    objectName: "trade-overlay"
    title: trade.title
    info: trade.info
    options: trade.options
    compactActions: trade.compactActions
    contentID: trade.contentID
    pinnedActionIDs: trade.pinnedActionIDs
    onSelect: id => trade.select(id)
    onHighlight: text => trade.highlight(text)
}
