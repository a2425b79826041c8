#pragma once

#include <QtCore/QString>

#include <string_view>
#include <vector>

namespace prylreading {

// Text as user-perceived characters (extended grapheme clusters) and their Unicode classes. A character
// is a letter, a number or a digit when its first code point is.
QString fromUtf8(std::string_view text);
std::vector<QString> characters(const QString& text);
// The first code point of `character`, or 0 when it is empty.
char32_t firstCodePoint(const QString& character);
bool isLetter(const QString& character);
bool isNumber(const QString& character);
bool isDigit(const QString& character);
// The letters of `text`, in order.
QString letters(const QString& text);
// Whether `text` equals its own full upper-casing.
bool isUpperCase(const QString& text);
// `text` split on the space character alone, empty pieces dropped.
std::vector<QString> words(const QString& text);

} // namespace prylreading
