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
// it, so a server cannot make the client hold an endless head. A head whose Content-Length fields or
// list members disagree is refused: the body's end would depend on which one a reader believes.
class HTTPHeadReader {
public:
    static constexpr std::size_t maximumBytes = 64 * 1024;

    enum class Step {
        reading, // more lines are needed
        complete, // the final head has ended: head() holds it
        refused, // too large, not a status line where one must be, or two different lengths
    };

    // One line as received, with its line ending. Lines after the final head (trailers) are ignored.
    Step read(std::string_view line);

    // The final head; only after read() reported complete.
    HTTPHead head() const { return HTTPHead(status_.value_or(0), fields_); }

private:
    bool acceptsLength(std::string_view value);

    std::optional<int> status_;
    std::optional<std::string> length_; // the Content-Length every later value must repeat
    std::vector<std::pair<std::string, std::string>> fields_;
    std::size_t bytes_ = 0;
    bool complete_ = false;
};

} // namespace prylnetwork
