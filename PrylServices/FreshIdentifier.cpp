/*
 * Turns a random Qt UUID into text; Id128 omits braces and hyphens.
 */
#include "PrylServices/FreshIdentifier.hpp"

#include <QUuid>

namespace prylservices {

std::string freshIdentifier()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

} // namespace prylservices
