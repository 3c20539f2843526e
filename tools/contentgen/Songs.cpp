/*
 * Writes eight songs as note lists in ticks and hands them out through builtInSongs. The song
 * functions fill their parts from short text scores: line() parses melodies and chords, drums()
 * step rows, and repeat() copies stretches already written. partMap() reads a part's notes, so it
 * has to come after them. The lists stay unsorted and at their musical ticks until finish() sorts
 * them, ties held parts, adds the lead-in, clips to the song's length and narrows each part's
 * recipe to the notes it plays.
 */
#include "tools/contentgen/Songs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace contentgen {

namespace {

// These are integer divisions, so kTicksPerQuarter must be a multiple of 4 for the units to be
// exact.
constexpr uint32_t kQ = kTicksPerQuarter;
constexpr uint32_t kE = kQ / 2;  // eighth
constexpr uint32_t kS = kQ / 4;  // sixteenth

// Pages about the traditional songs; our own songs have none.
const char* const kEncyclopedia = "https://en.wikipedia.org/wiki/";

// Sensor notes of the two kits (the drums mapping's notes).
enum Kit {
    // Both lists share one range of notes: 55 is kKick here and kTaikoLow in African. drums()
    // takes plain ints, so the names must match the recipe the part was given, or another drum
    // sounds.
    kKick = 55, kSnare = 57, kHat = 59, kOpenHat = 60, kClap = 62, kStick = 64, kFloorTom = 65,
    kLowTom = 67, kMidTom = 69, kCrash = 71, kRide = 72, kRideBell = 74, kPedalHat = 76,
    kHighFloorTom = 77, kHighTom = 79, kCowbell = 81, kTambourine = 83
};
// For parts with the africandrum recipe. These values also occur among kitMap's notes, so one
// layout serves both kits.
enum African {
    kTaikoLow = 55, kTaikoHigh = 57, kLogLow = 59, kLogHigh = 60, kCongaLow = 62, kCongaOpen = 64,
    kCongaSlap = 65, kBongoLow = 67, kBongoHigh = 69, kBellLow = 74, kBellHigh = 76, kClaves = 81,
    kCabasa = 83, kShaker = 84
};

// Turns a name into a note number with C4 at 60: Bb3 is 12 * 4 + 11 - 1 = 58, and G#4 is 68. Note
// letters are upper case, which leaves the small b free to mean a flat.
int parsePitch(const std::string& s)
{
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    if (s.empty() || !base.count(s[0]))
        throw std::runtime_error("bad pitch " + s);
    int v = base.at(s[0]);
    std::size_t i = 1;
    while (i < s.size() && (s[i] == '#' || s[i] == 'b')) {
        v += s[i] == '#' ? 1 : -1;
        ++i;
    }
    // atoi reads a missing octave as 0, so "C" alone gives 12.
    const int octave = std::atoi(s.c_str() + i);
    return 12 * (octave + 1) + v;
}

// Writes a line of notes. Tokens: "C4:2" (pitch and length in units),
// "C4+E4+G4:4" (a chord), "r:2" (a rest), "|" (a bar line, ignored); a token
// without length keeps the last one; a leading '^' accents, '_' softens.
uint32_t line(SongPart& p, uint32_t start, uint32_t unit, const std::string& text, int velocity = 96,
              double gate = 0.9)
{
    std::istringstream in(text);
    std::string tok;
    uint32_t t = start;
    // Kept from token to token and across bar lines: in "A4:2 C5" both notes last two units.
    double units = 1.0;
    while (in >> tok) {
        if (tok == "|")
            continue;
        int vel = velocity;
        // A mark stands before the first pitch and counts for the whole chord. At velocity 92 '^'
        // plays 110 and '_' plays 64. It is taken off here because parsePitch does not know it.
        if (tok[0] == '^') {
            vel = std::min(127, velocity + 18);
            tok.erase(0, 1);
        } else if (tok[0] == '_') {
            vel = std::max(1, velocity - 28);
            tok.erase(0, 1);
        }
        const std::size_t colon = tok.find(':');
        if (colon != std::string::npos)
            units = std::atof(tok.c_str() + colon + 1);
        // Without a colon, find returns npos and substr takes the whole token as pitches.
        const std::string pitches = tok.substr(0, colon);
        // t moves on by this full length, while `gate` sets how long the note sounds. With 100
        // ticks to the unit, C4:2 at gate 0.9 sounds for 180 ticks and the next token starts at
        // 200. A gate above 1 makes notes overlap.
        const uint32_t length = uint32_t(std::lround(units * unit));
        if (pitches != "r") {
            std::size_t a = 0;
            // The notes of a chord get the same tick, which is how bindHeldNotes later recognises
            // them as one.
            while (a < pitches.size()) {
                std::size_t b = pitches.find('+', a);
                if (b == std::string::npos)
                    b = pitches.size();
                p.notes.push_back({t, std::max<uint32_t>(1, uint32_t(std::lround(length * gate))), parsePitch(pitches.substr(a, b - a)), vel});
                a = b + 1;
            }
        }
        t += length;
    }
    return t;
}

// Drum rows over `bars` bars of `steps` steps each: 'X' accent, 'x' normal,
// 'o' soft, anything else no hit.
void drums(SongPart& p, uint32_t start, int bars, int steps, uint32_t stepTicks,
           const std::vector<std::pair<int, std::string>>& rows)
{
    // A row shorter than `steps` leaves the remaining steps silent, and a longer one is cut off.
    // Notes come out row by row rather than in time order, which finish() puts right.
    for (int bar = 0; bar < bars; ++bar)
        for (const auto& row : rows)
            for (int s = 0; s < steps && s < int(row.second.size()); ++s) {
                const char c = row.second[std::size_t(s)];
                const int vel = c == 'X' ? 120 : c == 'x' ? 98 : c == 'o' ? 66 : 0;
                if (vel)
                    p.notes.push_back({start + uint32_t(bar * steps + s) * stepTicks, stepTicks / 2, row.first, vel});
            }
}

// Repeats the notes of [from, to) `times` times right after `to`.
void repeat(SongPart& p, uint32_t from, uint32_t to, int times)
{
    // Copied out first, since adding to p.notes while walking through it could invalidate the
    // loop's iterators.
    std::vector<SongNote> copy;
    for (const SongNote& n : p.notes)
        if (n.tick >= from && n.tick < to)
            copy.push_back(n);
    // `times` counts the extra copies: bars 4 to 12 with times 2 also fill bars 12 to 28. A note
    // belongs to the stretch by its start, even if it sounds beyond `to`.
    for (int k = 1; k <= times; ++k)
        for (SongNote n : copy) {
            n.tick += uint32_t(k) * (to - from);
            p.notes.push_back(n);
        }
}

SongPart part(const std::string& stem, const std::string& instrument, InstrumentRecipe recipe, int channel)
{
    SongPart p;
    p.stem = stem;
    p.instrument = instrument;
    p.recipe = std::move(recipe);
    p.channel = channel;
    return p;
}

InstrumentRecipe gm(const std::string& name, int program, bool sustained, double seconds)
{
    InstrumentRecipe r;
    r.name = name;
    r.kind = SoundKind::Program;
    r.program = program;
    r.sustained = sustained;
    // A broad set to begin with. finish() narrows a part's recipe to the notes it plays, while a
    // song's bandRecipe keeps this set.
    r.notes = noteSteps(28, 100, 4);
    r.holdSeconds = 2.2;
    // The songs pass 0 here for sustained sounds and a length in seconds for those that die away.
    r.maxSeconds = seconds;
    r.envelope = sustained ? Envelope{2, 20, 1.0f, 12} : Envelope{1, 20, 1.0f, 5};
    r.reverb = {0.55f, 0.5f, 0.8f, -0.7f};
    return r;
}

MapNode noteNode(int note) { return {0, 0, 0, -1, note}; }

// The song's band layout: the band's control notes where the built-in band
// mapping has them, the song's scale on the playing sensors.
SongMap bandMap(const std::string& file, int key, int scaleKind, const std::vector<int>& scale)
{
    SongMap m;
    m.file = file;
    m.header = {1, 0, key, 0, 7, 4, scaleKind, 1, 24};
    m.nodes[0] = {0, 0, 0, 0, 21};
    m.nodes[1] = {0, 55, 55, 0, 16};
    m.nodes[2] = {0, 57, 57, 0, 14};
    m.nodes[3] = {0, -1, 59, 0, 12};
    // Scale notes 0 to 11 fill nodes 4 to 15, and notes 12 to 17 fill nodes 18 to 23 below, so
    // `scale` needs at least 18 entries. Nodes 16 and 17 in between keep fixed values.
    for (int i = 0; i < 12; ++i)
        m.nodes[std::size_t(4 + i)] = {0, scale[std::size_t(i)], scale[std::size_t(i)], 0, scale[std::size_t(i)]};
    m.nodes[16] = {0, 83, 83, 0, 19};
    m.nodes[17] = {0, 81, 81, 0, 17};
    for (int i = 0; i < 6; ++i)
        m.nodes[std::size_t(18 + i)] = noteNode(scale[std::size_t(12 + i)]);
    return m;
}

// A layout for one part: its notes, lowest first, on the playing sensors in
// the order of the play mapping; the play mapping's three actions stay.
SongMap partMap(const std::string& file, int key, int scaleKind, const SongPart& p, const std::vector<int>& scale)
{
    // The set sorts the keys and drops repeats. The part must already have its notes, because
    // list.back() below needs at least one.
    std::set<int> notes;
    for (const SongNote& n : p.notes)
        notes.insert(n.key);
    std::vector<int> list(notes.begin(), notes.end());
    // Free places go to scale notes above the part's highest, so the list keeps rising. Dark
    // Jungle's bass has six different notes, 29 to 40; the 15 scale notes from 57 to 81 bring it
    // to 21.
    for (int s : scale)
        if (list.size() < 21 && s > list.back())
            list.push_back(s);
    // When the scale runs out, the top note goes on in octaves.
    while (list.size() < 21)
        list.push_back(list.back() + 12);
    // 21 is the number of nodes filled below: 15 from node 1 and 6 from node 18.
    if (list.size() > 21)
        throw std::runtime_error(file + ": more notes than sensors");
    SongMap m;
    m.file = file;
    m.header = {1, 0, key, 0, 7, 4, scaleKind, 1, 24};
    m.nodes[0] = {2, 0, 0, -1, 48};
    m.nodes[16] = {2, 3, 0, -1, 48};
    m.nodes[17] = {2, 2, 0, -1, 83};
    // k runs on through both loops, so the rising order continues across the gap at nodes 16 and
    // 17.
    std::size_t k = 0;
    for (int i = 1; i <= 15; ++i)
        m.nodes[std::size_t(i)] = noteNode(list[k++]);
    for (int i = 18; i <= 23; ++i)
        m.nodes[std::size_t(i)] = noteNode(list[k++]);
    return m;
}

// The kit's layout: every sensor of the drums mapping.
SongMap kitMap(const std::string& file)
{
    SongMap m;
    m.file = file;
    m.header = {1, 0, 0, 0, 7, 4, 0, 1, 24};
    // Listed by node, not by pitch: 89 comes first and 83 stands before 81. All 24 nodes get a
    // note here.
    const int notes[24] = {89, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 83, 81, 84, 86, 88, 89, 91, 93};
    for (int i = 0; i < 24; ++i)
        m.nodes[std::size_t(i)] = noteNode(notes[i]);
    return m;
}

std::vector<int> scaleFrom(int first, const std::vector<int>& steps, int count)
{
    std::vector<int> s;
    int n = first;
    for (int i = 0; i < count; ++i) {
        s.push_back(n);
        // The steps are taken in turn and start over after the last: from 57, kMinor gives 57, 59,
        // 60, 62, 64, 65, 67, 69 and so on. Eighteen notes reach 86, a little over two octaves.
        n += steps[std::size_t(i) % steps.size()];
    }
    return s;
}

// Steps in semitones. Each of the three lists adds up to 12, so scaleFrom lands on the octave
// after seven steps.
const std::vector<int> kMajor = {2, 2, 1, 2, 2, 2, 1};
const std::vector<int> kMinor = {2, 1, 2, 2, 1, 2, 2};
const std::vector<int> kDorian = {2, 1, 2, 2, 2, 1, 2};

// A part of held chords or roots plays bound: a note that the next chord
// follows after no more than a short breath lasts until that chord, and
// overlaps it a little so nothing drops at the change; a note that the next
// chord holds again is tied over into it, since striking the same key anew
// would cut it off first.
void bindHeldNotes(SongPart& p)
{
    if (!p.held)
        return;
    // Tied notes are marked rather than erased, so indexes stay valid during the walk back.
    std::vector<bool> absorbed(p.notes.size(), false);
    // The notes are in tick order; from the last, so a tie takes in the
    // whole chain of notes after it.
    for (std::size_t i = p.notes.size(); i-- > 0;) {
        SongNote& n = p.notes[i];
        // Notes with equal ticks form one chord, and j ends at the first note of the next. The
        // last chord has no next one and keeps its length.
        std::size_t j = i + 1;
        while (j < p.notes.size() && p.notes[j].tick == n.tick)
            ++j;
        if (j == p.notes.size())
            continue;
        const uint32_t next = p.notes[j].tick;
        const uint32_t end = n.tick + n.length;
        const uint32_t slot = next - n.tick;
        // A gap of more than a fifth of the distance counts as a rest. With chords 100 ticks
        // apart, a note of 97 leaves 3 and is bound, while one of 75 leaves 25 and stays separate.
        if ((end < next && (next - end) * 5 > slot) || end > next)
            continue; // a rest follows, or it is bound already
        // The size stands for "no match". Notes already absorbed are passed over, so a key struck
        // twice in one chord is tied once per note.
        std::size_t same = p.notes.size();
        for (std::size_t k = j; k < p.notes.size() && p.notes[k].tick == next; ++k)
            if (p.notes[k].key == n.key && !absorbed[k])
                same = k;
        if (same < p.notes.size()) {
            // The later note already includes its own ties, so its end is the end of the chain.
            // Three equal chords in a row become one that lasts to the end of the third, at the
            // velocity of the first.
            n.length = p.notes[same].tick + p.notes[same].length - n.tick;
            absorbed[same] = true;
        } else {
            // In the organ part of In the House, G3 runs half a sixteenth into the Ab3 chord,
            // while C4 and Eb4 are held over by the branch above.
            n.length = slot + kS / 2;
        }
    }
    std::vector<SongNote> kept;
    for (std::size_t i = 0; i < p.notes.size(); ++i)
        if (!absorbed[i])
            kept.push_back(p.notes[i]);
    p.notes.swap(kept);
}

// The order matters: binding needs sorted notes and sets new lengths, so it comes before the
// clipping, and the clipping needs the shifted ticks. Running this twice on a song would add the
// lead-in twice.
void finish(Song& s)
{
    // Every note starts a little after its tick's frame, so the codec's
    // delay at the start of a stem takes nothing but silence.
    const double framesPerTick = double(s.microsPerQuarter) * 1e-6 * kRate / double(kTicksPerQuarter);
    // Rounded up, so the lead-in covers at least kLeadInFrames.
    s.leadInTicks = uint32_t(std::ceil(double(kLeadInFrames) / framesPerTick));
    for (SongPart& p : s.parts) {
        std::sort(p.notes.begin(), p.notes.end(), [](const SongNote& a, const SongNote& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.key < b.key;
        });
        bindHeldNotes(p);
        for (SongNote& n : p.notes)
            n.tick += s.leadInTicks;
        // Nothing may sound past the song's end: the stem loops there.
        for (SongNote& n : p.notes) {
            // A note that starts too late throws, with the folder and stem in the message. One
            // that merely rings too long is shortened to stop a tick before the end.
            if (n.tick >= s.lengthTicks())
                throw std::runtime_error(s.folder + "/" + p.stem + ": a note after the end");
            n.length = std::min(n.length, s.lengthTicks() - n.tick - 1);
        }
        std::vector<int> played;
        for (const SongNote& n : p.notes)
            played.push_back(n.key);
        // The name is set after the narrowing, so the recipe ends up with the part's instrument
        // name instead of a general one such as "bass".
        p.recipe = restrictTo(p.recipe, played);
        p.recipe.name = p.instrument;
    }
}

// ---------------------------------------------------------------- the songs

Song darkJungle()
{
    Song s;
    s.folder = "darkjungle";
    s.title = "Dark Jungle";
    s.artist = "Velmora";
    s.year = "2026";
    s.genre = "Drum & Bass";
    s.microsPerQuarter = tempoWithSmallBytes(172.0);
    s.bars = 28;
    // The scores and maps below refer to parts by these indexes, so a part that moves takes its
    // calls with it.
    s.parts[0] = part("1_Drums", "inst_1_drums", recipeFor("drums"), 9);
    s.parts[1] = part("2_Bass", "inst_2_bass", gm("bass", 38, false, 1.8), 1);
    s.parts[2] = part("3_Strings", "inst_3_strings", gm("strings", 49, true, 0), 2);
    // finish() ties notes shared by neighbouring chords: C4 is in the first three chords, two bars
    // each, and sounds through all six bars as one note.
    s.parts[2].held = true;
    s.parts[3] = part("4_Kalimba", "inst_4_kalimba", recipeFor("darkjungle_instrument"), 3);
    s.parts[4] = part("5_Percussion", "inst_5_percussion", recipeFor("africandrum"), 4);
    const uint32_t bar = 4 * kQ;
    // Drums: a broken two-step beat from bar 4, a fill every eighth bar.
    drums(s.parts[0], 4 * bar, 24, 16, kS, {
        {kKick, "X.........x....."}, {kSnare, "....X.......X..o"}, {kHat, "x.x.x.xxx.x.x.x."}, {kRide, "........o......."}});
    // One crash marks the start, over the strings; the beat waits until bar 4. Bars are counted
    // from 0 throughout.
    drums(s.parts[0], 0, 1, 16, kS, {{kCrash, "X..............."}});
    // The fills are added to the running beat of these bars, not put in its place.
    for (int b : {11, 19, 27})
        drums(s.parts[0], uint32_t(b) * bar, 1, 16, kS, {{kSnare, "....X.x.xxXxXXXX"}, {kKick, "X.........x....."}});
    drums(s.parts[0], 12 * bar, 1, 16, kS, {{kCrash, "X..............."}});
    drums(s.parts[0], 20 * bar, 1, 16, kS, {{kCrash, "X..............."}});
    // Bass: long low notes under A minor, F, C, G.
    const char* bassLine = "A1:6 r:1 A1:1 | E2:4 A1:4 | F1:6 r:1 F1:1 | C2:4 F1:4 | C2:6 r:1 C2:1 | G1:4 C2:4 | G1:6 r:1 G1:1 | D2:4 G1:4";
    // Eight bars of eighths, from bar 4 to 12. The two copies made next carry the bass to the end
    // at bar 28.
    line(s.parts[1], 4 * bar, kE, bassLine, 104, 0.95);
    repeat(s.parts[1], 4 * bar, 12 * bar, 2);
    // Strings: slow chords from the start.
    line(s.parts[2], 0, kQ, "A3+C4+E4:8 F3+A3+C4:8 C4+E4+G4:8 G3+B3+D4:8", 70, 0.98);
    // Four chords of two bars each make a round of eight bars. Three rounds reach bar 24, and the
    // next line adds the four bars left.
    repeat(s.parts[2], 0, 8 * bar, 2);
    line(s.parts[2], 24 * bar, kQ, "A3+C4+E4:8 F3+A3+C4:8", 70, 0.98);
    // Kalimba: the tune from bar 8, twice, and its first half to close.
    const std::string tuneA = "A4:1 C5:1 E5:2 D5:1 C5:1 A4:2 | G4:1 A4:3 r:4 | F4:1 A4:1 C5:2 A4:1 C5:1 E5:2 | D5:4 r:4 |";
    // The leading space keeps the bar line at the end of tuneA a token of its own once the two
    // strings are joined.
    const std::string tuneB = " C5:1 E5:1 G5:2 E5:1 D5:1 C5:2 | B4:1 G4:3 r:4 | G4:1 B4:1 D5:2 B4:1 A4:1 G4:2 | E4:4 r:4";
    // Each half is four bars long, so the whole tune fills bars 8 to 16 and 16 to 24, and tuneA
    // alone fills 24 to 28.
    line(s.parts[3], 8 * bar, kE, tuneA + tuneB, 100, 0.85);
    line(s.parts[3], 16 * bar, kE, tuneA + tuneB, 106, 0.85);
    line(s.parts[3], 24 * bar, kE, tuneA, 100, 0.85);
    // Percussion: shakers and congas from bar 12.
    drums(s.parts[4], 12 * bar, 16, 16, kS, {
        {kShaker, "o.x.o.x.o.x.o.xo"}, {kCongaLow, "......x......x.."}, {kCongaOpen, "...x.......x...."}, {kBongoHigh, "x..............."}});
    s.bandInstrument = "inst_0_darkjungle";
    s.bandRecipe = recipeFor("darkjungle_instrument");
    // Eighteen notes, as bandMap() needs. The key given to the maps is the first scale note modulo
    // 12, here 57 % 12 = 9; the other songs follow the same rule.
    const std::vector<int> scale = scaleFrom(57, kMinor, 18);
    s.maps = {bandMap("map_0_band", 9, 1, scale), kitMap("map_1_drums")};
    // Made once the bass notes are in, as partMap() takes its list from them.
    s.maps.push_back(partMap("map_2_bass", 9, 1, s.parts[1], scale));
    return s;
}

Song inTheHouse()
{
    Song s;
    s.folder = "inthehouse";
    s.title = "In the House";
    s.artist = "Velmora";
    s.year = "2026";
    s.genre = "House";
    s.microsPerQuarter = tempoWithSmallBytes(124.0);
    s.bars = 20;
    s.parts[0] = part("1_Drums", "inst_1_drums", recipeFor("drums"), 9);
    s.parts[1] = part("2_Bass", "inst_2_bass", gm("bass", 38, false, 1.2), 1);
    s.parts[2] = part("3_Piano", "inst_3_piano", recipeFor("inthehouse_instrument"), 2);
    s.parts[3] = part("4_Organ", "inst_4_organ", gm("organ", 17, true, 0), 3);
    s.parts[3].held = true;
    s.parts[4] = part("5_Vocals", "inst_5_vocals", recipeFor("vocal-ee"), 4);
    const uint32_t bar = 4 * kQ;
    // The kick falls on each quarter and the hat on the eighth between two kicks.
    drums(s.parts[0], 0, 20, 16, kS, {{kKick, "x...x...x...x..."}, {kHat, "..x...x...x...x."}});
    // Clap, pedal hat and tambourine wait for bar 4, where the bass comes in too.
    drums(s.parts[0], 4 * bar, 16, 16, kS, {{kClap, "....x.......x..."}, {kPedalHat, "o.o.o.o.o.o.o.o."}, {kTambourine, "....o.......o..."}});
    for (int b : {4, 12})
        drums(s.parts[0], uint32_t(b) * bar, 1, 16, kS, {{kCrash, "X..............."}});
    // Bass: off-beat octaves over Cm - Ab - Eb - Bb.
    const char* bass = "r:1 C2:1 r:1 C3:1 r:1 C2:1 r:1 C2:1 | r:1 Ab1:1 r:1 Ab2:1 r:1 Ab1:1 r:1 Ab1:1 |"
                       " r:1 Eb2:1 r:1 Eb3:1 r:1 Eb2:1 r:1 Eb2:1 | r:1 Bb1:1 r:1 Bb2:1 r:1 Bb1:1 r:1 D2:1";
    // Rests on the even eighths, counted from 0, put the bass between the kicks, and the gate of
    // 0.7 keeps the notes short.
    line(s.parts[1], 4 * bar, kE, bass, 108, 0.7);
    // The first four bars plus three copies end at bar 20, the song's length.
    repeat(s.parts[1], 4 * bar, 8 * bar, 3);
    // Piano: the stabs.
    const char* stabs = "r:2 ^C4+Eb4+G4:1 r:2 C4+Eb4+G4:1 r:1 C4+Eb4+G4:1 | r:2 ^C4+Eb4+Ab4:1 r:2 C4+Eb4+Ab4:1 r:1 C4+Eb4+Ab4:1 |"
                        " r:2 ^Bb3+Eb4+G4:1 r:2 Bb3+Eb4+G4:1 r:1 Bb3+Eb4+G4:1 | r:2 ^Bb3+D4+F4:1 r:2 Bb3+D4+F4:1 r:1 Bb3+D4+F4:1";
    // Two sixteenths make an eighth, and each bar has eight. The chords fall on the third, sixth
    // and eighth of them, the first accented to 110.
    line(s.parts[2], 0, kS * 2, stabs, 92, 0.6);
    repeat(s.parts[2], 0, 4 * bar, 4);
    // Organ: held chords in the middle part.
    line(s.parts[3], 8 * bar, kQ, "G3+C4+Eb4:4 Ab3+C4+Eb4:4 G3+Bb3+Eb4:4 F3+Bb3+D4:4", 64, 0.97);
    // Organ and vocals both write bars 8 to 12 and are copied twice, so each plays on to the end
    // at bar 20.
    repeat(s.parts[3], 8 * bar, 12 * bar, 2);
    // Vocals: a sung hook.
    const char* hook = "r:2 G4:2 Bb4:2 C5:2 | C5:4 Bb4:1 G4:1 F4:2 | Eb4:6 r:2 | Eb4:2 F4:2 G4:2 Bb4:2";
    line(s.parts[4], 8 * bar, kE, hook, 96, 0.92);
    repeat(s.parts[4], 8 * bar, 12 * bar, 2);
    s.bandInstrument = "inst_0_inthehouse";
    // The same recipe as the piano's, but a separate copy: finish() narrows the part's and leaves
    // this one whole.
    s.bandRecipe = recipeFor("inthehouse_instrument");
    const std::vector<int> scale = scaleFrom(60, kMinor, 18);
    s.maps = {bandMap("map_0_band", 0, 1, scale), kitMap("map_1_drums")};
    s.maps.push_back(partMap("map_2_bass", 0, 1, s.parts[1], scale));
    // The piano has seven different notes, 58 to 68. Twelve scale notes above 68 bring the list to
    // 19, and the octaves 101 and 113 over the last one, 89, complete the 21.
    s.maps.push_back(partMap("map_3_piano", 0, 1, s.parts[2], scale));
    s.maps.push_back(partMap("map_4_organ", 0, 1, s.parts[3], scale));
    s.maps.push_back(partMap("map_5_vocals", 0, 1, s.parts[4], scale));
    return s;
}

// Five stems of kinds drums, bass, keyboard, guitar and trumpet, six
// instrument files and three mappings.
Song sunnySide()
{
    Song s;
    s.folder = "sunnyside";
    s.title = "Sunny Side";
    s.artist = "Velmora";
    s.year = "2026";
    s.genre = "Funk";
    s.microsPerQuarter = tempoWithSmallBytes(104.0);
    s.bars = 16;
    s.parts[0] = part("1_Drums", "inst_1_drums", recipeFor("drums"), 9);
    s.parts[1] = part("2_Bass", "inst_2_bass", recipeFor("bass"), 1);
    s.parts[2] = part("3_Keys", "inst_3_keys", recipeFor("epiano"), 2);
    s.parts[3] = part("4_Guitar", "inst_4_guitar", gm("guitar", 27, false, 1.2), 3);
    s.parts[4] = part("5_Trumpet", "inst_5_trumpet", gm("trumpet", 56, true, 0), 4);
    const uint32_t bar = 4 * kQ;
    drums(s.parts[0], 0, 16, 16, kS, {
        {kKick, "x.....x...x....."}, {kSnare, "....X.......X..."}, {kHat, "x.x.x.x.x.x.x.xo"}, {kStick, ".......o.......o"}});
    // The toms step down from high to floor over the last six sixteenths of bar 7 and lead into
    // the crash at bar 8.
    drums(s.parts[0], 7 * bar, 1, 16, kS, {{kHighTom, "..........xx...."}, {kLowTom, "............xx.."}, {kFloorTom, "..............xx"}});
    drums(s.parts[0], 8 * bar, 1, 16, kS, {{kCrash, "X..............."}});
    const char* bass = "C2:3 C3:1 r:1 C2:1 Bb1:1 C2:1 | F1:3 F2:1 r:1 F1:1 G1:1 A1:1 | A1:3 A2:1 r:1 A1:1 G1:1 A1:1 | G1:3 G2:1 r:1 G1:1 B1:1 D2:1";
    // Bass and keys each write four bars and get three copies, which fills all 16.
    line(s.parts[1], 0, kE, bass, 104, 0.8);
    repeat(s.parts[1], 0, 4 * bar, 3);
    const char* keys = "C4+E4+G4:3 C4+E4+G4:1 r:4 | C4+F4+A4:3 C4+F4+A4:1 r:4 | C4+E4+A4:3 C4+E4+A4:1 r:4 | D4+G4+B4:3 D4+F4+B4:1 r:4";
    line(s.parts[2], 0, kE, keys, 84, 0.9);
    repeat(s.parts[2], 0, 4 * bar, 3);
    const char* guitar = "r:1 ^G4+C5:1 r:2 _G4+C5:1 r:1 G4+C5:1 r:1 | r:1 ^A4+C5:1 r:2 _A4+C5:1 r:1 A4+C5:1 r:1 |"
                         " r:1 ^A4+E5:1 r:2 _A4+E5:1 r:1 A4+E5:1 r:1 | r:1 ^G4+D5:1 r:2 _G4+B4:1 r:1 G4+B4:1 r:1";
    // At velocity 90 the accented strokes play at 108 and the soft ones at 62. The gate of 0.5
    // leaves a gap after each stroke.
    line(s.parts[3], 4 * bar, kE, guitar, 90, 0.5);
    repeat(s.parts[3], 4 * bar, 8 * bar, 2);
    const char* horn = "E5:2 G5:2 A5:3 G5:1 | F5:2 E5:2 D5:4 | C5:2 E5:2 G5:3 A5:1 | G5:6 r:2 |"
                       " E5:2 G5:2 A5:3 C6:1 | B5:2 A5:2 G5:4 | A5:1 G5:1 E5:2 D5:2 E5:2 | C5:6 r:2";
    // A full eight bars, so the trumpet reaches the end at bar 16 without a repeat.
    line(s.parts[4], 8 * bar, kE, horn, 100, 0.9);
    s.bandInstrument = "inst_0_band";
    s.bandRecipe = recipeFor("epiano");
    const std::vector<int> scale = scaleFrom(60, kMajor, 18);
    s.maps = {bandMap("map_0_band", 0, 0, scale), kitMap("map_1_drums")};
    s.maps.push_back(partMap("map_2_bass", 0, 0, s.parts[1], scale));
    return s;
}

Song greensleeves()
{
    Song s;
    s.folder = "greensleeves";
    s.title = "Greensleeves";
    s.artist = "Traditional";
    s.year = "1580";
    s.genre = "Folk";
    s.link = std::string(kEncyclopedia) + "Greensleeves";
    s.microsPerQuarter = tempoWithSmallBytes(150.0);
    // Must agree with the bar of three quarters used below; a bar of the eighth-note scores
    // therefore adds up to six units.
    s.beatsPerBar = 3;
    s.bars = 32;
    s.parts[0] = part("1_Flute", "inst_1_flute", recipeFor("flute"), 0);
    s.parts[1] = part("2_Guitar", "inst_2_guitar", recipeFor("guitar"), 1);
    s.parts[2] = part("3_Cello", "inst_3_cello", gm("cello", 42, true, 0), 2);
    s.parts[2].held = true;
    s.parts[3] = part("4_Celesta", "inst_4_celesta", recipeFor("celesta"), 3);
    s.parts[4] = part("5_Percussion", "inst_5_tambourine", recipeFor("drums"), 9);
    const uint32_t bar = 3 * kQ;
    const char* verseA = "r:4 A4:2 | C5:4 D5:2 | E5:3 F5:1 E5:2 | D5:4 B4:2 | G4:3 A4:1 B4:2 | C5:4 A4:2 | A4:3 G#4:1 A4:2 | B4:4 G#4:2 | E4:4 A4:2 |"
                         " C5:4 D5:2 | E5:3 F5:1 E5:2 | D5:4 B4:2 | G4:3 A4:1 B4:2 | C5:3 B4:1 A4:2 | G#4:3 F#4:1 G#4:2 | A4:6";
    const char* verseB = "G5:6 | G5:3 F#5:1 E5:2 | D5:4 B4:2 | G4:3 A4:1 B4:2 | C5:4 A4:2 | A4:3 G#4:1 A4:2 | B4:4 G#4:2 | E4:6 |"
                         " G5:6 | G5:3 F#5:1 E5:2 | D5:4 B4:2 | G4:3 A4:1 B4:2 | C5:3 B4:1 A4:2 | G#4:3 F#4:1 G#4:2 | A4:6 | A4:4 r:2";
    // The upbeat A4 sits at the end of a full first bar, so score bars and the chord list below
    // count alike. Each verse is 16 bars.
    line(s.parts[0], 0, kE, verseA, 92, 0.92);
    line(s.parts[0], 16 * bar, kE, verseB, 96, 0.92);
    // One chord per bar, arpeggiated by the guitar, the root in the cello.
    const char* chords[32] = {"Am", "C", "G", "Em", "Am", "F", "E", "Am", "C", "C", "G", "Em", "Am", "E", "Am", "Am",
                              "C", "C", "G", "Em", "Am", "F", "E", "E", "C", "C", "G", "Em", "Am", "E", "Am", "Am"};
    const std::map<std::string, std::vector<std::string>> voicing = {
        {"Am", {"A2", "E3", "A3", "C4"}}, {"C", {"C3", "G3", "C4", "E4"}}, {"G", {"G2", "D3", "G3", "B3"}},
        {"Em", {"E2", "B2", "E3", "G3"}}, {"F", {"F2", "C3", "F3", "A3"}}, {"E", {"E2", "B2", "E3", "G#3"}}};
    for (int b = 0; b < 32; ++b) {
        // at() throws for a chord name without a voicing, so a misspelt name cannot slip through
        // as silence.
        const auto& v = voicing.at(chords[b]);
        const uint32_t t = uint32_t(b) * bar;
        // Climbs the voicing and comes back: Am plays A2, E3, A3, C4, A3, E3. The gate of 1.4 lets
        // each string ring into the next.
        line(s.parts[1], t, kE, v[0] + ":1 " + v[1] + ":1 " + v[2] + ":1 " + v[3] + ":1 " + v[2] + ":1 " + v[1] + ":1", 78, 1.4);
        // The cello is held, so a root that stays, as the C of bars 8 and 9, becomes one long note
        // in finish(). It plays louder from bar 16, where verseB starts.
        line(s.parts[2], t, kQ, v[0] + ":3", b < 16 ? 66 : 78, 0.95);
    }
    // Celesta: an answer in the second half.
    line(s.parts[3], 16 * bar, kE, "r:6 | r:6 | r:2 B5:1 A5:1 G5:2 | r:6 | r:2 E6:1 D6:1 C6:2 | r:6 | r:2 B5:1 C6:1 B5:2 | G#5:6 |", 82, 0.9);
    // The answer is eight bars long; one copy takes it from bar 24 to the end at 32.
    repeat(s.parts[3], 16 * bar, 24 * bar, 1);
    // Six steps of an eighth fill a bar of three beats.
    drums(s.parts[4], 16 * bar, 16, 6, kE, {{kTambourine, "x.o.o."}});
    s.bandInstrument = "inst_0_recorder";
    s.bandRecipe = recipeFor("recorder");
    const std::vector<int> scale = scaleFrom(57, kMinor, 18);
    s.maps = {bandMap("map_0_band", 9, 1, scale)};
    s.maps.push_back(partMap("map_1_flute", 9, 1, s.parts[0], scale));
    return s;
}

Song odeToJoy()
{
    Song s;
    s.folder = "odetojoy";
    s.title = "Ode to Joy";
    s.artist = "Ludwig van Beethoven";
    s.year = "1824";
    s.genre = "Classical";
    s.link = std::string(kEncyclopedia) + "Ode_to_Joy";
    s.microsPerQuarter = tempoWithSmallBytes(112.0);
    s.bars = 20;
    s.parts[0] = part("1_Vocals", "inst_1_vocals", recipeFor("vocal-aa"), 0);
    s.parts[1] = part("2_Piano", "inst_2_piano", gm("piano", 0, false, 2.4), 1);
    s.parts[2] = part("3_Bass", "inst_3_bass", gm("bass", 32, false, 1.8), 2);
    s.parts[3] = part("4_Drums", "inst_4_drums", recipeFor("drums"), 9);
    s.parts[4] = part("5_Flute", "inst_5_flute", recipeFor("flute"), 4);
    const uint32_t bar = 4 * kQ;
    const char* tune = "E4:2 E4:2 F4:2 G4:2 | G4:2 F4:2 E4:2 D4:2 | C4:2 C4:2 D4:2 E4:2 | E4:3 D4:1 D4:4 |"
                       " E4:2 E4:2 F4:2 G4:2 | G4:2 F4:2 E4:2 D4:2 | C4:2 C4:2 D4:2 E4:2 | D4:3 C4:1 C4:4 |"
                       " D4:2 D4:2 E4:2 C4:2 | D4:2 E4:1 F4:1 E4:2 C4:2 | D4:2 E4:1 F4:1 E4:2 D4:2 | C4:2 D4:2 G3:4 |"
                       " E4:2 E4:2 F4:2 G4:2 | G4:2 F4:2 E4:2 D4:2 | C4:2 C4:2 D4:2 E4:2 | D4:3 C4:1 C4:4";
    // Sung an octave up after a four-bar introduction of the piano.
    line(s.parts[0], 4 * bar, kE, tune, 96, 0.95);
    // Raises all notes written so far, so E4 comes out as 76. It has to happen before finish(),
    // which picks the recipe's notes from these keys.
    for (SongNote& n : s.parts[0].notes)
        n.key += 12;
    const char* chords[20] = {"C", "G", "C", "G", "C", "C", "C", "G", "C", "C", "C", "G", "C", "G", "C", "G", "C", "C", "C", "G"};
    const char* real[16] = {"C", "C", "C", "G", "C", "C", "G", "C", "G", "C", "G", "C", "C", "C", "G", "C"};
    const std::map<std::string, std::pair<std::string, std::string>> voicing = {
        {"C", {"C3", "E3+G3+C4"}}, {"G", {"G2", "D3+G3+B3"}}};
    for (int b = 0; b < 20; ++b) {
        // The first four bars take the chords of the introduction. After that `real` is counted
        // from the first bar of the tune, so bar 4 reads real[0].
        const std::string c = b < 4 ? chords[b] : real[b - 4];
        const auto& v = voicing.at(c);
        const uint32_t t = uint32_t(b) * bar;
        // Root and chord alternate on the quarters; the bass enters with the voice at bar 4 and
        // repeats the same root.
        line(s.parts[1], t, kQ, v.first + ":1 " + v.second + ":1 " + v.first + ":1 " + v.second + ":1", 76, 0.9);
        if (b >= 4)
            line(s.parts[2], t, kQ, v.first + ":2 " + v.first + ":1 " + v.first + ":1", 92, 0.85);
    }
    // Piano and bass share one table of voicings, so the bass is brought down here: its C3 goes
    // from 48 to 36.
    for (SongNote& n : s.parts[2].notes)
        n.key -= 12;
    drums(s.parts[3], 4 * bar, 16, 8, kE, {{kKick, "x...x..."}, {kStick, "..x...x."}, {kRide, "o.o.o.o."}});
    drums(s.parts[3], 4 * bar, 1, 8, kE, {{kCrash, "X......."}});
    drums(s.parts[3], 12 * bar, 1, 8, kE, {{kCrash, "X......."}});
    // Flute: a descant over the last eight bars.
    line(s.parts[4], 12 * bar, kQ, "G5:4 | A5:2 G5:2 | E5:4 | F5:2 D5:2 | G5:4 | A5:2 B5:2 | C6:3 B5:1 | C6:4 |"
                                   " E5:2 G5:2 | C6:4 | A5:2 F5:2 | D5:4 | G5:2 E5:2 | C5:2 E5:2 | F5:2 D5:2 | C5:4", 86, 0.95);
    // The score above covers 16 bars from bar 12, but the song has 20, and finish() throws on a
    // note that starts past the end. remove_if moves the notes to keep forward, and erase then
    // drops the rest.
    s.parts[4].notes.erase(std::remove_if(s.parts[4].notes.begin(), s.parts[4].notes.end(),
                                          [&](const SongNote& n) { return n.tick >= 20 * bar; }),
                           s.parts[4].notes.end());
    s.bandInstrument = "inst_0_celesta";
    s.bandRecipe = recipeFor("celesta");
    const std::vector<int> scale = scaleFrom(60, kMajor, 18);
    s.maps = {bandMap("map_0_band", 0, 0, scale)};
    return s;
}

Song amazingGrace()
{
    Song s;
    s.folder = "amazinggrace";
    s.title = "Amazing Grace";
    s.artist = "Traditional (New Britain)";
    s.year = "1835";
    s.genre = "Hymn";
    s.link = std::string(kEncyclopedia) + "Amazing_Grace";
    s.microsPerQuarter = tempoWithSmallBytes(80.0);
    s.beatsPerBar = 3;
    s.bars = 17;
    s.parts[0] = part("1_Organ", "inst_1_organ", gm("organ", 19, true, 0), 0);
    // C4 belongs to both the C and the F chord, so binding turns it into a single note from bar 0
    // through bar 6, while the other voices move beneath it.
    s.parts[0].held = true;
    s.parts[1] = part("2_Vocals", "inst_2_vocals", recipeFor("vocal-uu"), 1);
    s.parts[2] = part("3_Bass", "inst_3_bass", gm("bass", 32, false, 2.0), 2);
    s.parts[3] = part("4_Bell", "inst_4_bell", recipeFor("bell"), 3);
    s.parts[4] = part("5_Harmonica", "inst_5_harmonica", gm("harmonica", 22, true, 0), 4);
    const uint32_t bar = 3 * kQ;
    const char* tune = "r:4 G4:2 | C5:4 E5:1 C5:1 | E5:4 D5:2 | C5:4 A4:2 | G4:4 G4:2 | C5:4 E5:1 C5:1 | E5:4 D5:1 E5:1 | G5:6 | G5:4 E5:2 |"
                       " G5:4 E5:1 C5:1 | E5:4 D5:2 | C5:4 A4:2 | G4:4 G4:2 | C5:4 E5:1 C5:1 | E5:4 D5:2 | C5:6 | C5:4 r:2";
    line(s.parts[1], 0, kE, tune, 94, 0.96);
    // One chord per bar, shared by organ, bass and bells. The bell line compares against a
    // std::string, which tests the text; two plain char pointers would compare addresses.
    const char* harmony[17] = {"C", "C", "C", "F", "C", "C", "C", "G", "G", "C", "C", "F", "C", "C", "G", "C", "C"};
    const std::map<std::string, std::pair<std::string, std::string>> voicing = {
        {"C", {"C2", "E3+G3+C4"}}, {"F", {"F2", "F3+A3+C4"}}, {"G", {"G2", "D3+G3+B3"}}};
    for (int b = 0; b < 17; ++b) {
        const auto& v = voicing.at(harmony[b]);
        const uint32_t t = uint32_t(b) * bar;
        line(s.parts[0], t, kQ, v.second + ":3", 70, 0.97);
        line(s.parts[2], t, kQ, v.first + ":2 " + v.first + ":1", 86, 0.9);
    }
    // Bells on the first beat of every other bar, the harmonica's answer at the end.
    for (int b = 0; b < 16; b += 2)
        line(s.parts[3], uint32_t(b) * bar, kQ, (harmony[b] == std::string("F") ? "F5:3" : harmony[b] == std::string("G") ? "G5:3" : "C6:3"), 70, 1.0);
    // Eight bars from bar 8 to 16, which leaves the last bar to the closing chord and the end of
    // the tune.
    line(s.parts[4], 8 * bar, kE, "r:6 | r:2 C5:1 D5:1 E5:2 | F5:4 E5:2 | D5:6 | r:2 E5:1 F5:1 G5:2 | A5:4 G5:2 | E5:6 | D5:4 r:2", 80, 0.95);
    s.bandInstrument = "inst_0_flute";
    s.bandRecipe = recipeFor("flute");
    const std::vector<int> scale = scaleFrom(60, kMajor, 18);
    s.maps = {bandMap("map_0_band", 0, 0, scale)};
    return s;
}

Song drunkenSailor()
{
    Song s;
    s.folder = "drunkensailor";
    s.title = "Drunken Sailor";
    s.artist = "Traditional";
    s.year = "1839";
    s.genre = "Sea shanty";
    s.link = std::string(kEncyclopedia) + "Drunken_Sailor";
    s.microsPerQuarter = tempoWithSmallBytes(132.0);
    s.bars = 24;
    s.parts[0] = part("1_Accordion", "inst_1_accordion", gm("accordion", 21, true, 0), 0);
    s.parts[1] = part("2_Fiddle", "inst_2_fiddle", gm("fiddle", 110, true, 0), 1);
    s.parts[2] = part("3_Bass", "inst_3_bass", gm("bass", 32, false, 1.4), 2);
    s.parts[3] = part("4_Drums", "inst_4_drums", recipeFor("drums"), 9);
    s.parts[4] = part("5_Guitar", "inst_5_guitar", gm("guitar", 25, false, 1.4), 4);
    const uint32_t bar = 4 * kQ;
    const char* verse = "A4:2 A4:1 A4:1 A4:2 A4:1 A4:1 | A4:1 D4:1 F4:1 A4:1 G4:4 | G4:2 G4:1 G4:1 G4:2 G4:1 G4:1 | G4:1 C4:1 E4:1 G4:1 A4:4 |"
                        " A4:2 A4:1 A4:1 A4:2 A4:1 A4:1 | A4:1 B4:1 C5:1 D5:1 C5:2 A4:2 | G4:2 E4:2 C4:2 E4:2 | D4:4 D4:4";
    const char* chorus = "A4:4 A4:4 | A4:2 D4:1 F4:1 A4:4 | G4:4 G4:4 | G4:2 C4:1 E4:1 G4:4 |"
                         " A4:4 A4:4 | A4:1 B4:1 C5:1 D5:1 C5:2 A4:2 | G4:2 E4:2 C4:2 E4:2 | D4:4 D4:4";
    // Verse, chorus and verse of eight bars each, a little louder every time.
    line(s.parts[0], 0, kE, verse, 96, 0.85);
    line(s.parts[0], 8 * bar, kE, chorus, 100, 0.85);
    line(s.parts[0], 16 * bar, kE, verse, 104, 0.85);
    // Fiddle doubles the tune an octave up in the chorus and the last verse.
    line(s.parts[1], 8 * bar, kE, chorus, 90, 0.85);
    line(s.parts[1], 16 * bar, kE, verse, 90, 0.85);
    // Placed after both fiddle lines, so each of their notes is raised exactly once.
    for (SongNote& n : s.parts[1].notes)
        n.key += 12;
    const char* chords[8] = {"Dm", "Dm", "C", "C", "Dm", "Dm", "C", "Dm"};
    // The first string is a whole bar of bass with its lengths; the second is a bare chord that
    // gets its lengths in the loop below.
    const std::map<std::string, std::pair<std::string, std::string>> voicing = {
        {"Dm", {"D2:1 r:1 A1:1 r:1", "D3+A3+D4+F4"}}, {"C", {"C2:1 r:1 G1:1 r:1", "C3+G3+C4+E4"}}};
    // b % 8 runs through the eight chords three times, once for each section of the tune.
    for (int b = 0; b < 24; ++b) {
        const auto& v = voicing.at(chords[b % 8]);
        const uint32_t t = uint32_t(b) * bar;
        line(s.parts[2], t, kQ, v.first, 96, 0.8);
        // The guitar joins at bar 4, and its rests put the chords on the off-beat eighths between
        // the bass notes.
        if (b >= 4)
            line(s.parts[4], t, kE, "r:1 " + v.second + ":1 r:1 " + v.second + ":1 r:1 " + v.second + ":1 r:1 " + v.second + ":1", 80, 0.6);
    }
    drums(s.parts[3], 8 * bar, 16, 8, kE, {{kKick, "x...x..."}, {kSnare, "..x...x."}, {kTambourine, "o.o.o.o."}});
    drums(s.parts[3], 8 * bar, 1, 8, kE, {{kCrash, "X......."}});
    drums(s.parts[3], 16 * bar, 1, 8, kE, {{kCrash, "X......."}});
    s.bandInstrument = "inst_0_accordion";
    // Built anew instead of copied from the part, though the values are the same; this one is not
    // narrowed by finish().
    s.bandRecipe = gm("accordion", 21, true, 0);
    const std::vector<int> scale = scaleFrom(62, kDorian, 18);
    s.maps = {bandMap("map_0_band", 2, 1, scale)};
    s.maps.push_back(partMap("map_1_accordion", 2, 1, s.parts[0], scale));
    return s;
}

Song savanna()
{
    Song s;
    s.folder = "savanna";
    s.title = "Savanna Morning";
    s.artist = "Velmora";
    s.year = "2026";
    s.genre = "Afro pop";
    s.microsPerQuarter = tempoWithSmallBytes(112.0);
    s.bars = 20;
    s.parts[0] = part("1_Djembe", "inst_1_djembe", recipeFor("africandrum"), 9);
    s.parts[1] = part("2_Marimba", "inst_2_marimba", recipeFor("marimba"), 1);
    s.parts[2] = part("3_Bass", "inst_3_bass", recipeFor("bass"), 2);
    s.parts[3] = part("4_Obokano", "inst_4_obokano", recipeFor("obokano"), 3);
    s.parts[4] = part("5_Percussion", "inst_5_shaker", recipeFor("africandrum"), 4);
    const uint32_t bar = 4 * kQ;
    drums(s.parts[0], 0, 20, 16, kS, {
        {kTaikoLow, "X.......x......."}, {kCongaOpen, "..x..x....x..x.."}, {kCongaSlap, "....x.......x..x"}, {kBongoHigh, ".x.....x.x.....x"}});
    // The bells join at bar 8 and play the remaining 12 bars over the pattern above.
    drums(s.parts[0], 8 * bar, 12, 16, kS, {{kBellHigh, "x..x..x...x..x.."}, {kBellLow, "..........x....."}});
    const char* riff = "C5:1 E5:1 G5:1 E5:1 A5:1 G5:1 E5:1 D5:1 | C5:1 D5:1 E5:1 G5:1 E5:1 D5:1 C5:1 A4:1 |"
                       " F5:1 A5:1 C6:1 A5:1 G5:1 E5:1 D5:1 C5:1 | D5:1 E5:1 G5:1 E5:1 D5:1 C5:1 D5:2";
    line(s.parts[1], 4 * bar, kE, riff, 92, 0.8);
    // Riff and bass are both four bars long, and three copies of each fill bars 4 to 20.
    repeat(s.parts[1], 4 * bar, 8 * bar, 3);
    const char* bass = "C2:3 C2:1 G2:2 C2:2 | A1:3 A1:1 E2:2 A1:2 | F1:3 F1:1 C2:2 F1:2 | G1:3 G1:1 D2:2 G1:2";
    line(s.parts[2], 4 * bar, kE, bass, 100, 0.85);
    repeat(s.parts[2], 4 * bar, 8 * bar, 3);
    // The obokano plays low answers in the second half.
    line(s.parts[3], 12 * bar, kQ, "C3:1 r:1 G2:1 C3:1 | A2:2 E3:2 | F2:1 r:1 C3:1 F2:1 | G2:2 D3:2", 104, 0.9);
    // The answers fill bars 12 to 16, and one copy takes them to the end.
    repeat(s.parts[3], 12 * bar, 16 * bar, 1);
    drums(s.parts[4], 4 * bar, 16, 16, kS, {{kShaker, "x.o.x.o.x.o.x.oo"}, {kCabasa, "..x.......x....."}, {kClaves, "x..x..x...x.x..."}});
    s.bandInstrument = "inst_0_marimba";
    s.bandRecipe = recipeFor("marimba");
    const std::vector<int> scale = scaleFrom(60, kMajor, 18);
    s.maps = {bandMap("map_0_band", 0, 4, scale), kitMap("map_1_djembe")};
    return s;
}

} // namespace

uint32_t tempoWithSmallBytes(double bpm)
{
    const auto small = [](uint32_t v) { return (v & 0x80u) == 0 && (v & 0x8000u) == 0 && (v & 0x800000u) == 0; };
    const uint32_t target = uint32_t(std::lround(60000000.0 / bpm));
    for (uint32_t d = 0; d < 0x10000u; ++d) {
        if (small(target + d))
            return target + d;
        // The first condition keeps the unsigned subtraction from wrapping below zero.
        if (d <= target && small(target - d))
            return target - d;
    }
    throw std::runtime_error("no tempo with small bytes");
}

uint64_t Song::frameOf(uint32_t tick) const
{
    // Computed from the start of the song each time, so rounding errors do not add up from note to
    // note. At 500000 microseconds a quarter comes to 22050 frames. The product is formed in
    // double because it could exceed 32 bits.
    return uint64_t(std::llround(double(tick) * double(microsPerQuarter) / double(kTicksPerQuarter) * 1e-6 * kRate));
}

uint64_t Song::lengthFrames() const
{
    const uint64_t frames = frameOf(lengthTicks());
    // Rounds up to a multiple of 960: 100000 frames become 100800, and an exact multiple stays as
    // it is.
    return (frames + 959) / 960 * 960;
}

const std::vector<Song>& builtInSongs()
{
    // Built on the first call and kept for the rest of the run. A static local is initialised once
    // even when threads race for it, so finish() shifts each song a single time. If a score
    // throws, nothing is kept and the next call tries again.
    static const std::vector<Song> songs = [] {
        std::vector<Song> list = {darkJungle(), inTheHouse(), sunnySide(), greensleeves(),
                                  odeToJoy(), amazingGrace(), drunkenSailor(), savanna()};
        for (Song& s : list)
            finish(s);
        return list;
    }();
    return songs;
}

} // namespace contentgen
