#include "PrylNetwork/HTTPHeadReader.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using prylnetwork::HTTPHeadReader;
using Step = HTTPHeadReader::Step;

std::string_view withoutSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isContentLength(std::string_view name)
{
    constexpr std::string_view wanted = "content-length";
    return std::ranges::equal(
        name, wanted, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The status of a line "HTTP/<version> <three digits>...", at least 100; none for any other line.
std::optional<int> statusLine(std::string_view line)
{
    const auto space = line.find(' ');
    if (!line.starts_with("HTTP/") || space == std::string_view::npos || line.size() < space + 4)
        return std::nullopt;
    int status = 0;
    for (const char digit : line.substr(space + 1, 3)) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        status = status * 10 + (digit - '0');
    }
    return status >= 100 ? std::optional(status) : std::nullopt;
}

// The reader's rules written out plainly, one line at a time: what it must answer to each line and the
// head it must give once complete.
class ExpectedHead {
public:
    Step read(std::string_view line)
    {
        bytes_ += line.size();
        if (bytes_ > HTTPHeadReader::maximumBytes)
            return Step::refused;
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!status_) {
            status_ = statusLine(line);
            return status_ ? Step::reading : Step::refused;
        }
        if (line.empty()) {
            if (*status_ >= 200)
                return Step::complete;
            *this = ExpectedHead();
            return Step::reading;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (!fields_.empty())
                fields_.back().second += " " + std::string(withoutSpaces(line));
            return Step::reading;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return Step::reading;
        const auto name = line.substr(0, colon);
        const auto value = withoutSpaces(line.substr(colon + 1));
        if (isContentLength(name)) {
            for (std::size_t start = 0; start <= value.size();) {
                const auto end = std::min(value.find(',', start), value.size());
                const std::string member(withoutSpaces(value.substr(start, end - start)));
                if (!length_)
                    length_ = member;
                else if (*length_ != member)
                    return Step::refused;
                start = end + 1;
            }
        }
        fields_.emplace_back(name, value);
        return Step::reading;
    }

    prylnetwork::HTTPHead head() const { return { *status_, fields_ }; }

private:
    std::optional<int> status_;
    std::optional<std::string> length_;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::size_t bytes_ = 0;
};

} // namespace

// The input's lines, each with its line ending, are handed to the reader as the HTTP stack hands them over.
// Every answer is the one its rules give: refused for a head past its size limit, a first line that is no
// status line, or a Content-Length that disagrees with an earlier one; complete at the end of the first
// head that is not interim, with the final status and fields, and complete for every line after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    HTTPHeadReader reader;
    ExpectedHead expected;
    std::optional<prylnetwork::HTTPHead> completed;
    while (!input.empty()) {
        const auto end = std::min(input.find('\n'), input.size() - 1) + 1;
        const auto line = input.substr(0, end);
        input.remove_prefix(end);
        const Step step = reader.read(line);
        if (completed) {
            if (step != Step::complete || reader.head() != *completed)
                std::abort();
            continue;
        }
        if (step != expected.read(line))
            std::abort();
        if (step == Step::refused)
            return 0;
        if (step == Step::complete) {
            completed = reader.head();
            if (*completed != expected.head() || completed->status() < 200)
                std::abort();
        }
    }
    return 0;
}
