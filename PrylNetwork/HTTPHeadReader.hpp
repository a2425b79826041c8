#pragma once

#include "PrylNetwork/HTTPEvent.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prylnetwork {

// Reads a response head from its lines as the HTTP stack hands them over, one line at a time.
// Interim (1xx) heads are skipped; a head larger than maximumBytes is refused as soon as it grows past
// it, so a server cannot make the client hold an endless head.
class HTTPHeadReader {
public:
    static constexpr std::size_t maximumBytes = 64 * 1024;

    enum class Step {
        reading, // more lines are needed
        complete, // the final head has ended: head() holds it
        refused, // too large, or not a status line where one must be
    };

    // One line as received, with its line ending. Lines after the final head (trailers) are ignored.
    Step read(std::string_view line);

    // The final head; only after read() reported complete.
    HTTPHead head() const { return HTTPHead(status_.value_or(0), fields_); }

private:
    std::optional<int> status_;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::size_t bytes_ = 0;
    bool complete_ = false;
};

} // namespace prylnetwork
