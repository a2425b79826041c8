// The README's world without the retail games, pasted as it stands into one interactive shell on a terminal
// (a pseudo-terminal, with job control) in a checkout of the build, with more typed between its blocks: the
// service fake and the apps start in its background, each app shows its window (the second one only when
// the values the first block set reach it, a third as the second did), none is stopped by what is typed in
// the terminal after it, and `kill $(jobs -p)` ends every one of them. Then its steps, followed as they
// stand in the apps it started: its tables of keys and menu choices walk two players next to each other, to
// a trade, an exchange and a battle, and one of them by the region ferry to Hoenn and back, its durable
// ferry's table one player to Johto and back, and, in the classic regions' world, one player's nuzlocke run
// to a faint, a catch, a badge and its end, and the lobby's cards and ranking of that run and a second one,
// each step judged by what the README says shows then, on top of the window.

#include "QuorHost/tests/RegionStandIn.hpp"
#include "QuorHost/tests/twoapps/BattleKeys.hpp"
#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorhost::twoapps {
namespace {

// The text of the README's section `heading`, up to the next section of its level or above; empty when the
// README has none.
std::string readmeSection(const std::string& heading)
{
    std::ifstream file(TELLURIM_README_PATH);
    const std::string readme { std::istreambuf_iterator<char>(file), {} };
    const auto start = readme.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return {};
    const auto level = heading.find(' ');
    auto end = readme.find("\n#", start + 1);
    for (; end != std::string::npos; end = readme.find("\n#", end + 1))
        if (readme.find_first_not_of('#', end + 1) - (end + 1) <= level)
            break;
    return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const std::string worldHeading = "### The world without the retail games";

// The shell blocks of the README's section `heading`, in order.
std::vector<std::string> shellBlocks(const std::string& heading)
{
    const std::string section = readmeSection(heading);
    std::vector<std::string> blocks;
    const std::string fence = "\n```\n";
    for (auto open = section.find(fence); open != std::string::npos;) {
        const auto close = section.find(fence, open + fence.size());
        if (close == std::string::npos)
            break;
        blocks.push_back(section.substr(open + fence.size(), close - open - fence.size() + 1));
        open = section.find(fence, close + fence.size());
    }
    return blocks;
}

// The cells of the rows of the Markdown tables in `section`, header and rule rows left out.
std::vector<QStringList> tableRows(const std::string& section)
{
    std::vector<QStringList> rows;
    for (const auto& line : QString::fromStdString(section).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| ")) || !line.endsWith(QLatin1String(" |")))
            continue;
        auto cells = line.mid(2, line.size() - 4).split(QStringLiteral(" | "));
        for (auto& cell : cells)
            cell = cell.trimmed();
        if (!cells.isEmpty() && !cells.front().startsWith(QLatin1String("---")))
            rows.push_back(cells);
    }
    return rows;
}

bool running(const QString& pid)
{
    return ::kill(static_cast<pid_t>(pid.toInt()), 0) == 0;
}

// The state letter /proc gives the process `pid` ('T' while it is stopped), or 0 once it is gone.
char processState(const QString& pid)
{
    std::ifstream file("/proc/" + pid.toStdString() + "/stat");
    const std::string stat { std::istreambuf_iterator<char>(file), {} };
    const auto name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '\0';
}

// The service profile the process `pid` was started on, as its command line names it.
std::filesystem::path profileOf(const QString& pid)
{
    std::ifstream file("/proc/" + pid.toStdString() + "/cmdline");
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');)
        arguments.push_back(argument);
    const auto option = std::ranges::find(arguments, "--service-profile");
    return option != arguments.end() && std::next(option) != arguments.end() ? *std::next(option) : "";
}

// One interactive shell on a terminal of its own (`script` gives it one, whose keyboard is what the test
// writes), in a checkout of the build, on `display`, with `settings` beside the user's environment.
class ReadmeTerminal {
public:
    ReadmeTerminal(const std::filesystem::path& folder, const VirtualDisplay& display,
        const std::map<QString, QString>& settings = {})
    {
        const auto checkout = folder / "checkout";
        std::filesystem::create_directories(checkout);
        std::filesystem::create_directory_symlink(TELLURIM_BUILD_PATH, checkout / "build");
        std::filesystem::create_directories(folder / "home");
        auto environment = QProcessEnvironment::systemEnvironment();
        for (const auto* unset : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS" })
            environment.remove(QString::fromLatin1(unset));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString((folder / "home").string()));
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(folder.string()));
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const auto& [name, value] : settings)
            environment.insert(name, value);
        m_shell.setProcessEnvironment(environment);
        m_shell.setWorkingDirectory(QString::fromStdString(checkout.string()));
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_shell.start(QStringLiteral("script"),
            { QStringLiteral("-qfec"), QStringLiteral("bash --norc --noprofile -i"),
                QStringLiteral("/dev/null") });
        m_shell.waitForStarted();
    }
    ~ReadmeTerminal()
    {
        m_shell.kill();
        m_shell.waitForFinished();
    }

    // Types `line` and waits for the shell to have run it: its echo of a marker, which the terminal's own
    // echo of the typed command does not show alone.
    bool type(const std::string& line)
    {
        const QString marker = QStringLiteral("typed-%1-done").arg(++m_typed);
        m_shell.write(QByteArray::fromStdString(line) + "\necho " + marker.toUtf8() + "\n");
        const QRegularExpression ran(QStringLiteral("(?<!echo )") + marker + QStringLiteral("\n"));
        return waitFor([&] {
            readOutput();
            return m_output.contains(ran) || m_shell.state() == QProcess::NotRunning;
        });
    }
    // The words the shell gives for `expression` (expanded in its double quotes), once it gave them: the
    // terminal's echo of the command, which shows it unexpanded, is the one after a quote.
    QString expand(const std::string& expression)
    {
        const auto marker = QStringLiteral("expanded-%1").arg(m_typed + 1);
        if (!type("echo \"@" + marker.toStdString() + " " + expression + "@\""))
            return {};
        const auto found
            = QRegularExpression(QStringLiteral("(?<!\")@") + marker + QStringLiteral(" ([^@]*)@"))
                  .match(m_output);
        return found.hasMatch() ? found.captured(1) : QString();
    }
    // The process ids of its jobs, in the order they started.
    QStringList jobs()
    {
        return expand("$(jobs -p)").split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    // Writes `line` and waits until the shell ended.
    bool finishWith(const std::string& line)
    {
        m_shell.write(QByteArray::fromStdString(line) + "\n");
        return waitFor([&] { return m_shell.state() == QProcess::NotRunning; });
    }
    bool started() const { return m_shell.state() == QProcess::Running; }
    const QString& output()
    {
        readOutput();
        return m_output;
    }

private:
    void readOutput() { m_output += QString::fromUtf8(m_shell.readAll()).remove(QLatin1Char('\r')); }

    QProcess m_shell;
    QString m_output;
    int m_typed = 0;
};

// Whether the app `pid` shows a window on `display`, in time.
bool showsAWindow(const VirtualDisplay& display, const QString& pid)
{
    return waitFor([&] {
        const auto shown = display.xdotool(
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid });
        return (shown && !shown->trimmed().isEmpty()) || !running(pid);
    }) && running(pid);
}

class ReadmeWorldTest : public testsupport::TemporaryFolderTest { };

// The README's classic regions' world on a display of its own: the first block's fake and apps started and
// stopped as the README says, then its last block's fake and app, in one terminal, which the world's end
// finishes.
class ClassicRegionsWorld {
public:
    explicit ClassicRegionsWorld(const std::filesystem::path& folder)
        : m_terminal(folder, m_display,
            { { QString::fromLatin1(worldtestbuild::commandChannelVariable), m_commands.path() } })
    {
    }
    ~ClassicRegionsWorld() { m_terminal.finishWith("kill $(jobs -p); wait; exit"); }

    // Types the blocks, until the app's window shows; a failure says what the terminal showed.
    ::testing::AssertionResult start()
    {
        const auto blocks = shellBlocks(worldHeading);
        if (blocks.size() != 4)
            return ::testing::AssertionFailure() << "the README's world section changed its blocks";
        if (m_display.name().isEmpty() || !m_commands.isValid() || !m_terminal.started())
            return ::testing::AssertionFailure() << "no display, folder or terminal to start the world in";
        if (!m_terminal.type(blocks[1]) || !m_terminal.type("kill $(jobs -p); wait")
            || !m_terminal.jobs().isEmpty() || !m_terminal.type(blocks[3]))
            return ::testing::AssertionFailure() << m_terminal.output().toStdString();
        const auto pids = m_terminal.jobs();
        if (pids.size() != 2)
            return ::testing::AssertionFailure()
                << "not the fake and the app; " << m_terminal.output().toStdString();
        m_app = std::make_unique<PlayerMachine>(m_display, pids[1].toLongLong());
        if (m_app->window().isEmpty())
            return ::testing::AssertionFailure() << "the app showed no window";
        return ::testing::AssertionSuccess();
    }
    // Pastes the second app's block in the same terminal, as the README has a second player started there,
    // until its window shows; a failure says what the terminal showed.
    ::testing::AssertionResult startSecondPlayer()
    {
        const auto blocks = shellBlocks(worldHeading);
        if (!m_terminal.type(blocks.at(2)))
            return ::testing::AssertionFailure() << m_terminal.output().toStdString();
        const auto pids = m_terminal.jobs();
        if (pids.size() != 3)
            return ::testing::AssertionFailure()
                << "not the fake and two apps; " << m_terminal.output().toStdString();
        m_second = std::make_unique<PlayerMachine>(m_display, pids[2].toLongLong());
        if (m_second->window().isEmpty())
            return ::testing::AssertionFailure() << "the second app showed no window";
        return ::testing::AssertionSuccess();
    }
    PlayerMachine& app() { return *m_app; }
    PlayerMachine& secondApp() { return *m_second; }
    ReadmeTerminal& terminal() { return m_terminal; }

private:
    VirtualDisplay m_display;
    // The apps the terminal starts answer the test's questions on sockets here.
    const QTemporaryDir m_commands { QStringLiteral("/tmp/commands-XXXXXX") };
    ReadmeTerminal m_terminal;
    std::unique_ptr<PlayerMachine> m_app;
    std::unique_ptr<PlayerMachine> m_second;
};

TEST_F(ReadmeWorldTest, TheWorldSectionRunsPastedIntoOneTerminal)
{
    const auto blocks = shellBlocks(worldHeading);
    // What to build, the fake and the first app, the second app, the ferry's.
    ASSERT_EQ(blocks.size(), 4u) << "the README's world section changed its blocks";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    ReadmeTerminal terminal(folder(), display);
    ASSERT_TRUE(terminal.started());
    const auto stopped = [&] { return terminal.output().contains(QStringLiteral("Stopped")); };

    ASSERT_TRUE(terminal.type(blocks[1])) << terminal.output().toStdString();
    // What a player types next in the same terminal reaches the shell, not the app in its background.
    ASSERT_TRUE(terminal.type("jobs")) << terminal.output().toStdString();
    // The second app's block, pasted again for a third player.
    ASSERT_TRUE(terminal.type(blocks[2])) << terminal.output().toStdString();
    ASSERT_TRUE(terminal.type(blocks[2])) << terminal.output().toStdString();
    const auto pids = terminal.jobs();
    ASSERT_EQ(pids.size(), 4) << "the fake and three apps; " << terminal.output().toStdString();
    for (const auto& app : pids.mid(1)) {
        EXPECT_TRUE(showsAWindow(display, app))
            << "app " << app.toStdString() << " showed no window; " << terminal.output().toStdString();
        // On the profile the fake wrote, not on one named with the first block's values lost.
        const auto profile = profileOf(app);
        EXPECT_TRUE(profile.is_absolute() && std::filesystem::exists(profile)) << profile;
    }
    // Typed while a command runs in the foreground, a line waits in the terminal until the shell reads it:
    // an app in the background that read it then would be stopped.
    ASSERT_TRUE(terminal.type("sleep 3\njobs -l")) << terminal.output().toStdString();
    ASSERT_TRUE(terminal.type("jobs -l")) << terminal.output().toStdString();
    for (const auto& pid : pids)
        EXPECT_NE(processState(pid), 'T') << pid.toStdString() << " was stopped by the terminal";
    EXPECT_FALSE(stopped()) << terminal.output().toStdString();

    EXPECT_TRUE(terminal.finishWith("kill $(jobs -p); wait; rm -rf \"$D\" \"$H\"; exit"));
    for (const auto& pid : pids)
        EXPECT_FALSE(running(pid)) << pid.toStdString() << " outlived kill $(jobs -p)";
}

// What a player does and sees in the README's apps, with the fixture's ways of doing and seeing it.
struct ReadmePlayer : TwoPlayersTest {
    using TwoPlayersTest::backInTheGame;
    using TwoPlayersTest::draws;
    using TwoPlayersTest::meetWithA;
    using TwoPlayersTest::saveInTheGame;
    using TwoPlayersTest::showsOnTop;
    using TwoPlayersTest::showsTheGame;
};

// What `read` reads of the service fake's store, read again at most twice a second: a read holds off the
// fake's next write.
template <typename Value> class SparseRead {
public:
    explicit SparseRead(std::function<Value()> read)
        : m_read(std::move(read))
    {
    }
    const Value& operator()()
    {
        if (!m_last.isValid() || m_last.elapsed() >= 500) {
            m_last.start();
            m_value = m_read();
        }
        return m_value;
    }

private:
    std::function<Value()> m_read;
    QElapsedTimer m_last;
    Value m_value {};
};

// The README's steps: for each row of its table, the app, what the player presses or chooses there and what
// shows then.
struct Step {
    QString app;
    QString action;
    QString outcome;
};

std::vector<Step> worldSteps()
{
    std::vector<Step> steps;
    for (const auto& cells : tableRows(readmeSection(worldHeading)))
        if (cells.size() == 3 && cells[0] != QLatin1String("app"))
            steps.push_back({ cells[0], cells[1], cells[2] });
    return steps;
}

// The README's tables of one player's steps, in its order: what the player presses or chooses and what shows
// then.
constexpr std::size_t ferryTable = 0;
constexpr std::size_t nuzlockeTable = 1;

// The steps of the README's table `table` of one player's steps, each of its rows after its heading.
std::vector<Step> onePlayersSteps(std::size_t table)
{
    std::vector<Step> steps;
    std::size_t headings = 0;
    for (const auto& cells : tableRows(readmeSection(worldHeading))) {
        if (cells.size() != 2)
            continue;
        if (cells[0] == QLatin1String("press, or choose"))
            ++headings;
        else if (headings == table + 1)
            steps.push_back({ QString(), cells[0], cells[1] });
    }
    return steps;
}

// The handheld's button of each keyboard key, as the README's table of keys maps them.
std::map<QString, QString> handheldButtons()
{
    std::map<QString, QString> buttons;
    for (const auto& cells : tableRows(readmeSection("### The window and the keys")))
        if (cells.size() == 2 && cells[0] != QLatin1String("key"))
            buttons[cells[0]] = cells[1];
    for (const auto* arrow : { "Up", "Down", "Left", "Right" })
        if (buttons.contains(QStringLiteral("arrow keys")))
            buttons[QString::fromLatin1(arrow)] = buttons[QStringLiteral("arrow keys")];
    return buttons;
}

// xdotool's name of the keyboard key the README writes `key`.
QString xdotoolKeyName(const QString& key)
{
    if (key == QLatin1String("Enter"))
        return QStringLiteral("Return");
    if (key == QLatin1String("Backspace"))
        return QStringLiteral("BackSpace");
    return key.size() == 1 ? key.toLower() : key;
}

// The keys a step's `action` names, in xdotool's names, each as often as it says ("Down (D-pad) ×3"); nothing
// when the action is no list of keys. A key written with a button its table does not give it fails.
std::optional<QStringList> keysOf(const QString& action)
{
    static const QRegularExpression written(QStringLiteral("^(\\S+) \\(([^)]+)\\)(?: \u00D7(\\d+))?$"));
    static const auto buttons = handheldButtons();
    QStringList keys;
    for (const auto& token : action.split(QStringLiteral(", "))) {
        const auto found = written.match(token);
        if (!found.hasMatch())
            return std::nullopt;
        const auto button = buttons.find(found.captured(1));
        EXPECT_TRUE(button != buttons.end() && button->second == found.captured(2))
            << token.toStdString() << ": the table of keys gives "
            << (button == buttons.end() ? std::string("no such key") : button->second.toStdString());
        for (int times = found.captured(3).isEmpty() ? 1 : found.captured(3).toInt(); times > 0; --times)
            keys.append(xdotoolKeyName(found.captured(1)));
    }
    return keys;
}

// The texts a step's `outcome` quotes, each as a pattern of what the window shows: its start, "…" standing
// for any text. Quotes joined by " or " are one text's alternatives.
using Quoted = std::vector<std::vector<QRegularExpression>>;
Quoted quotedIn(const QString& outcome)
{
    Quoted quoted;
    static const QRegularExpression quote(QStringLiteral("\"([^\"]+)\""));
    qsizetype lastEnd = -1;
    for (auto found = quote.globalMatch(outcome); found.hasNext();) {
        const auto match = found.next();
        const auto text = match.captured(1);
        if (quoted.empty() || outcome.mid(lastEnd, match.capturedStart() - lastEnd) != QLatin1String(" or "))
            quoted.emplace_back();
        quoted.back().emplace_back(QLatin1Char('^')
            + QRegularExpression::escape(text).replace(QStringLiteral("\u2026"), QStringLiteral(".*")));
        lastEnd = match.capturedEnd();
    }
    return quoted;
}

// What the player's window shows of its menu sheet, or else of its menu over the game, or else of its battle
// page, of the region ferry's sheet or of the durable ferry's review: titles, lines and rows; nothing while
// it shows none of them.
struct Shown {
    QString on;
    QStringList texts;
};
std::optional<Shown> shownTexts(PlayerMachine& player)
{
    // The sheet of the game menu and the gameplay panels, over everything else while it is open.
    if (const auto sheet = player.drawnTexts(QStringLiteral("game-menu-sheet-page"));
        sheet && !sheet->isEmpty())
        return Shown { QStringLiteral("game-menu-sheet-page"), *sheet };
    if (const auto menu = player.menu()) {
        QStringList texts = menu->info;
        texts.append(menu->title);
        for (const auto& row : menu->rows)
            texts.append(row.title);
        return Shown { QStringLiteral("pryl-menu"), texts };
    }
    // The page's item stays while it draws nothing over the game.
    if (const auto page = player.drawnTexts(QStringLiteral("battle-page")); page && !page->isEmpty())
        return Shown { QStringLiteral("battle-page"), *page };
    if (const auto sheet = player.drawnTexts(QStringLiteral("regionFerryStack")); sheet && !sheet->isEmpty())
        return Shown { QStringLiteral("regionFerryStack"), *sheet };
    // The review's lines scroll under its headline, which tells whether it shows on top.
    if (const auto headline = player.drawnTexts(QStringLiteral("ferryHeadline"))) {
        QStringList texts = *headline;
        texts.append(player.drawnTexts(QStringLiteral("ferryLines")).value_or(QStringList {}));
        return Shown { QStringLiteral("ferryHeadline"), texts };
    }
    // What a game put away says, and the lobby.
    for (const auto* item : { "joining-page", "lobbyPage" })
        if (const auto texts = player.drawnTexts(QString::fromLatin1(item)); texts && !texts->isEmpty())
            return Shown { QString::fromLatin1(item), *texts };
    return std::nullopt;
}

// Whether `shown` holds, down its texts in the quoted order, a text that starts as one of each of the quoted
// alternatives says.
bool showsInOrder(const Shown& shown, const Quoted& quoted)
{
    auto from = shown.texts.begin();
    for (const auto& alternatives : quoted) {
        from = std::find_if(from, shown.texts.end(), [&](const QString& text) {
            return std::ranges::any_of(alternatives,
                [&](const QRegularExpression& pattern) { return pattern.match(text).hasMatch(); });
        });
        if (from == shown.texts.end())
            return false;
        ++from;
    }
    return true;
}

// Whether `shown` holds a text that starts as one of each of the quoted alternatives says.
bool showsEach(const Shown& shown, const Quoted& quoted)
{
    return std::ranges::all_of(quoted, [&](const auto& alternatives) {
        return std::ranges::any_of(alternatives, [&](const QRegularExpression& pattern) {
            return std::ranges::any_of(
                shown.texts, [&](const QString& text) { return pattern.match(text).hasMatch(); });
        });
    });
}

// The id of the enabled row of the player's menu titled `title` (or starting with it and a space, as a
// Pokémon's row goes on with its level), or else the name of the player's button that reads `title`, once
// one shows; empty when none did.
QString rowTitled(PlayerMachine& player, const QString& title)
{
    QString found;
    waitFor([&] {
        const auto menu = player.menu();
        for (const auto& row : menu ? menu->rows : std::vector<PlayerMachine::Menu::Row> {})
            if (row.enabled && (row.title == title || row.title.startsWith(title + QLatin1Char(' '))))
                found = row.id;
        if (!menu && player.locate(worldtestbuild::buttonPrefix + title))
            found = worldtestbuild::buttonPrefix + title;
        return !found.isEmpty();
    });
    return found;
}

// Presses the button that reads `words`, which the README's world section must quote (on one line or two).
void pressButton(PlayerMachine& app, const QString& words)
{
    auto section = readmeSection(worldHeading);
    std::ranges::replace(section, '\n', ' ');
    EXPECT_NE(section.find("\"" + words.toStdString() + "\""), std::string::npos)
        << "the README does not name " << words.toStdString();
    ASSERT_TRUE(app.click(worldtestbuild::buttonPrefix + words)) << words.toStdString();
}

// Types `text` into the app's field `name`.
void fillIn(PlayerMachine& app, const char* name, const std::string& text)
{
    ASSERT_TRUE(app.click(QString::fromLatin1(name)));
    ASSERT_TRUE(app.type(QString::fromStdString(text)));
}

// A character the README has a player create: its region, whether it plays a nuzlocke run, and its username
// (the login's with "_trainer" when none is given).
struct NewCharacter {
    prylservices::ServiceGameRegion region = worldtestbuild::region;
    bool nuzlocke = false;
    std::string username = {};
};

// Fills the open form of a new character with `username` and the character's region and mode and creates
// it, pressing the buttons the README names.
void createCharacter(PlayerMachine& app, const std::string& username, const NewCharacter& character)
{
    ASSERT_NO_FATAL_FAILURE(fillIn(app, "usernameField", username));
    ASSERT_TRUE(app.click(QStringLiteral("region-") + QString::fromStdString(character.region.rawValue())));
    if (character.nuzlocke)
        ASSERT_NO_FATAL_FAILURE(pressButton(app, QStringLiteral("Iron Man Randomizer Nuzlocke")));
    // The sheet's own button, below the region, under which the lobby's button of the same words lies.
    ASSERT_TRUE(app.scrollTo(QStringLiteral("createButton")));
    ASSERT_TRUE(app.click(QStringLiteral("createButton")));
    if (character.nuzlocke)
        ASSERT_NO_FATAL_FAILURE(pressButton(app, QStringLiteral("Create Nuzlocke Character")));
}

// Does the step's action in `player`'s app, as the README says it; `battleTookKeys` tells whether a battle
// this player runs took the keys he pressed in it.
void act(PlayerMachine& player, const Step& step, const std::function<bool()>& battleTookKeys)
{
    if (step.action.startsWith(QLatin1String("nothing")))
        return;
    if (step.action == QLatin1String("save, as above")) {
        ASSERT_TRUE(ReadmePlayer::saveInTheGame(player));
        return;
    }
    // The lobby's new character, of a nuzlocke run, under a username of its own.
    if (step.action.startsWith(QLatin1String("Create Character for a second run"))) {
        ASSERT_NO_FATAL_FAILURE(pressButton(player, QStringLiteral("Create Character")));
        ASSERT_NO_FATAL_FAILURE(createCharacter(
            player, "second_run", { .region = worldtestbuild::nuzlockeRegion, .nuzlocke = true }));
        return;
    }
    if (const auto keys = keysOf(step.action)) {
        // A meeting is made with A facing the other player, and a ticket opened with A facing it, pressed
        // again when the app could not tell it from the screen in time.
        if ((step.outcome.startsWith(QLatin1String("the meeting menu"))
                || step.outcome.startsWith(QLatin1String("the ticket's menu")))
            && *keys == QStringList { QStringLiteral("x") }) {
            ASSERT_TRUE(ReadmePlayer::meetWithA(player, "readmeMeetingPresses"));
            return;
        }
        // A key pressed during a battle goes to the battle, held until the battle took it or what the step
        // says shows.
        if (player.locate(QStringLiteral("battlePicture"))) {
            const auto quoted = quotedIn(step.outcome);
            for (const auto& key : *keys)
                ASSERT_TRUE(player.holdUntil(key, [&] {
                    const auto shown = shownTexts(player);
                    return battleTookKeys() || (shown && showsEach(*shown, quoted));
                })) << key.toStdString();
            return;
        }
        for (const auto& key : *keys) {
            const bool held = player.hold(key);
            if (!held)
                player.keepScreenshot(QStringLiteral("key-not-taken"));
            const auto shown = shownTexts(player);
            ASSERT_TRUE(held) << key.toStdString() << " was not taken; the window shows "
                              << (shown ? (shown->on + ": " + shown->texts.join(" | ")).toStdString()
                                        : std::string("the game"));
        }
        return;
    }
    const auto row = rowTitled(player, step.action);
    if (row.isEmpty()) {
        QStringList rows;
        for (const auto& shown : player.menu().value_or(PlayerMachine::Menu {}).rows)
            rows.append(shown.title + (shown.enabled ? QString() : QStringLiteral(" (disabled)")));
        const auto shown = shownTexts(player);
        FAIL() << "the window offers no " << step.action.toStdString() << "; the menu's rows are "
               << rows.join(QStringLiteral(" | ")).toStdString() << "; it shows "
               << (shown ? shown->texts.join(QStringLiteral(" | ")).toStdString() : std::string("nothing"));
    }
    if (row.startsWith(worldtestbuild::buttonPrefix))
        ASSERT_TRUE(player.click(row));
    else
        ASSERT_TRUE(player.chooseInMenu(row));
}

// Checks that what the step says shows then shows in `player`'s window, on top.
void see(PlayerMachine& player, const Step& step)
{
    if (step.action == QLatin1String("save, as above")) {
        // The game joined the world once the service took its first save.
        EXPECT_TRUE(ReadmePlayer::draws(player, QStringLiteral("chat-feed-placeholder"),
            [](const QString& text) { return text == QStringLiteral("Chat \u00B7 No messages yet"); }));
        return;
    }
    // A journey leaves the game for the lobby until the character joins in its destination.
    if (step.outcome.startsWith(QLatin1String("the lobby while"))) {
        EXPECT_TRUE(waitFor([&] { return !player.locate(QStringLiteral("gameDisplay")).has_value(); }))
            << "the game stayed on screen";
        EXPECT_TRUE(ReadmePlayer::backInTheGame(player));
        return;
    }
    if (step.outcome == QLatin1String("the game")) {
        EXPECT_TRUE(ReadmePlayer::backInTheGame(player));
        return;
    }
    if (step.outcome.startsWith(QLatin1String("the battle's picture"))) {
        EXPECT_TRUE(ReadmePlayer::showsOnTop(player, QStringLiteral("battlePicture")));
        return;
    }
    const auto quoted = quotedIn(step.outcome);
    if (quoted.empty())
        return;
    // An outcome that says its texts show in this order is judged by their order too.
    const bool ordered = step.outcome.contains(QLatin1String("in this order"));
    std::optional<Shown> shown;
    const bool shows = waitFor([&] {
        shown = shownTexts(player);
        return shown && (ordered ? showsInOrder(*shown, quoted) : showsEach(*shown, quoted));
    });
    if (!shows)
        player.keepScreenshot(QStringLiteral("readme-step-not-shown"));
    ASSERT_TRUE(shows) << "the window shows "
                       << (shown ? (
                               shown->on + QStringLiteral(": ") + shown->texts.join(QStringLiteral(" | ")))
                                       .toStdString()
                                 : std::string("neither a menu nor a battle page"));
    EXPECT_TRUE(ReadmePlayer::showsOnTop(player, shown->on));
}

// Creates the account `login` in the app's lobby, accepts the terms and creates the character and joins it,
// pressing the buttons the README names. The account of the first app is the fake's operator.
void createAndJoin(PlayerMachine& app, const std::string& login, const NewCharacter& character = {})
{
    ASSERT_NO_FATAL_FAILURE(pressButton(app, QStringLiteral("Create an account")));
    ASSERT_NO_FATAL_FAILURE(fillIn(app, "loginField", login));
    ASSERT_NO_FATAL_FAILURE(fillIn(app, "passwordField", password));
    ASSERT_NO_FATAL_FAILURE(fillIn(app, "confirmationField", password));
    ASSERT_NO_FATAL_FAILURE(pressButton(app, QStringLiteral("Create Account")));
    // While the terms are not accepted, the lobby's "Create Character" opens them first, then the character.
    for (const auto* words :
        { "Create Character", "US tester, age 18 or older", "I have read and agree to the Terms",
            "I have read and acknowledge the Privacy Notice", "Accept and Continue" })
        ASSERT_NO_FATAL_FAILURE(pressButton(app, QString::fromUtf8(words)));
    ASSERT_NO_FATAL_FAILURE(createCharacter(
        app, character.username.empty() ? login + "_trainer" : character.username, character));
    ASSERT_NO_FATAL_FAILURE(pressButton(app, QStringLiteral("Join Server")));
    ASSERT_TRUE(ReadmePlayer::showsTheGame(app));
}

TEST_F(ReadmeWorldTest, ItsStepsWalkTwoPlayersToATradeAnExchangeABattleAndTheRegionFerry)
{
    const auto blocks = shellBlocks(worldHeading);
    ASSERT_EQ(blocks.size(), 4u) << "the README's world section changed its blocks";
    const auto steps = worldSteps();
    ASSERT_FALSE(steps.empty()) << "the README's world section lists no steps";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty());
    // The apps the terminal starts answer the test's questions on sockets here.
    const QTemporaryDir commands(QStringLiteral("/tmp/commands-XXXXXX"));
    ASSERT_TRUE(commands.isValid());
    ReadmeTerminal terminal(folder(), display,
        { { QString::fromLatin1(worldtestbuild::commandChannelVariable), commands.path() } });
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.type(blocks[1])) << terminal.output().toStdString();
    ASSERT_TRUE(terminal.type(blocks[2])) << terminal.output().toStdString();
    const auto pids = terminal.jobs();
    ASSERT_EQ(pids.size(), 3) << "the fake and two apps; " << terminal.output().toStdString();
    const auto close = qScopeGuard([&] { terminal.finishWith("kill $(jobs -p); wait; exit"); });

    // An account in each app, with the terms accepted, and a Kanto character of each, joined: the first
    // app's called as the README says, the name the cartridge gives every new game's trainer.
    std::map<QString, std::unique_ptr<PlayerMachine>> apps;
    const std::tuple<const char*, const char*, const char*> logins[] { { "first", "ash", "ASH" },
        { "second", "misty", "" } };
    for (std::size_t index = 0; index < 2; ++index) {
        const auto& [app, login, username] = logins[index];
        SCOPED_TRACE(app);
        auto& machine = *(apps[QString::fromLatin1(app)]
            = std::make_unique<PlayerMachine>(display, pids[index + 1].toLongLong()));
        ASSERT_FALSE(machine.window().isEmpty()) << "the app showed no window";
        ASSERT_NO_FATAL_FAILURE(createAndJoin(machine, login, { .username = username }));
    }

    // Whether the battle took the keys of the player of slot `slot` (the first app challenges, so it holds
    // slot 0): the fake's newest match holds a key word of his with A, which ends his game's battle.
    const std::filesystem::path data = terminal.expand("$D").toStdString();
    SparseRead<std::optional<nlohmann::json>> battles(
        [&] { return fakeServiceDocument(data, QStringLiteral("battle")); });
    bool tookA = false;
    const auto battleTookA = [&](std::size_t slot) {
        if (!tookA) {
            const auto& battle = battles();
            const auto matches = battle ? battle->find("matches") : nlohmann::json::const_iterator {};
            tookA = battle && matches != battle->end() && !matches->empty() && sentA(matches->back(), slot);
        }
        return tookA;
    };

    // A step of each app is done in both before what shows then is checked in either: a battle ends in
    // neither before both pressed.
    for (const auto& step : steps) {
        SCOPED_TRACE(("| " + step.app + " | " + step.action + " | " + step.outcome + " |").toStdString());
        std::vector<std::pair<PlayerMachine*, std::size_t>> players;
        if (step.app == QLatin1String("each"))
            players = { { apps.at(QStringLiteral("first")).get(), 0 },
                { apps.at(QStringLiteral("second")).get(), 1 } };
        else
            players = { { apps.at(step.app).get(), step.app == QLatin1String("first") ? 0 : 1 } };
        for (const auto& player : players) {
            tookA = false;
            ASSERT_NO_FATAL_FAILURE(
                act(*player.first, step, [&, slot = player.second] { return battleTookA(slot); }));
        }
        for (const auto& player : players)
            ASSERT_NO_FATAL_FAILURE(see(*player.first, step));
    }
    // The first app's log, on the terminal, follows the region ferry: each review, journey and arrival.
    const QString& log = terminal.output();
    for (const auto* line :
        { "The region ferry reviews ASH at kanto-radical for hoenn-inclement (a first visit).",
            "The region ferry begins the journey of ASH to hoenn-inclement, a first visit.",
            "The region ferry arrived: the journey of ASH to hoenn-inclement ended.",
            "The region ferry reviews ASH at hoenn-inclement for kanto-radical (a return).",
            "The region ferry begins the journey of ASH to kanto-radical, a return.",
            "The region ferry arrived: the journey of ASH to kanto-radical ended." })
        EXPECT_TRUE(log.contains(QStringLiteral("tellurim.ferry: ") + QString::fromUtf8(line))) << line;
}

// How many events the fake's one nuzlocke run has recorded; nothing while it holds no single run.
std::optional<std::int64_t> recordedEvents(const std::filesystem::path& data)
{
    const auto runs = fakeNuzlockeRuns(data);
    if (!runs || runs->size() != 1)
        return std::nullopt;
    return runs->begin()->second.value("sequence", std::int64_t { 0 });
}

// The README's ferry: its table followed, once a Classic Kanto character is made and joined: to Johto on a
// first visit, and back to Kanto from Johto's harbour. A second player, started as the README says, makes a
// Classic Kanto character of her own there and joins it.
TEST_F(ReadmeWorldTest, ItsFerryStepsSailAClassicKantoCharacterToJohtoAndBack)
{
    const auto steps = onePlayersSteps(ferryTable);
    ASSERT_FALSE(steps.empty()) << "the README's world section lists no ferry steps";
    ClassicRegionsWorld world(folder());
    ASSERT_TRUE(world.start());
    auto& app = world.app();
    ASSERT_NO_FATAL_FAILURE(createAndJoin(app, "ash", { .region = worldtestbuild::durableRegion }));
    ASSERT_TRUE(world.startSecondPlayer());
    ASSERT_NO_FATAL_FAILURE(
        createAndJoin(world.secondApp(), "misty", { .region = worldtestbuild::durableRegion }));
    for (const auto& step : steps) {
        SCOPED_TRACE(("| " + step.action + " | " + step.outcome + " |").toStdString());
        ASSERT_NO_FATAL_FAILURE(act(app, step, [] { return false; }));
        ASSERT_NO_FATAL_FAILURE(see(app, step));
    }
}

TEST_F(ReadmeWorldTest, ItsNuzlockeStepsWalkARunToItsEndAndRankItWithASecondRun)
{
    const auto steps = onePlayersSteps(nuzlockeTable);
    ASSERT_FALSE(steps.empty()) << "the README's world section lists no nuzlocke steps";
    ClassicRegionsWorld world(folder());
    ASSERT_TRUE(world.start());
    auto& app = world.app();
    const std::filesystem::path data = world.terminal().expand("$D").toStdString();

    // The fake's runs read here as it reads them: of the nuzlocke cartridge as the region's game.
    const quorhost::testing::RegionStandIn nuzlockeGame { worldtestbuild::nuzlockeRegion,
        worldprofile::nuzlocke::romSHA1() };
    ASSERT_NO_FATAL_FAILURE(createAndJoin(app, "ash", { worldtestbuild::nuzlockeRegion, true }));

    SparseRead<std::optional<std::int64_t>> recorded([&] { return recordedEvents(data); });
    for (const auto& step : steps) {
        SCOPED_TRACE(("| " + step.action + " | " + step.outcome + " |").toStdString());
        const auto before = recordedEvents(data);
        ASSERT_NO_FATAL_FAILURE(act(app, step, [] { return false; }));
        // What the service records is recorded before the player goes on.
        if (step.outcome.contains(QLatin1String("which the service records")))
            ASSERT_TRUE(waitFor([&] { return recorded() > before; }))
                << "the service recorded " << recorded().value_or(-1) << " events, as before";
        ASSERT_NO_FATAL_FAILURE(see(app, step));
    }
}

} // namespace
} // namespace quorhost::twoapps
