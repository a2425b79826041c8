#pragma once

#include <QString>

#include <string>

// The operator console's small text rules.
namespace quorhost::adminconsole {

// Without whitespace and line breaks at either end.
std::string trimmed(const std::string& text);
// Each space-separated word with its first letter in capitals and the rest in lower case.
std::string titleCased(const std::string& text);
// Not blank once trimmed, and at most `maximum` characters as the user perceives them.
bool acceptableText(const QString& text, int maximum);
// Whether `search` is found in `text` ignoring case; an empty search is found everywhere.
bool matchesSearch(const QString& text, const QString& search);

} // namespace quorhost::adminconsole
