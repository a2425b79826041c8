#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A strict JSON reader that hands out what it reads as events, in document order, without building a tree.
// It takes exactly what the platform's JSON reader takes (RFC 8259 with valid UTF-8 in texts, an optional
// byte order mark, no comments, nesting no deeper than `platform::deepestJson`) and reports numbers as
// nlohmann::json's parser does; a presence frame is read with it because a full roster is half a megabyte.
namespace prylpresence::jsonevents {

// The consumer of the events. Returning false from any of them stops the reading and refuses the text.
class Events {
public:
    virtual ~Events() = default;

    virtual bool null() = 0;
    virtual bool boolean(bool value) = 0;
    // A negative integer within 64 signed bits.
    virtual bool integer(std::int64_t value) = 0;
    // A non-negative integer within 64 unsigned bits.
    virtual bool unsignedInteger(std::uint64_t value) = 0;
    // Any other number: one with a fraction or an exponent, or an integer past those ranges; always finite.
    virtual bool floating(double value) = 0;
    // Texts and member names, unescaped; the consumer may take the text away.
    virtual bool text(std::string& value) = 0;
    virtual bool key(std::string& name) = 0;
    virtual bool startObject() = 0;
    virtual bool endObject() = 0;
    virtual bool startArray() = 0;
    virtual bool endArray() = 0;
};

// True when `text` is one JSON value, surrounded by nothing but white space (a NUL byte after it ends the
// text), and every event accepted it.
bool read(std::string_view text, Events& events);

} // namespace prylpresence::jsonevents
