/*
 * Turns the argument list into options in one left-to-right pass that ends at the first error,
 * then checks the one rule that needs the whole line. Failures come back as text with the usage
 * appended.
 */
#include "QuorHost/app/AppOptions.hpp"

namespace quorhost {

namespace {

const QString usage = QStringLiteral(
    "Usage: tellurim [--service-profile profile.json] [--quit-after-first-frame game.gba] [game.gba]");

} // namespace

AppOptions AppOptions::parse(const QStringList& arguments)
{
    AppOptions options;
    // Index 0 is the program itself.
    for (qsizetype index = 1; index < arguments.size() && !options.error; ++index) {
        const QString& argument = arguments[index];
        if (argument == QLatin1String("--quit-after-first-frame"))
            options.quitAfterFirstFrame = true;
        else if (argument == QLatin1String("--service-profile") && index + 1 < arguments.size())
            options.serviceProfile = arguments[++index];
        else if (argument == QLatin1String("--service-profile"))
            options.error
                = QStringLiteral("--service-profile needs the path of a profile file. %1").arg(usage);
        else if (argument.startsWith(QLatin1String("--")) || options.game)
            options.error = QStringLiteral("Unknown argument \"%1\". %2").arg(argument, usage);
        else
            options.game = argument;
    }
    // Checked after the loop because the game may stand on either side of the option: "game.gba
    // --quit-after-first-frame" passes too.
    if (!options.error && options.quitAfterFirstFrame && !options.game)
        options.error = QStringLiteral("--quit-after-first-frame needs a game file to play. %1").arg(usage);
    return options;
}

} // namespace quorhost
