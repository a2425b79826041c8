#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace prylfeatures {

// The texts the area tracker shows for each area record of a run.
class NuzlockeAreaTracker {
public:
    NuzlockeAreaTracker() = delete;

    // The area's title from its key ("static:" and an encounter, or "area:" and a map section number) and the
    // cartridge it belongs to.
    static std::string title(std::string_view rom, std::string_view areaKey);
    // What became of the area's one catch, from the status the service reports.
    static std::string outcome(const std::optional<std::string>& status);
};

} // namespace prylfeatures
