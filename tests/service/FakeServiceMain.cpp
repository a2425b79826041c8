#include "tests/service/FakeCartridgeNames.hpp"
#include "tests/service/FakeProfileService.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/FakeServiceIdentity.hpp"
#include "tests/service/FakeServiceStore.hpp"
#include "tests/service/SignalAction.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// What to tell when the folder or one of its database's files cannot be written (a read-only file system, or
// a file made read-only); none when all can.
std::optional<QString> unwritable(const QString& folder)
{
    const auto writable
        = [](const QString& path) { return ::access(QFile::encodeName(path).constData(), W_OK) == 0; };
    if (!writable(folder))
        return QStringLiteral("The local service's folder %1 cannot be written: make it writable, then start "
                              "the service again.")
            .arg(QDir::toNativeSeparators(folder));
    for (const char* suffix : { "", "-wal", "-shm" }) {
        const QFileInfo file(folder + "/state.sqlite" + suffix);
        if (file.exists() && !writable(file.filePath()))
            return QStringLiteral(
                "The local service's folder %1 cannot be written: its file %2 is read-only; "
                "make it writable, then start the service again.")
                .arg(QDir::toNativeSeparators(folder), file.fileName());
    }
    return std::nullopt;
}

void writeProfile(const fakeservice::FakeProfileService& service, const QString& path)
{
    QSaveFile profile(path);
    const QByteArray json
        = QByteArray::fromStdString(service.serverProfile("account-login").toJson().dump(2));
    if (!profile.open(QIODevice::WriteOnly) || profile.write(json) != json.size() || !profile.commit())
        throw std::runtime_error(QStringLiteral("The service profile could not be written to %1: %2")
                                     .arg(path, profile.errorString())
                                     .toStdString());
}

// The save `path` holds, of the region `name`'s cartridge, for --visited; throws std::runtime_error saying
// what is wrong with it.
std::pair<prylservices::ServiceGameRegion, QByteArray> visitedSave(const QString& name, const QString& path)
{
    const auto region = prylservices::ServiceGameRegion::fromRawValue(name.toStdString());
    if (!region)
        throw std::runtime_error(
            QStringLiteral("--visited names the region \"%1\", which is not a region of the world.")
                .arg(name)
                .toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("The visited save %1 could not be read: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    const QByteArray image = file.readAll();
    const auto refuse = [&](const QString& why) {
        return std::runtime_error(
            QStringLiteral("The visited save %1 is not a save of %2's cartridge: %3. Give a save file of "
                           "131,072 bytes that the game wrote.")
                .arg(path, name, why)
                .toStdString());
    };
    if (image.size() != static_cast<qsizetype>(fakeservice::FakeSaveCustody::imageBytes))
        throw refuse(QStringLiteral("it holds %1 bytes").arg(image.size()));
    if (!fakeservice::FakeSaveCustody::lineage(image))
        throw refuse(QStringLiteral("it holds no trainer"));
    if (const auto* layout = prylruntime::GameSaveProfile::matching(region->romSHA1())) {
        try {
            layout->validate(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
        } catch (const std::exception& failure) {
            throw refuse(QString::fromUtf8(failure.what()));
        }
    }
    return { *region, image };
}

const char* const usage
    = "Usage: tellurim-service-fake [options] profile.json\n"
      "Serves the service fake on 127.0.0.1 and writes the service profile that pins its key to "
      "profile.json.\n"
      "  --data folder                  keep the state, key and certificate in folder\n"
      "  --operator login               the account of that login (now or once made) is an operator\n"
      "  --stand-in region rom-sha1     a test cartridge plays as that region's cartridge\n"
      "  --library folder               the app's game library: a trade names the Pokémon it delivers by\n"
      "                                 the receiving game's species names, read from its cartridge there\n"
      "  --classic-regions              the replacement regions are not open: new characters are made in\n"
      "                                 the classic ones\n"
      "  --ferry-mode off|recovery|enabled\n"
      "                                 the mode the durable ferry's capabilities report (off)\n"
      "  --ferry-unavailable action     refuse the durable ferry's first request of that action (for\n"
      "                                 instance download) as a service briefly unavailable would\n"
      "  --battle-rom rom-sha1          every link battle runs on that cartridge\n"
      "  --hold-social-reply action name\n"
      "                                 carry out the first social exchange request with that action from\n"
      "                                 the character of that name, but never answer it (for tests of an "
      "app\n"
      "                                 or a service that dies at that step)\n"
      "  --hold-trade-reply action name the same for the trade ledger's request with that action\n"
      "  --withhold-chat-echo player-id relay that character's chat lines to the others, never back to\n"
      "                                 it (for tests of a writer whose answer was lost)\n"
      "  --battle-relay-fault match word\n"
      "                                 relay one key word of one match altered\n"
      "  --visited region save-file     characters made elsewhere already hold that save of region\n"
      "  --request-seconds seconds      a trade request stays open that long (600)\n"
      "  --session-seconds seconds      a sign-in lasts that long (2592000, 30 days)\n"
      "  --join-seconds seconds         a join's credential lasts at most that long (as long as its "
      "sign-in)\n"
      "  --print-presence               also print where each player stands each time its game tells the\n"
      "                                 world, and each chat line relayed: its id, sender and channel,\n"
      "                                 never its text\n"
      "  --help                         show this and exit\n"
      "It prints as it starts and stops, each player entering and leaving the world, each presence\n"
      "connection refused for its credential, and what went wrong, but never what players write.\n"
      "Sent SIGUSR1, it ends every join's credential at once, as their lifetimes running out would.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tellurim/local-service";
    QString profilePath;
    std::vector<std::string> operatorLogins;
    std::optional<std::string> battleROM;
    std::optional<std::string> withheldChatEcho;
    // The road, action and character name of the one reply to hold.
    struct HeldReply {
        fakeservice::FakeProfileService::HeldRoad road;
        std::string action;
        std::string name;
    };
    std::optional<HeldReply> heldReply;
    std::optional<std::string> ferryMode;
    std::vector<std::string> ferryUnavailable;
    bool classicRegions = false;
    bool printPresence = false;
    std::optional<std::int64_t> requestSeconds;
    std::optional<std::int64_t> sessionSeconds;
    std::optional<std::int64_t> joinSeconds;
    std::optional<std::pair<std::size_t, std::size_t>> relayFault;
    std::optional<std::pair<QString, QString>> visited;
    std::vector<QString> libraries;
    bool standIns = false;
};

// The options of the command line; throws UsageError saying what is wrong with them.
Options parseOptions(const QStringList& arguments)
{
    Options options;
    std::optional<QString> profilePath;
    for (qsizetype at = 0; at < arguments.size();) {
        const QString option = arguments[at];
        const auto values = [&](qsizetype count) {
            if (at + count >= arguments.size())
                throw UsageError(
                    QStringLiteral("%1 needs %2 value(s).").arg(option).arg(count).toStdString());
            const QStringList taken = arguments.mid(at + 1, count);
            at += count + 1;
            return taken;
        };
        const auto seconds = [&](const QString& value) {
            bool number = false;
            const std::int64_t given = value.toLongLong(&number);
            if (!number || given < 1)
                throw UsageError(QStringLiteral("%1 needs a whole number of seconds, 1 or more.")
                                     .arg(option)
                                     .toStdString());
            return given;
        };
        if (option == QLatin1String("--data")) {
            options.folder = values(1)[0];
        } else if (option == QLatin1String("--operator")) {
            options.operatorLogins.push_back(values(1)[0].toStdString());
        } else if (option == QLatin1String("--classic-regions")) {
            options.classicRegions = true;
            ++at;
        } else if (option == QLatin1String("--print-presence")) {
            options.printPresence = true;
            ++at;
        } else if (option == QLatin1String("--ferry-mode")) {
            options.ferryMode = values(1)[0].toStdString();
        } else if (option == QLatin1String("--ferry-unavailable")) {
            options.ferryUnavailable.push_back(values(1)[0].toStdString());
        } else if (option == QLatin1String("--battle-rom")) {
            options.battleROM = values(1)[0].toStdString();
        } else if (option == QLatin1String("--hold-social-reply")
            || option == QLatin1String("--hold-trade-reply")) {
            using Road = fakeservice::FakeProfileService::HeldRoad;
            const Road road
                = option == QLatin1String("--hold-social-reply") ? Road::socialExchange : Road::tradeLedger;
            const QStringList given = values(2);
            options.heldReply = { road, given[0].toStdString(), given[1].toStdString() };
        } else if (option == QLatin1String("--withhold-chat-echo")) {
            options.withheldChatEcho = values(1)[0].toStdString();
        } else if (option == QLatin1String("--visited")) {
            const QStringList given = values(2);
            options.visited = { given[0], given[1] };
        } else if (option == QLatin1String("--request-seconds")) {
            options.requestSeconds = seconds(values(1)[0]);
        } else if (option == QLatin1String("--session-seconds")) {
            options.sessionSeconds = seconds(values(1)[0]);
        } else if (option == QLatin1String("--join-seconds")) {
            options.joinSeconds = seconds(values(1)[0]);
        } else if (option == QLatin1String("--battle-relay-fault")) {
            const QStringList given = values(2);
            if (given[0].toUInt() == 0)
                throw UsageError("--battle-relay-fault needs a match number of 1 or more.");
            options.relayFault = { given[0].toUInt(), given[1].toUInt() };
        } else if (option == QLatin1String("--library")) {
            options.libraries.push_back(values(1)[0]);
        } else if (option == QLatin1String("--stand-in")) {
            options.standIns = true;
            const QStringList given = values(2);
            const auto region = prylservices::ServiceGameRegion::fromRawValue(given[0].toStdString());
            if (!region)
                throw UsageError(
                    QStringLiteral("--stand-in names the region \"%1\", which is not a region of "
                                   "the world.")
                        .arg(given[0])
                        .toStdString());
            prylservices::ServiceGameRegion::standIn(*region, given[1].toStdString());
            // The saves of the test cartridges are read as the tests' build of the app reads them, and the
            // nuzlocke build's runs are played under the rules the app plays them under.
            worldprofile::romSHA1();
            worldprofile::secondregion::romSHA1();
            worldprofile::nuzlocke::romSHA1();
        } else if (option.startsWith(QLatin1Char('-'))) {
            throw UsageError(QStringLiteral("Unknown option %1.").arg(option).toStdString());
        } else if (profilePath) {
            throw UsageError("Give one profile file.");
        } else {
            profilePath = option;
            ++at;
        }
    }
    if (!profilePath)
        throw UsageError("Give the file to write the service profile to.");
    options.profilePath = *profilePath;
    return options;
}

// One line as each player enters and leaves the world, and as a presence connection is refused. Players are
// named by their character's name and id; neither is secret to the one running the service.
void watchAttendance(fakeservice::FakePresenceService& presence)
{
    using Attendance = fakeservice::FakePresenceService::Attendance;
    presence.watchAttendance([](Attendance attendance, const auto& player, const std::string& rom) {
        if (attendance == Attendance::refused)
            std::printf(
                "A presence connection was refused: its credential is not one the service accepts.\n");
        else if (attendance == Attendance::entered)
            std::printf("Join: %s (%s) entered the world in the game %s\n", player.name.c_str(),
                player.id.c_str(), rom.c_str());
        else
            std::printf("Leave: %s (%s) left the world\n", player.name.c_str(), player.id.c_str());
        std::fflush(stdout);
    });
}

// Where each player stands and which way it faces, a line each time it tells the presence rooms; each chat
// line the rooms relay, by its id, sender and channel alone: what players write is theirs.
void printPresence(fakeservice::FakePresenceService& presence)
{
    presence.watchPositions([](const std::string& playerID, const nlohmann::json& frame) {
        // The numbers as the client wrote them: a frame may hold anything.
        const auto number = [&frame](const char* key) { return frame.value(key, nlohmann::json()).dump(); };
        if (frame.value("o", nlohmann::json()) == true)
            std::printf("Presence: %s stands at %s, %s on map %s.%s facing %s\n", playerID.c_str(),
                number("x").c_str(), number("y").c_str(), number("g").c_str(), number("m").c_str(),
                number("f").c_str());
        else
            std::printf("Presence: %s is not in the world\n", playerID.c_str());
        std::fflush(stdout);
    });
    presence.watchChat([](const nlohmann::json& line) {
        std::printf("Chat: %s from %s on %s\n", line.value("id", "").c_str(),
            line.value("player", "").c_str(), line.value("channel", "").c_str());
        std::fflush(stdout);
    });
}

} // namespace

// The service fake as a server of its own, for running the app on a machine without a service. It keeps
// its state, key and certificate in a data folder (the user's, unless --data names another), listens on
// 127.0.0.1, writes the service profile that pins its key to the given file, and serves until it is
// stopped. Every change is saved as it is made, so stopping it at any moment loses nothing; stopped by
// SIGTERM or SIGINT, it ends with its whole state in the database file, which alone is then a backup;
// SIGUSR1 ends the join credentials it handed out (FakeProfileService::endJoinCredentials). The
// options (`usage`) serve tests and the local service of `tools/run`: with --stand-in the saves of the
// world cartridge's nuzlocke build are read for their caught lines as the service reads a game's.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    Options options;
    try {
        options = parseOptions(arguments);
    } catch (const UsageError& failure) {
        std::fprintf(stderr, "%s\n%s", failure.what(), usage);
        return 2;
    }
    const QString& folder = options.folder;
    if (!QDir().mkpath(folder)) {
        // Made where it cannot be written (a read-only file system), it is told so.
        QString above = QFileInfo(folder).absolutePath();
        while (!QFileInfo::exists(above) && !QFileInfo(above).isRoot())
            above = QFileInfo(above).absolutePath();
        std::fprintf(stderr, "The local service's folder %s could not be made%s.\n", qPrintable(folder),
            unwritable(above)
                ? qPrintable(" because " + QDir::toNativeSeparators(above) + " cannot be written")
                : "");
        return 1;
    }
    if (const auto readOnly = unwritable(folder)) {
        std::fprintf(stderr, "%s\n", qPrintable(*readOnly));
        return 1;
    }
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(
            stderr, "The local service's folder %s could not be made private to you.\n", qPrintable(folder));
        return 1;
    }
    QLockFile lock(folder + "/lock");
    // Held for as long as the service runs; a lock left by a process that is gone is taken over.
    lock.setStaleLockTime(0);
    if (!lock.tryLock()) {
        std::fprintf(stderr, "Another local service is already using %s.\n", qPrintable(folder));
        return 1;
    }
    try {
        // SIGTERM and SIGINT (as tools/run and Ctrl-C send them) end the event loop once the work in hand is
        // done, so that the store is closed as the fake ends instead of dying with the log beside it.
        const fakeservice::SignalAction stop({ SIGTERM, SIGINT }, [] { QCoreApplication::quit(); });
        const auto& visited = options.visited;
        const auto visit
            = visited ? std::optional(visitedSave(visited->first, visited->second)) : std::nullopt;
        auto identity = fakeservice::FakeServiceIdentity::load(folder);
        if (!identity.notice.empty())
            std::fprintf(stderr, "%s\n", identity.notice.c_str());
        auto store = std::make_unique<fakeservice::FakeServiceStore>(folder + "/state.sqlite");
        if (!store->notice().empty())
            std::fprintf(stderr, "%s\n", store->notice().c_str());
        auto kept = store->port();
        fakeservice::FakeProfileService service(std::move(store), identity.certificate);
        service.recordRequests(false);
        for (const auto& login : options.operatorLogins)
            service.grantOperatorLogin(login);
        if (options.ferryMode)
            service.setFerryMode(*options.ferryMode);
        for (const auto& action : options.ferryUnavailable)
            service.ferry().refuseOnce(action);
        service.openReplacementRegions(!options.classicRegions);
        if (options.battleROM)
            service.battle().setSetupMaker([&battle = service.battle(), rom = *options.battleROM](
                                               const auto& sender, const auto& recipient) {
                auto setup = battle.partySetup(sender, recipient);
                setup.rom = rom;
                return setup;
            });
        if (const auto& held = options.heldReply) {
            const char* const road = held->road == fakeservice::FakeProfileService::HeldRoad::socialExchange
                ? "social exchange"
                : "trade ledger";
            service.holdReply(
                held->road, held->action, held->name, [road, action = held->action, name = held->name] {
                    std::printf("Held: the %s's %s of %s is carried out and its reply held\n", road,
                        action.c_str(), name.c_str());
                    std::fflush(stdout);
                });
        }
        if (options.withheldChatEcho)
            service.presence().withholdChatEcho(*options.withheldChatEcho);
        if (options.requestSeconds)
            service.ledger().setRequestLifetime(*options.requestSeconds);
        service.setLifetimes(
            options.sessionSeconds.value_or(fakeservice::FakeProfileService::defaultSessionLifetime),
            options.joinSeconds);
        if (options.relayFault)
            service.battle().setRelayFault(options.relayFault->first, options.relayFault->second);
        if (visit)
            service.setVisited(visit->first, visit->second);

        auto names = std::make_shared<fakeservice::FakeCartridgeNames>();
        if (options.standIns) {
            for (const auto* image : { &worldprofile::cartridgeROM(),
                     &worldprofile::secondregion::cartridgeROM(), &worldprofile::nuzlocke::cartridgeROM() })
                names->add(*image);
        }
        for (const QString& library : options.libraries)
            names->addLibrary(library.toStdString());
        service.ledger().setCartridgeNames([names](const std::string& rom) { return (*names)(rom); });
        service.regionFerry().knowCartridges(names);

        service.devices().savedCaughtLines
            = [](const std::string& rom, std::uint32_t counter, const QByteArray& image) {
                  return worldprofile::nuzlocke::savedCaughtLines(
                      rom, counter, std::vector<std::uint8_t>(image.begin(), image.end()));
              };
        // It sends no mail, so it neither asks for a recovery address nor offers to reset a password.
        service.offerEmailRecovery(false);
        if (kept && *kept != service.port())
            std::fprintf(stderr,
                "Port %u is taken, so the local service now serves on port %u: sign-ins stored for the "
                "old port must sign in again.\n",
                unsigned(*kept), unsigned(service.port()));
        watchAttendance(service.presence());
        if (options.printPresence)
            printPresence(service.presence());
        // A test that needs a lapse now, not a lifetime from now, sends SIGUSR1; it is told once they ended.
        const fakeservice::SignalAction endJoins({ SIGUSR1 }, [&service] {
            try {
                service.endJoinCredentials();
                std::printf("Join credentials ended\n");
                std::fflush(stdout);
            } catch (const std::runtime_error& failure) {
                std::fprintf(stderr,
                    "The join credentials were not ended: %s Send SIGUSR1 again once the store can be "
                    "written.\n",
                    failure.what());
            }
        });
        writeProfile(service, options.profilePath);
        std::printf("The local service is serving at %s and keeps its state in %s\n",
            service.serverProfile().origin.c_str(), qPrintable(QDir::toNativeSeparators(folder)));
        std::fflush(stdout);
        const int status = application.exec();
        std::printf("The local service stopped.\n");
        return status;
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
