/*
 * Keeps the keys of each finger and pulse apart and reports their union when it differs from the
 * last report. Touches and pulses are edited by ID, and nothing is announced by those edits: a
 * caller has to ask takeEmission afterwards to learn of a change.
 */
#include "ControlInput.hpp"

namespace quorhost {

using prylcore::GBAKeys;

void ControlInput::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // m_emitted stays as it was, so the next takeEmission still reports the release of keys that
    // were held.
    if (!enabled)
        clear();
}

GBAKeys ControlInput::keys() const
{
    GBAKeys keys;
    for (const auto& [id, touch] : m_touches)
        keys |= touch.keys;
    for (const auto& [id, pulse] : m_pulses)
        keys |= pulse;
    return keys;
}

void ControlInput::begin(int touchID, QPointF point, const ControlLayout& layout)
{
    if (!m_enabled)
        return;
    if (layout.padCircleContains(point)) {
        // A touch in the dead zone is recorded with no keys, so that a later move can press a
        // direction.
        m_touches[touchID] = { Area::pad, layout.padKeys(point) };
    } else if (auto key = layout.buttonKey(point)) {
        m_touches[touchID] = { Area::buttons, *key };
    }
}

void ControlInput::move(int touchID, QPointF point, const ControlLayout& layout)
{
    auto touch = m_touches.find(touchID);
    if (!m_enabled || touch == m_touches.end())
        return;
    touch->second.keys = touch->second.area == Area::pad ? layout.padKeys(point)
                                                         : layout.buttonKey(point).value_or(GBAKeys());
}

void ControlInput::end(int touchID)
{
    m_touches.erase(touchID);
}

bool ControlInput::beginPulse(int pulseID, GBAKeys key)
{
    if (!m_enabled)
        return false;
    m_pulses[pulseID] = key;
    return true;
}

void ControlInput::endPulse(int pulseID)
{
    m_pulses.erase(pulseID);
}

void ControlInput::clear()
{
    m_touches.clear();
    m_pulses.clear();
}

std::optional<ControlInput::Emission> ControlInput::takeEmission()
{
    const GBAKeys pressed = keys();
    if (pressed == m_emitted)
        return std::nullopt;
    static constexpr GBAKeys feedbackKeys { GBAKeys::a, GBAKeys::b, GBAKeys::l, GBAKeys::r, GBAKeys::up,
        GBAKeys::down, GBAKeys::left, GBAKeys::right };
    // With A last reported and A, B and Start now held, this is B alone.
    const GBAKeys newly = pressed.subtracting(m_emitted) & feedbackKeys;
    m_emitted = pressed;
    return Emission { pressed, newly };
}

} // namespace quorhost
