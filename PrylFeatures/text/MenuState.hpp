#pragma once

#include <string>

namespace prylfeatures {

// The menu item under the cursor: the screen shown, a key that changes with the item and its values, and
// the sentence that says it.
struct MenuState {
    std::string screen;
    std::string key;
    std::string speech;

    bool operator==(const MenuState&) const = default;
};

} // namespace prylfeatures
