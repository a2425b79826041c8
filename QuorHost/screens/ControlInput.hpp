#pragma once

#include "ControlLayout.hpp"

#include <map>
#include <optional>

namespace quorhost {

// The fingers (and accessibility pulses) on the on-screen controls and the key set last reported. A touch
// keeps the area it began in for its whole life. Main thread.
class ControlInput {
public:
    enum class Area { pad, buttons };

    struct Touch {
        Area area;
        prylcore::GBAKeys keys;
    };

    // A change of the pressed set: the set itself and the gameplay keys it newly presses (those that give
    // press feedback; Select and Start never do).
    struct Emission {
        prylcore::GBAKeys keys;
        prylcore::GBAKeys newlyPressed;
    };

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    prylcore::GBAKeys keys() const;
    prylcore::GBAKeys emitted() const { return m_emitted; }

    // A finger went down: a pad touch inside the pad circle (even in its dead zone), a button touch over a
    // button, otherwise ignored. Nothing while disabled.
    void begin(int touchID, QPointF point, const ControlLayout& layout);
    // A recorded finger moved; its area never changes, and a button touch over no button presses nothing.
    void move(int touchID, QPointF point, const ControlLayout& layout);
    void end(int touchID);
    // Holds a key for a moment (accessibility activation); false while disabled.
    bool beginPulse(int pulseID, prylcore::GBAKeys key);
    void endPulse(int pulseID);
    void clear();

    // The pressed set when it differs from the one last reported, which it then becomes.
    std::optional<Emission> takeEmission();

private:
    std::map<int, Touch> m_touches;
    std::map<int, prylcore::GBAKeys> m_pulses;
    bool m_enabled = true;
    prylcore::GBAKeys m_emitted;
};

} // namespace quorhost
