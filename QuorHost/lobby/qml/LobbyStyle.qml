import QtQuick

// The lobby's colours and the glyphs that stand for its symbols.
QtObject {
    readonly property color background: "#141020"
    readonly property color card: "#211a33"
    readonly property color inset: "#2e2546"
    readonly property color violet: "#8f72ff"
    readonly property color pink: "#ff5fa8"
    readonly property color text: "#f4f0ff"
    readonly property color muted: "#a79fc2"
    readonly property color secondary: "#bdb6d3"
    readonly property color alert: "orange"

    function symbol(name) {
        const glyphs = {
            "info.circle": "ℹ", "gearshape": "⚙", "plus": "+", "xmark": "✕", "chevron.right": "›",
            "chevron.left": "‹", "wifi.slash": "⚠", "sparkles": "✨", "sparkle": "✦",
            "shield.lefthalf.filled": "⛨", "person.crop.square.fill": "◼", "flag.checkered": "⚑",
            "checkmark.circle": "✓", "checkmark.circle.fill": "✔", "arrow.down.circle": "⤓",
            "arrow.clockwise": "↻", "map.fill": "⌖", "play.fill": "▶", "checkmark.shield.fill": "✔",
            "person.crop.circle.badge.checkmark": "☺", "person.crop.square": "◻", "trophy": "♛",
            "person.2": "⚇", "chart.bar": "▥"
        }
        return glyphs[name] || ""
    }
}
