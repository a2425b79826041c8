// Three players and the region ferry's clerk drawn together, judged by what each player's window shows: on
// one tile and on neighbouring tiles, the player's own figure stands in front of the others and no other
// name tag covers it, every tag shows whole beside its figure, and the clerk is a figure with its label.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "PrylFeatures/world/FerryDock.hpp"
#include "PrylWorld/colour/PrylColourBook.hpp"
#include "PrylWorld/overlay/NameTagRasters.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"

#include <QColor>
#include <QRect>

#include <set>

namespace quorhost::twoapps {
namespace {

// The money every new character of the world cartridge starts with.
constexpr std::int64_t startingMoney = 3000;
// The start tile's offset from the clerk's, in tiles, as the games keep them.
constexpr int startX = 11;
constexpr int startY = 11;

// The picture rectangle of the figure standing `dx`, `dy` tiles from the player: a sprite 16 x 32 whose
// bottom row is the tile's last, as the game draws the player's own at (112, 88).
QRect figureBox(int dx, int dy)
{
    return { 112 + 16 * dx, 88 + 16 * dy, 16, 32 };
}

// What a name tag of `name` paints in text colour, as the overlay draws it.
std::size_t textPixels(const std::string& name, std::int64_t limit, std::optional<std::int64_t> money)
{
    prylworld::NameTagRasters rasters;
    return rasters.raster(name, limit, false, money).text.size();
}

// The game's picture in a player's window read pixel by pixel, and what it shows of figures and tags.
class Scene {
public:
    // The window, where the game's picture fills `box`, and the field's colour.
    Scene(const QImage& window, const QRect& box, QRgb field)
        : field_(field)
    {
        pixels_.resize(240 * 160);
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x)
                pixels_[static_cast<std::size_t>(y * 240 + x)] = window.pixel(
                    box.x() + (2 * x + 1) * box.width() / 480, box.y() + (2 * y + 1) * box.height() / 320);
    }

    QRgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y * 240 + x)]; }
    bool field(int x, int y) const { return at(x, y) == field_; }

    // The pixels of `box` that are not the field, by position.
    std::map<std::pair<int, int>, QRgb> opaque(const QRect& box) const
    {
        std::map<std::pair<int, int>, QRgb> shown;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (!field(x, y))
                    shown[{ x, y }] = at(x, y);
        return shown;
    }

    // The pixels of `colour` outside every box of `figures`, and the rectangle around them.
    // Tags of one colour are told apart by the space between them: the pixels of one tag's text lie at
    // most a space and its letter spacing (eight columns) or the rows between its two lines (three) from each
    // other, and tags keep wider apart than that.
    struct Text {
        std::size_t count = 0;
        QRect bounds;
        std::vector<QRect> tags;
    };
    Text text(QRgb colour, const std::vector<QRect>& figures) const
    {
        Text found;
        std::vector<QPoint> points;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x)
                if (at(x, y) == colour
                    && std::ranges::none_of(figures, [&](const QRect& box) { return box.contains(x, y); })) {
                    points.emplace_back(x, y);
                    found.bounds |= QRect(x, y, 1, 1);
                }
        found.count = points.size();
        std::vector<bool> taken(points.size(), false);
        for (std::size_t first = 0; first < points.size(); ++first) {
            if (taken[first])
                continue;
            QRect tag(points[first], QSize(1, 1));
            std::vector<std::size_t> reached { first };
            taken[first] = true;
            while (!reached.empty()) {
                const QPoint from = points[reached.back()];
                reached.pop_back();
                for (std::size_t other = 0; other < points.size(); ++other)
                    if (!taken[other] && std::abs(points[other].x() - from.x()) <= 8
                        && std::abs(points[other].y() - from.y()) <= 3) {
                        taken[other] = true;
                        reached.push_back(other);
                        tag |= QRect(points[other], QSize(1, 1));
                    }
            }
            found.tags.push_back(tag);
        }
        return found;
    }

private:
    std::vector<QRgb> pixels_;
    QRgb field_ = 0;
};

// Whether a tag's text rectangle `text` reaches over the middle half of `figure`'s columns.
bool reachesOver(const QRect& text, const QRect& figure)
{
    return text.left() <= figure.right() - figure.width() / 4
        && text.right() >= figure.left() + figure.width() / 4;
}

// Whether a tag's text rectangle `text` stands next to `figure`: its rows just above the sprite (two clear
// rows and the outline between) or just below it, over the figure's middle.
bool nextTo(const QRect& text, const QRect& figure)
{
    const bool above = text.bottom() >= figure.top() - 5 && text.bottom() <= figure.top() - 3;
    const bool below = text.top() >= figure.bottom() + 2 && text.top() <= figure.bottom() + 4;
    return (above || below) && reachesOver(text, figure);
}

// Whether `text` stands in a stack of tags over or under `figure`: next to it, or a clear row away from a
// tag of `tags` that does, over the figure's middle.
bool stackedBy(const QRect& text, const QRect& figure, const std::vector<QRect>& tags, std::size_t depth = 0)
{
    if (nextTo(text, figure))
        return true;
    return depth < tags.size() && reachesOver(text, figure)
        && std::ranges::any_of(tags, [&](const QRect& other) {
               return other != text
                   && (std::abs(other.top() - text.bottom()) <= 6
                       || std::abs(text.top() - other.bottom()) <= 6)
                   && stackedBy(other, figure, tags, depth + 1);
           });
}

class WorldFiguresTest : public TwoPlayersTest {
protected:
    // Brock, the third player, whose new game drew its partners with A, which leaves him facing south.
    Player brock { "brock", "brock_trainer", "x", {}, nullptr, {} };

    std::vector<Player*> everyone() { return { &players[0], &players[1], &brock }; }

    // Each player joins alone, ends his introduction and keeps what his own figure shows while nobody else
    // is drawn; then all three save at once and stand on the start tile, facing south.
    void joinThree(ServiceAccounts& accounts)
    {
        for (Player* player : everyone()) {
            SCOPED_TRACE(player->login);
            ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, *player));
            auto& machine = *player->machine;
            ASSERT_TRUE(machine.hold(QString::fromLatin1(player->partnerKey)))
                << machine.errors().toStdString();
            std::optional<GamePicture> alone;
            ASSERT_TRUE(waitFor([&] {
                alone = gamePicture(machine);
                return alone && alone->drawnPixel(120, 104);
            })) << "the player's own figure does not show";
            ownFigures[player->login]
                = Scene(alone->window, alone->box, alone->field).opaque(figureBox(0, 0));
            machine.keepPicture(alone->window, QStringLiteral("alone"));
        }
        std::vector<PlayerMachine*> machines;
        for (Player* player : everyone())
            machines.push_back(player->machine.get());
        ASSERT_TRUE(saveInTheGames(machines));
        for (Player* player : everyone())
            ASSERT_TRUE(toldStanding(player->id, startX, startY, south))
                << player->machine->errors().toStdString();
    }

    // Where the others stand, in tiles from `viewer`, and the clerk two tiles west of the start.
    struct Standing {
        const Player* player;
        int x;
        int y;
    };

    // What `viewer`'s window shows once every other player of `standing` is drawn: his own figure as it was
    // alone (but where a figure standing lower on the screen stands in front of it), its own tag whole beside
    // it, the clerk a figure with its label whole beside it; `besideEach` also has every other tag show whole
    // beside its figure, or in a stack of tags there (where the others crowd around the player there may be
    // no such place for each).
    void expectScene(
        const Player& viewer, const std::vector<Standing>& standing, bool besideEach, const QString& what)
    {
        SCOPED_TRACE(viewer.login + " " + what.toStdString());
        const Standing* own = nullptr;
        for (const auto& stand : standing)
            if (stand.player == &viewer)
                own = &stand;
        ASSERT_TRUE(own);
        const auto relative = [&](int x, int y) { return figureBox(x - own->x, y - own->y); };
        const QRect clerk = relative(startX - 2, startY);
        std::vector<QRect> figures { clerk };
        std::size_t othersText = 0;
        std::vector<QRect> others;
        // The figures standing lower on the screen than the viewer's, which stand in front of his.
        std::vector<QRect> lower;
        for (const auto& stand : standing) {
            figures.push_back(relative(stand.x, stand.y));
            if (stand.y > own->y)
                lower.push_back(relative(stand.x, stand.y));
            if (stand.player != &viewer) {
                others.push_back(relative(stand.x, stand.y));
                othersText += textPixels(stand.player->username, 24, startingMoney);
            }
        }
        const QRgb clerkColour = QColor::fromRgba(
            prylworld::PrylColourBook::nameColour(prylfeatures::FerryTicketPlacement::assignedHue))
                                     .rgb();
        std::set<QRgb> playerColours;
        for (const double hue : prylworld::PrylColourBook::hues)
            playerColours.insert(QColor::fromRgba(prylworld::PrylColourBook::nameColour(hue)).rgb());

        struct Judged {
            bool ownInFront = false;
            std::size_t ownText = 0;
            QRect ownTag;
            std::size_t clerkFigure = 0;
            Scene::Text clerkLabel;
            std::size_t othersText = 0;
            std::vector<QRect> otherTags;
        } judged;
        std::optional<GamePicture> seen;
        const std::size_t ownExpected = textPixels(viewer.username, 32, startingMoney);
        const std::size_t labelExpected
            = textPixels(prylfeatures::FerryTicketPlacement::label, 32, std::nullopt);
        const auto& alone = ownFigures.at(viewer.login);
        // Whether the other tag `tag` shows beside one of the others' figures, or in a stack of tags there.
        const auto besideAFigure = [&](const QRect& tag) {
            auto tags = judged.otherTags;
            tags.push_back(judged.ownTag);
            return std::ranges::any_of(
                others, [&](const QRect& figure) { return stackedBy(tag, figure, tags); });
        };
        // A figure still walking to its tile carries its tag along: the scene is judged once it stands.
        const bool settled = waitFor([&] {
            seen = gamePicture(*viewer.machine);
            if (!seen)
                return false;
            const Scene scene(seen->window, seen->box, seen->field);
            judged = {};
            const auto now = scene.opaque(figureBox(0, 0));
            judged.ownInFront = std::ranges::all_of(alone, [&](const auto& pixel) {
                const auto shown = now.find(pixel.first);
                const QPoint at(pixel.first.first, pixel.first.second);
                return std::ranges::any_of(lower, [&](const QRect& box) { return box.contains(at); })
                    || (shown != now.end() && shown->second == pixel.second);
            });
            const auto ownTag = scene.text(qRgb(255, 255, 255), figures);
            judged.ownText = ownTag.count;
            judged.ownTag = ownTag.bounds;
            judged.clerkFigure = scene.opaque(clerk).size();
            judged.clerkLabel = scene.text(clerkColour, figures);
            for (const QRgb colour : playerColours) {
                const auto tag = scene.text(colour, figures);
                judged.othersText += tag.count;
                judged.otherTags.insert(judged.otherTags.end(), tag.tags.begin(), tag.tags.end());
            }
            return judged.ownInFront && judged.ownText == ownExpected && judged.clerkFigure >= 100
                && judged.clerkLabel.count == labelExpected
                && (!besideEach
                    || (judged.othersText == othersText
                        && std::ranges::all_of(judged.otherTags, besideAFigure)));
        });
        if (seen)
            viewer.machine->keepPicture(seen->window, what);
        EXPECT_TRUE(settled) << "own figure in front " << judged.ownInFront << ", own tag " << judged.ownText
                             << " of " << ownExpected << " pixels, clerk " << judged.clerkFigure
                             << " pixels, its label " << judged.clerkLabel.count << " of " << labelExpected
                             << ", the others' tags " << judged.othersText << " of " << othersText;
        EXPECT_TRUE(nextTo(judged.ownTag, figureBox(0, 0))) << "the player's own tag stands apart from him";
        EXPECT_TRUE(nextTo(judged.clerkLabel.bounds, clerk)) << "the clerk's label stands apart from him";
        if (besideEach)
            for (const auto& tag : judged.otherTags)
                EXPECT_TRUE(besideAFigure(tag))
                    << "a tag stands apart from every figure, at " << tag.x() << ", " << tag.y();
    }

    std::map<std::string, std::map<std::pair<int, int>, QRgb>> ownFigures;
};

// All three new characters start on one tile; then Misty steps one tile south of Ash and Brock one east of
// him, Misty one more south, and then onto Brock's tile, each in sight of the clerk two tiles west of the
// start.
TEST_F(WorldFiguresTest, EachPlayerStandsInFrontOnHisTileUnderHisOwnTagWithEveryTagBesideItsFigure)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinThree(accounts));
    Player& ash = players[0];
    Player& misty = players[1];

    const std::vector<Standing> oneTile { { &ash, startX, startY }, { &misty, startX, startY },
        { &brock, startX, startY } };
    for (Player* viewer : everyone())
        expectScene(*viewer, oneTile, true, QStringLiteral("one-tile"));

    ASSERT_TRUE(misty.machine->hold(QStringLiteral("Down")));
    ASSERT_TRUE(toldStanding(misty.id, startX, startY + 1, south)) << misty.machine->errors().toStdString();
    for (const auto* key : { "Right", "Right", "Down" })
        ASSERT_TRUE(brock.machine->hold(QString::fromLatin1(key)));
    ASSERT_TRUE(toldStanding(brock.id, startX + 1, startY, south)) << brock.machine->errors().toStdString();
    const std::vector<Standing> neighbours { { &ash, startX, startY }, { &misty, startX, startY + 1 },
        { &brock, startX + 1, startY } };
    expectScene(ash, neighbours, true, QStringLiteral("neighbours"));
    expectScene(misty, neighbours, true, QStringLiteral("neighbours"));
    expectScene(brock, neighbours, false, QStringLiteral("neighbours"));

    // Two tiles south of Ash, Misty's tag has no room under her feet at the bottom of his picture.
    ASSERT_TRUE(misty.machine->hold(QStringLiteral("Down")));
    ASSERT_TRUE(toldStanding(misty.id, startX, startY + 2, south)) << misty.machine->errors().toStdString();
    expectScene(ash,
        { { &ash, startX, startY }, { &misty, startX, startY + 2 }, { &brock, startX + 1, startY } }, false,
        QStringLiteral("two-tiles-south"));

    // Misty joins Brock on the tile east of Ash, and turns south as he faces: the two tags there stand
    // apart, each whole by its figure.
    for (const auto* key : { "Right", "Right", "Up", "Up", "Up", "Down" })
        ASSERT_TRUE(misty.machine->hold(QString::fromLatin1(key)));
    ASSERT_TRUE(toldStanding(misty.id, startX + 1, startY, south)) << misty.machine->errors().toStdString();
    const std::vector<Standing> twoEast { { &ash, startX, startY }, { &misty, startX + 1, startY },
        { &brock, startX + 1, startY } };
    expectScene(ash, twoEast, true, QStringLiteral("two-on-the-tile-east"));
    expectScene(misty, twoEast, true, QStringLiteral("two-on-the-tile-east"));
}

} // namespace
} // namespace quorhost::twoapps
