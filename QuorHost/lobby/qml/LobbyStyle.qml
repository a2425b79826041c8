import QtQuick

// The lobby's colours and the glyphs that stand for its symbols.
QtObject {
    readonly property color background: "#0b0a12"
    readonly property color card: "#171421"
    readonly property color inset: "#221c32"
    readonly property color violet: "#b49aff"
    readonly property color pink: "#f59ac3"
    readonly property color text: "#f4f1ff"
    readonly property color muted: "#a7a0bc"
    // Card outlines and the tab bar's top line.
    readonly property color outline: Qt.rgba(violet.r, violet.g, violet.b, 0.14)
    readonly property color secondary: "#bdb6d3"
    // Disabled controls' text.
    readonly property color dimmed: "#6f6987"
    readonly property color alert: "orange"
    // Actions that remove or stop something, readable on the dark cards.
    readonly property color destructive: "#ff6b6b"

    function symbol(name) {
        const glyphs = {
            "info.circle": "ℹ", "gearshape": "⚙", "plus": "+", "xmark": "✕", "chevron.right": "›",
            "chevron.left": "‹", "wifi.slash": "⚠", "sparkles": "✨", "sparkle": "✦",
            "shield.lefthalf.filled": "⛨", "person.crop.square.fill": "◼", "flag.checkered": "⚑",
            "checkmark.circle": "✓", "checkmark.circle.fill": "✔", "arrow.down.circle": "⤓",
            "arrow.clockwise": "↻", "map.fill": "⌖", "play.fill": "▶", "checkmark.shield.fill": "✔",
            "person.crop.circle.badge.checkmark": "☺", "person.crop.square": "◻", "trophy": "♛",
            "person.2": "⚇", "chart.bar": "▥", "person.2.fill": "⚉", "person.fill": "●", "moon.stars": "☾",
            "exclamationmark.circle": "⚠", "chart.bar.xaxis": "▥", "seal": "✪", "person.3": "⚉",
            "circle.dotted": "◌", "clock": "◷", "bolt.shield": "⚡", "arrowtriangle.up.fill": "▲",
            "arrowtriangle.down.fill": "▼", "lock.fill": "🔒", "lock.bubble": "💬", "arrow.up.circle.fill": "⬆",
            "checkmark.shield": "✔", "arrow.triangle.2.circlepath": "⟳", "circle.slash": "⊘",
            "ferry": "⛴", "arrow.right.circle.fill": "➜"
        }
        return glyphs[name] || ""
    }
}
