#pragma once

#include <QString>

#include <string>

namespace quorhost {

// A model's UTF-8 text as the screens show it.
inline QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace quorhost
