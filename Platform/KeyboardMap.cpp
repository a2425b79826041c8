/*
 * Maps one Qt key code to one key register bit; it keeps no state, so combining keys held together
 * is left to the caller.
 */
#include "Platform/KeyboardMap.hpp"

#include <Qt>

namespace platform {

std::uint16_t handheldKeyForKeyboard(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_X:
        return HandheldKey::a;
    case Qt::Key_Z:
        return HandheldKey::b;
    case Qt::Key_Backspace:
        return HandheldKey::select;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return HandheldKey::start;
    case Qt::Key_Right:
        return HandheldKey::right;
    case Qt::Key_Left:
        return HandheldKey::left;
    case Qt::Key_Up:
        return HandheldKey::up;
    case Qt::Key_Down:
        return HandheldKey::down;
    case Qt::Key_S:
        return HandheldKey::r;
    case Qt::Key_A:
        return HandheldKey::l;
    // Zero has no bit set, so ORing an unmapped key into a set of held keys changes nothing.
    default:
        return 0;
    }
}

} // namespace platform
