#pragma once

#include <string>
#include <string_view>

namespace prylfeatures {

// Fixed pronunciations of game names for the remote voice `kokoro`. Callable from any thread.
struct Pronunciation {
    Pronunciation() = delete;

    // `text` (UTF-8) with every known name, matched whole and in any case, written as the voice's inline
    // markup "[" name "](/" phonemes "/)"; the name stays as written.
    static std::string applying(std::string_view text);
};

} // namespace prylfeatures
