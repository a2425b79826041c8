#include "QuorHost/app/AppOptions.hpp"

namespace quorhost {

AppOptions AppOptions::parse(const QStringList& arguments)
{
    AppOptions options;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument == QLatin1String("--quit-after-first-frame"))
            options.quitAfterFirstFrame = true;
        else if (argument.startsWith(QLatin1String("--")) || options.game)
            options.error
                = QStringLiteral("Unknown argument \"%1\". Usage: tellurim [--quit-after-first-frame] "
                                 "[game.gba]")
                      .arg(argument);
        else
            options.game = argument;
    }
    return options;
}

} // namespace quorhost
