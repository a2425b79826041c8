#pragma once

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonInteger.hpp"

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// One JSON object of a trade journal record, read member by member in key order by the record's decoders:
// from a JSON tree, or straight from canonical text, with no tree, where every member must come as the
// writer writes it. A decoder reads each member it knows, in that order, and then calls `end`, which
// refuses a member more.
//
// From a tree every failure is a nlohmann::json exception. From text, anything not written as the writer
// writes it throws JournalObjectReader::OtherText, for the caller to read the text as a tree instead, and a
// value the decoder refuses throws as it does from a tree. A reader of text shares its cursor with the
// readers of the objects around it: the inner one is read to its end before the outer goes on.
class JournalObjectReader {
public:
    struct OtherText { };

    // Implicit, so that every decoder also takes a tree, as the readers of service JSON pass one.
    JournalObjectReader(const nlohmann::json& object);
    // The object at `cursor`.
    static JournalObjectReader atCursor(platform::PlainCanonicalCursor& cursor);

    std::string text(std::string_view key);
    std::optional<std::string> optionalText(std::string_view key);
    template <std::integral Integer> Integer integer(std::string_view key)
    {
        return platform::getJsonInteger<Integer>(number(key));
    }
    // Base64 text as the writer writes it, with no bits its bytes do not fill.
    std::vector<std::uint8_t> bytes(std::string_view key);
    JournalObjectReader object(std::string_view key);
    // A value another module's codec reads from a tree, as a tree.
    std::optional<nlohmann::json> optionalTree(std::string_view key);
    // The key of an object's one member, which tells its case.
    std::string_view caseKey();
    void end();

private:
    explicit JournalObjectReader(platform::PlainCanonicalCursor& cursor);

    // Moves past `key` in text and gives the tree's member in a tree.
    const nlohmann::json* member(std::string_view key);
    bool hasMember(std::string_view key) const;
    nlohmann::json number(std::string_view key);
    std::string_view textAt(const nlohmann::json* member);

    const nlohmann::json* m_tree = nullptr;
    platform::PlainCanonicalCursor* m_cursor = nullptr;
    std::size_t m_read = 0;
};

} // namespace pryltradestorage
