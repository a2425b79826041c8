/*
 * Wraps known game names in markup that carries their phonemes, leaving the rest of the text as it
 * was. One table feeds both the regular expression that finds the names and the hashes that give
 * their sounds, so the two cannot drift apart. These are function-local statics, built on first
 * use and then kept for the life of the program. Pronunciation::applying walks the matches from
 * left to right and builds the output from untouched stretches and wrapped names.
 */
#include "PrylFeatures/text/Pronunciation.hpp"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace prylfeatures {
namespace {

// Game names as the games write them, with the phonemes the remote voice reads in its markup.
const std::vector<std::pair<QString, QString>>& phonemes()
{
    // A new name needs only a row here, in any position, since the pattern sorts its own copy.
    // Spellings with and without the accent or apostrophe need separate rows, because ignoring
    // case does not make "é" equal "e". The literals must stay UTF-8, the encoding QString expects
    // of a char string.
    static const std::vector<std::pair<QString, QString>> table {
        { "Pokémon", "pˈOkAmˌɑn" },
        { "Pokemon", "pˈOkAmˌɑn" },
        { "Pokédex", "pˈOkAdˌɛks" },
        { "Pokedex", "pˈOkAdˌɛks" },
        { "Poké", "pˈOkA" },
        { "PokéMart", "pˈOkAmˌɑɹt" },
        { "Pokérus", "pˈOkAɹˌus" },
        { "Kanto", "kˈæntO" },
        { "Johto", "ʤˈOtO" },
        { "Hoenn", "hˈOɛn" },
        { "Bulbasaur", "bˈʌlbəsˌɔɹ" },
        { "Ivysaur", "ˈIvisˌɔɹ" },
        { "Venusaur", "vˈinəsˌɔɹ" },
        { "Charmander", "ʧˈɑɹmˌændəɹ" },
        { "Charmeleon", "ʧɑɹmˈiliən" },
        { "Charizard", "ʧˈæɹəzˌɑɹd" },
        { "Squirtle", "skwˈɜɹtəl" },
        { "Wartortle", "wɔɹtˈɔɹtəl" },
        { "Blastoise", "blˈæstˌYz" },
        { "Caterpie", "kˈætəɹpˌi" },
        { "Metapod", "mˈɛtəpˌɑd" },
        { "Butterfree", "bˈʌtəɹfɹˌi" },
        { "Weedle", "wˈidəl" },
        { "Kakuna", "kəkˈunə" },
        { "Beedrill", "bˈidɹɪl" },
        { "Pidgey", "pˈɪʤi" },
        { "Pidgeotto", "pɪʤiˈɑtO" },
        { "Pidgeot", "pˈɪʤiˌɑt" },
        { "Rattata", "ɹətˈɑtə" },
        { "Raticate", "ɹˈætɪkˌAt" },
        { "Spearow", "spˈiɹˌO" },
        { "Fearow", "fˈiɹˌO" },
        { "Ekans", "ˈɛkənz" },
        { "Arbok", "ˈɑɹbˌɑk" },
        { "Pikachu", "pˈikɑʧˌu" },
        { "Raichu", "ɹˈIʧˌu" },
        { "Sandshrew", "sˈændʃɹˌu" },
        { "Sandslash", "sˈændslˌæʃ" },
        { "Nidoran", "nˈidəɹˌæn" },
        { "Nidorina", "nˌidəɹˈinə" },
        { "Nidorino", "nˌidəɹˈinO" },
        { "Nidoqueen", "nˈidOkwˌin" },
        { "Nidoking", "nˈidOkˌɪŋ" },
        { "Clefairy", "kləfˈɛɹi" },
        { "Clefable", "klˈɛfəbəl" },
        { "Vulpix", "vˈʌlpɪks" },
        { "Ninetales", "nˈIntˌAlz" },
        { "Jigglypuff", "ʤˈɪɡlipˌʌf" },
        { "Wigglytuff", "wˈɪɡlitˌʌf" },
        { "Zubat", "zˈubˌæt" },
        { "Golbat", "ɡˈɑlbˌæt" },
        { "Oddish", "ˈɑdɪʃ" },
        { "Gloom", "ɡlˈum" },
        { "Vileplume", "vˈIlplˌum" },
        { "Paras", "pˈæɹəs" },
        { "Parasect", "pˈæɹəsˌɛkt" },
        { "Venonat", "vˈɛnOnˌæt" },
        { "Venomoth", "vˈɛnOmˌɔθ" },
        { "Diglett", "dˈɪɡlət" },
        { "Dugtrio", "dˈʌɡtɹiˌO" },
        { "Meowth", "miˈWθ" },
        { "Persian", "pˈɜɹʒən" },
        { "Psyduck", "sˈIdˌʌk" },
        { "Golduck", "ɡˈOldˌʌk" },
        { "Mankey", "mˈæŋki" },
        { "Primeape", "pɹˈImˌAp" },
        { "Growlithe", "ɡɹˈWlˌIθ" },
        { "Arcanine", "ˈɑɹkənˌIn" },
        { "Poliwag", "pˈɑliwˌæɡ" },
        { "Poliwhirl", "pˈɑliwˌɜɹl" },
        { "Poliwrath", "pˈɑliɹˌæθ" },
        { "Abra", "ˈæbɹə" },
        { "Kadabra", "kədˈæbɹə" },
        { "Alakazam", "ˈæləkəzˌæm" },
        { "Machop", "məʧˈɑp" },
        { "Machoke", "məʧˈOk" },
        { "Machamp", "məʧˈæmp" },
        { "Bellsprout", "bˈɛlspɹˌWt" },
        { "Weepinbell", "wˈipɪnbˌɛl" },
        { "Victreebel", "vˈɪktɹibˌɛl" },
        { "Tentacool", "tˈɛntəkˌul" },
        { "Tentacruel", "tˈɛntəkɹˌul" },
        { "Geodude", "ʤˈiOdˌud" },
        { "Graveler", "ɡɹˈævələɹ" },
        { "Golem", "ɡˈOləm" },
        { "Ponyta", "pOnˈitə" },
        { "Rapidash", "ɹˈæpɪdˌæʃ" },
        { "Slowpoke", "slˈOpˌOk" },
        { "Slowbro", "slˈObɹˌO" },
        { "Magnemite", "mˈæɡnəmˌIt" },
        { "Magneton", "mˈæɡnətˌɑn" },
        { "Farfetch'd", "fˈɑɹfɛʧt" },
        { "Farfetchd", "fˈɑɹfɛʧt" },
        { "Doduo", "dOdˈuO" },
        { "Dodrio", "dˈOdɹiˌO" },
        { "Seel", "sˈil" },
        { "Dewgong", "dˈuɡˌɔŋ" },
        { "Grimer", "ɡɹˈImɜɹ" },
        { "Muk", "mˈʌk" },
        { "Shellder", "ʃˈɛldəɹ" },
        { "Cloyster", "klˈYstəɹ" },
        { "Gastly", "ɡˈæstli" },
        { "Haunter", "hˈɔntəɹ" },
        { "Gengar", "ɡˈɛnɡɑɹ" },
        { "Onix", "ˈɑnɪks" },
        { "Drowzee", "dɹˈWzi" },
        { "Hypno", "hˈɪpnO" },
        { "Krabby", "kɹˈæbi" },
        { "Kingler", "kˈɪŋɡləɹ" },
        { "Voltorb", "vˈOltˌɔɹb" },
        { "Electrode", "əlˈɛktɹˌOd" },
        { "Exeggcute", "ˈɛksəɡkjˌut" },
        { "Exeggutor", "ɛɡzˈɛɡjutəɹ" },
        { "Cubone", "kjˈubˌOn" },
        { "Marowak", "mˈæɹOwˌæk" },
        { "Hitmonlee", "hˈɪtmɑnlˌi" },
        { "Hitmonchan", "hˈɪtmɑnʧˌæn" },
        { "Lickitung", "lˈɪkitˌʌŋ" },
        { "Koffing", "kˈɔfɪŋ" },
        { "Weezing", "wˈizɪŋ" },
        { "Rhyhorn", "ɹˈIhˌɔɹn" },
        { "Rhydon", "ɹˈIdˌɑn" },
        { "Chansey", "ʧˈænsi" },
        { "Tangela", "tˈæŋɡələ" },
        { "Kangaskhan", "kˈæŋɡəskˌæn" },
        { "Horsea", "hˈɔɹsi" },
        { "Seadra", "sˈidɹə" },
        { "Goldeen", "ɡˈOldˌin" },
        { "Seaking", "sˈikˌɪŋ" },
        { "Staryu", "stˈɑɹjˌu" },
        { "Starmie", "stˈɑɹmi" },
        { "Scyther", "sˈIðəɹ" },
        { "Jynx", "ʤˈɪŋks" },
        { "Electabuzz", "əlˈɛktəbˌʌz" },
        { "Magmar", "mˈæɡmɑɹ" },
        { "Pinsir", "pˈɪnsəɹ" },
        { "Tauros", "tˈɔɹOs" },
        { "Magikarp", "mˈæʤɪkˌɑɹp" },
        { "Gyarados", "ɡjˈæɹədˌOs" },
        { "Lapras", "lˈæpɹəs" },
        { "Ditto", "dˈɪtO" },
        { "Eevee", "ˈivi" },
        { "Vaporeon", "vəpˈɔɹiˌɑn" },
        { "Jolteon", "ʤˈOltiˌɑn" },
        { "Flareon", "flˈɛɹiˌɑn" },
        { "Porygon", "pˈɔɹəɡˌɑn" },
        { "Omanyte", "ˈɑmənˌIt" },
        { "Omastar", "ˈɑməstˌɑɹ" },
        { "Kabuto", "kəbˈutO" },
        { "Kabutops", "kəbˈutˌɑps" },
        { "Aerodactyl", "ˌɛɹOdˈæktəl" },
        { "Snorlax", "snˈɔɹlˌæks" },
        { "Articuno", "ˌɑɹtɪkˈunO" },
        { "Zapdos", "zˈæpdˌOs" },
        { "Moltres", "mˈOltɹˌAz" },
        { "Dratini", "dɹətˈini" },
        { "Dragonair", "dɹˈæɡənˌɛɹ" },
        { "Dragonite", "dɹˈæɡənˌIt" },
        { "Mewtwo", "mjˈutu" },
        { "Mew", "mju" },
        { "Chikorita", "ʧˌɪkəɹˈitə" },
        { "Cyndaquil", "sˈIndəkwˌɪl" },
        { "Totodile", "tˈOtədˌIl" },
        { "Feraligatr", "fəɹˈæləɡˌAtəɹ" },
        { "Typhlosion", "tIflˈOʒən" },
        { "Meganium", "məɡˈAniəm" },
        { "Sentret", "sˈɛntɹət" },
        { "Hoothoot", "hˈuthˌut" },
        { "Ledyba", "lˈɛdibə" },
        { "Togepi", "tˈOɡəpˌi" },
        { "Marill", "mˈæɹəl" },
        { "Sudowoodo", "sˌudOwˈudO" },
        { "Wobbuffet", "wˈɑbəfˌɛt" },
        { "Girafarig", "ʤəɹˈæfəɹˌɪɡ" },
        { "Heracross", "hˈɛɹəkɹˌɔs" },
        { "Sneasel", "snˈizəl" },
        { "Houndour", "hˈWndˌWɹ" },
        { "Houndoom", "hˈWndˌum" },
        { "Donphan", "dˈɑnfən" },
        { "Suicune", "swˈikun" },
        { "Entei", "ˈɛntA" },
        { "Raikou", "ɹˈIkˌu" },
        { "Lugia", "lˈuʤiə" },
        { "Celebi", "sˈɛləbi" },
        { "Ho-Oh", "hˈO ˈO" },
        { "Treecko", "tɹˈikO" },
        { "Torchic", "tˈɔɹʧɪk" },
        { "Mudkip", "mˈʌdkˌɪp" },
        { "Sceptile", "sˈɛptˌIl" },
        { "Blaziken", "blˈAzəkən" },
        { "Swampert", "swˈɑmpəɹt" },
        { "Ralts", "ɹˈɔlts" },
        { "Kirlia", "kˈɜɹliə" },
        { "Gardevoir", "ɡˈɑɹdəvwˌɑɹ" },
        { "Aggron", "ˈæɡɹɑn" },
        { "Flygon", "flˈIɡɑn" },
        { "Milotic", "mˈIlətˌɪk" },
        { "Absol", "ˈæbsɔl" },
        { "Salamence", "sˈæləmˌɛns" },
        { "Metagross", "mˈɛtəɡɹˌOs" },
        { "Latias", "lˈɑtiˌɑs" },
        { "Latios", "lˈɑtiˌOs" },
        { "Kyogre", "kiˈOɡəɹ" },
        { "Groudon", "ɡɹˈWdɑn" },
        { "Rayquaza", "ɹAkwˈɑzə" },
        { "Deoxys", "diˈɑksɪs" },
        { "Jirachi", "ʤəɹˈɑʧi" },
    };
    return table;
}

// Two views of the same table, tried in this order: the spelling as listed, then the spelling in
// lower case.
struct PhonemeLookup {
    QHash<QString, QString> exact;
    // Needed because the pattern ignores case: "PIKACHU" is matched but is no key of the exact
    // table, and is found here as "pikachu". Rows that differ only in case would share a key, and
    // the later one would win.
    QHash<QString, QString> lowerCased;
};

const PhonemeLookup& phonemeLookup()
{
    // The lambda runs once, on the first call, and initialisation of a local static is
    // thread-safe. Callers may hold on to the returned reference.
    static const auto lookup = [] {
        PhonemeLookup tables;
        for (const auto& [word, sounds] : phonemes()) {
            tables.exact.insert(word, sounds);
            tables.lowerCased.insert(word.toLower(), sounds);
        }
        return tables;
    }();
    return lookup;
}

// Composing first makes "é" count as one character even if it is stored as "e" plus a combining
// accent, so "Pokémon" has length 7 either way.
qsizetype characterCount(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).size();
}

// Every name as a whole word, longest first so that "Mewtwo" wins over "Mew"; an apostrophe may follow.
const std::optional<QRegularExpression>& pattern()
{
    static const auto expression = []() -> std::optional<QRegularExpression> {
        QStringList alternatives;
        // Escaping makes punctuation in a name, like the hyphen in "Ho-Oh", match literally
        // whatever meaning it has in a pattern.
        for (const auto& [word, sounds] : phonemes())
            alternatives.append(QRegularExpression::escape(word));
        // Alternation tries names in the order written, so "Pidgeotto" with 9 characters comes
        // before "Pidgeot" with 7. Names of equal length keep their table order.
        std::ranges::stable_sort(alternatives, std::greater {}, characterCount);
        // The lookarounds consume nothing, so group 1 is exactly the name. "Mew" is not found
        // inside "Mewing", as a letter follows, whereas "Pikachu's" does match. An apostrophe
        // directly before a name rules it out, and digits or hyphens on either side do not.
        QRegularExpression compiled("(?<![A-Za-zé'])(" + alternatives.join(u'|') + ")(?![A-Za-zé])",
            QRegularExpression::CaseInsensitiveOption);
        // The empty result is stored as well, so a pattern that fails to compile is not tried
        // again and texts then pass through unchanged.
        if (!compiled.isValid())
            return std::nullopt;
        return compiled;
    }();
    return expression;
}

} // namespace

// Meant to run once per text: a name already in brackets would match again and be wrapped a second
// time.
std::string Pronunciation::applying(std::string_view text)
{
    const auto& expression = pattern();
    if (!expression || text.empty())
        return std::string(text);
    // From here on positions count UTF-16 units of this string, not bytes of the argument, so
    // slices have to be taken from input.
    const auto input = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const auto& lookup = phonemeLookup();
    QString output;
    // End of the part of input already written to output. Matches do not overlap and arrive in
    // order, so it only moves forward.
    qsizetype copied = 0;
    for (auto matches = expression->globalMatch(input); matches.hasNext();) {
        const auto match = matches.next();
        const auto word = match.captured(1);
        // QHash::value returns an empty string for a missing key, which is what triggers the
        // lower-case lookup.
        auto sounds = lookup.exact.value(word);
        if (sounds.isEmpty())
            sounds = lookup.lowerCased.value(word.toLower());
        // Skipping leaves copied where it was, so the unwrapped word goes out with the next plain
        // stretch instead of being lost.
        if (sounds.isEmpty())
            continue;
        // For "Go Pikachu!" the match spans 3 to 10: "Go " is copied, the name is wrapped as
        // "[Pikachu](/pˈikɑʧˌu/)", and copied becomes 10. The brackets hold the word as the text
        // spelled it, not the table's spelling.
        output += QStringView(input).mid(copied, match.capturedStart(1) - copied);
        output += "[" + word + "](/" + sounds + "/)";
        copied = match.capturedEnd(1);
    }
    // Adds what follows the last wrapped name, "!" in that example. Without matches copied is
    // still 0 and this is the whole text.
    output += QStringView(input).mid(copied);
    return output.toStdString();
}

} // namespace prylfeatures
