#include "tests/service/FakeProfileService.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/FakeServiceIdentity.hpp"
#include "tests/service/FakeServiceStore.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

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

} // namespace

// The service fake as a server of its own, for running the app on a machine without a service. It keeps
// its state, key and certificate in a data folder (the user's, unless --data names another), listens on
// 127.0.0.1, writes the service profile that pins its key to the given file, and serves until it is
// stopped. Every change is saved as it is made, so stopping it at any moment loses nothing. --stand-in makes
// a test cartridge the cartridge of a region for every character it serves, as the tests' build of the app
// does; the saves of the world cartridge's nuzlocke build are read for their caught lines as the service
// reads a game's. --ferry-mode sets the mode the durable ferry's capabilities report ("off" unless given).
// --battle-rom makes every link battle run on the cartridge of that digest, and --battle-relay-fault
// relays one key word of one match altered (FakeBattleService::setRelayFault), for tests of battles.
// --visited gives every character created in another region than the one named a save of that region's
// cartridge, the file's image, as after an earlier visit, so that its journey there is a return.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/tellurim/local-service";
    std::optional<std::string> battleROM;
    std::optional<std::string> ferryMode;
    std::optional<std::pair<std::size_t, std::size_t>> relayFault;
    std::optional<std::pair<QString, QString>> visited;
    while (arguments.size() > 1) {
        if (arguments.size() >= 3 && arguments[0] == QLatin1String("--data")) {
            folder = arguments[1];
            arguments = arguments.mid(2);
        } else if (arguments.size() >= 3 && arguments[0] == QLatin1String("--ferry-mode")) {
            ferryMode = arguments[1].toStdString();
            arguments = arguments.mid(2);
        } else if (arguments.size() >= 3 && arguments[0] == QLatin1String("--battle-rom")) {
            battleROM = arguments[1].toStdString();
            arguments = arguments.mid(2);
        } else if (arguments.size() >= 4 && arguments[0] == QLatin1String("--visited")) {
            visited = { arguments[1], arguments[2] };
            arguments = arguments.mid(3);
        } else if (arguments.size() >= 4 && arguments[0] == QLatin1String("--battle-relay-fault")
            && arguments[1].toUInt() > 0) {
            relayFault = { arguments[1].toUInt(), arguments[2].toUInt() };
            arguments = arguments.mid(3);
        } else if (const auto region = arguments.size() >= 4 && arguments[0] == QLatin1String("--stand-in")
                ? prylservices::ServiceGameRegion::fromRawValue(arguments[1].toStdString())
                : std::nullopt) {
            prylservices::ServiceGameRegion::standIn(*region, arguments[2].toStdString());
            // The saves of the test cartridges are read as the tests' build of the app reads them, and the
            // nuzlocke build's runs are played under the rules the app plays them under.
            worldprofile::romSHA1();
            worldprofile::secondregion::romSHA1();
            worldprofile::nuzlocke::romSHA1();
            arguments = arguments.mid(3);
        } else {
            break;
        }
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr,
            "Usage: tellurim-service-fake [--data folder] [--stand-in region rom-sha1] [--ferry-mode "
            "off|recovery|enabled] [--battle-rom rom-sha1] [--battle-relay-fault match word] [--visited "
            "region "
            "save-file] profile.json\n");
        return 2;
    }
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "The local service's folder %s could not be made.\n", qPrintable(folder));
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
        const auto visit
            = visited ? std::optional(visitedSave(visited->first, visited->second)) : std::nullopt;
        auto identity = fakeservice::FakeServiceIdentity::load(folder);
        if (!identity.notice.empty())
            std::fprintf(stderr, "%s\n", identity.notice.c_str());
        auto store = std::make_unique<fakeservice::FakeServiceStore>(folder + "/state.sqlite");
        auto kept = store->port();
        fakeservice::FakeProfileService service(std::move(store), identity.certificate);
        if (ferryMode)
            service.setFerryMode(*ferryMode);
        if (battleROM)
            service.battle().setSetupMaker(
                [&battle = service.battle(), rom = *battleROM](const auto& sender, const auto& recipient) {
                    auto setup = battle.partySetup(sender, recipient);
                    setup.rom = rom;
                    return setup;
                });
        if (relayFault)
            service.battle().setRelayFault(relayFault->first, relayFault->second);
        if (visit)
            service.setVisited(visit->first, visit->second);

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
        // Where each player stands and which way it faces, a line each time it tells the presence rooms.
        service.presence().watchPositions([](const std::string& playerID, const nlohmann::json& frame) {
            // The numbers as the client wrote them: a frame may hold anything.
            const auto number
                = [&frame](const char* key) { return frame.value(key, nlohmann::json()).dump(); };
            if (frame.value("o", nlohmann::json()) == true)
                std::printf("Presence: %s stands at %s, %s on map %s.%s facing %s\n", playerID.c_str(),
                    number("x").c_str(), number("y").c_str(), number("g").c_str(), number("m").c_str(),
                    number("f").c_str());
            else
                std::printf("Presence: %s is not in the world\n", playerID.c_str());
            std::fflush(stdout);
        });
        // Every chat line the rooms relay, as relayed.
        service.presence().watchChat([](const nlohmann::json& line) {
            std::printf("Chat: %s\n", line.dump().c_str());
            std::fflush(stdout);
        });
        writeProfile(service, arguments[0]);
        std::printf("The local service is serving at %s and keeps its state in %s\n",
            service.serverProfile().origin.c_str(), qPrintable(QDir::toNativeSeparators(folder)));
        std::fflush(stdout);
        return application.exec();
    } catch (const std::runtime_error& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
