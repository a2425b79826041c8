#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The one canonical text of a JSON value: object keys sorted, no insignificant whitespace, slashes not
// escaped, UTF-8 kept as is. Every digest over JSON is taken over these bytes. Throws
// nlohmann::json::type_error when a string is not valid UTF-8.
std::string canonicalJson(const nlohmann::json& value);

// Whether `text` is `canonicalJson(value)`; not when the value has no canonical text. Texts of the plainest
// kind (printable ASCII without escapes, integers, no floating-point numbers or binary values) are
// compared as they are written, without writing them.
bool isCanonicalJsonOf(std::string_view text, const nlohmann::json& value);

// The value nlohmann's parser makes of canonical text of the plainest kind (objects with their keys in
// strictly ascending order, texts of plain bytes, integers in their shortest form, no whitespace),
// read by a shorter path; none for any other text, valid JSON or not. `parseJson` reads the rest.
std::optional<nlohmann::json> plainCanonicalJson(std::string_view text);

// Reads canonical text of the plainest kind piece by piece, in the order it is written, for a reader that
// knows what comes next and needs no tree of it. A read that gives nothing found other text; the cursor
// is of no further use after it.
class PlainCanonicalCursor {
public:
    explicit PlainCanonicalCursor(std::string_view text)
        : m_text(text)
    {
    }

    // Takes `piece` when the text goes on with it.
    bool take(std::string_view piece)
    {
        if (!startsWith(piece))
            return false;
        m_at += piece.size();
        return true;
    }
    // Whether the text goes on with `piece`.
    bool startsWith(std::string_view piece) const
    {
        return m_text.size() - m_at >= piece.size() && m_text.compare(m_at, piece.size(), piece) == 0;
    }
    // A string of plain bytes (printable ASCII but the quote and the backslash), without its quotes.
    std::optional<std::string_view> text();
    // An integer as nlohmann's parser reads it: a non-negative one unsigned, a negative one signed.
    std::optional<nlohmann::json> integer();
    // Any value, as `plainCanonicalJson` reads it.
    std::optional<nlohmann::json> value() { return value(0); }
    bool atEnd() const { return m_at == m_text.size(); }

private:
    std::optional<nlohmann::json> value(int depth);
    std::optional<nlohmann::json> object(int depth);
    std::optional<nlohmann::json> array(int depth);

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace platform
