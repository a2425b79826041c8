/*
 * Turns the lines of a response head into a status and a list of fields, keeping its state between
 * calls. Until the head is complete, each line is counted against the size limit, then taken as
 * the status line if no status is held yet, else as the blank line that ends a head, a folded
 * continuation or a named field.
 */
#include "PrylNetwork/HTTPHeadReader.hpp"

#include <QByteArrayView>

#include <algorithm>
#include <charconv>

namespace prylnetwork {

namespace {

constexpr std::string_view whiteSpace = " \t";

std::string_view trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::string_view withoutLineEnding(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// "HTTP/1.1 200 OK" or "HTTP/2 200": the three digits after the version.
std::optional<int> statusOf(std::string_view line)
{
    auto space = line.find(' ');
    // The size test guarantees three bytes after the space: in "HTTP/2 200" the space is at index
    // 6, so 10 bytes are needed.
    if (!line.starts_with("HTTP/") || space == std::string_view::npos || line.size() < space + 4)
        return std::nullopt;
    int status = 0;
    auto digits = line.substr(space + 1, 3);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    // from_chars stops at the first non-digit, so "20x" ends early and is refused; "099" parses
    // but fails the lower bound.
    if (error != std::errc() || end != digits.data() + digits.size() || status < 100)
        return std::nullopt;
    return status;
}

} // namespace

HTTPHeadReader::Step HTTPHeadReader::read(std::string_view line)
{
    if (complete_)
        return Step::complete;
    bytes_ += line.size();
    if (bytes_ > maximumBytes)
        return Step::refused;
    line = withoutLineEnding(line);
    if (!status_) {
        status_ = statusOf(line);
        return status_ ? Step::reading : Step::refused;
    }
    if (line.empty()) {
        // The reset also clears the byte count and the held length, so after a 103 head the next
        // line must be a status line and limits start afresh.
        if (*status_ < 200) {
            *this = HTTPHeadReader();
            return Step::reading;
        }
        complete_ = true;
        return Step::complete;
    }
    if (whiteSpace.find(line.front()) != std::string_view::npos) {
        // A folded line continues the previous field's value.
        if (!fields_.empty())
            fields_.back().second += " " + std::string(trimmed(line));
        return Step::reading;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        const auto name = line.substr(0, colon);
        const auto value = trimmed(line.substr(colon + 1));
        if (QByteArrayView(name).compare("content-length", Qt::CaseInsensitive) == 0 && !acceptsLength(value))
            return Step::refused;
        fields_.emplace_back(name, value);
    }
    return Step::reading;
}

bool HTTPHeadReader::acceptsLength(std::string_view value)
{
    // A field may hold a list, "42, 42".
    for (std::size_t start = 0; start <= value.size();) {
        // Without a further comma, min() cuts at the end of the value, and start then moves past
        // it to end the loop. An empty value still counts as one empty member.
        const auto end = std::min(value.find(',', start), value.size());
        const auto member = trimmed(value.substr(start, end - start));
        // Members are compared as text, not as numbers: "42, 42" passes, "42, 042" is refused.
        if (!length_)
            length_ = member;
        else if (*length_ != member)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace prylnetwork
