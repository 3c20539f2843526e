// The built-in instruments and songs, read through the program's own readers
// from the compiled-in resources: their layout, their pitch, their loops,
// their levels, and how a song's MIDI parts line up with its stems.

#include "core/MappingFile.h"
#include "learn/LearnMidiPlayer.h"
#include "midifile/MidiFile.h"
#include "resources/VelmoraResources.h"
#include "sound/MultitrackPlayer.h"
#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/StemFile.h"
#include "tests/resources/BuiltinFiles.h"
#include "tests/resources/HarmonicPitch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

constexpr double kRate = 44100.0;
// This comes to about 0.944 as a linear sample value. It is const rather than constexpr because
// std::pow is not a constant expression in standard C++ of this age.
const float kClip = float(std::pow(10.0, -0.5 / 20.0)); // -0.5 dBFS

const char* const kPresets[] = {
    "africandrum", "bass", "bell", "celesta", "clarinet", "darkjungle_instrument", "drums", "epiano",
    "flute", "fun", "guitar", "inthehouse_instrument", "marimba", "obokano", "ocarina", "recorder",
    "recorder-short", "userbank", "vocal-aa", "vocal-dum", "vocal-ee", "vocal-haa", "vocal-uu"};
// A preset named here must store mode 1, the others mode 0. A preset in neither this set nor
// kSustained, such as "guitar", must have mode 0 and samples without loops.
const std::set<std::string> kOneShot = {"africandrum", "drums", "fun", "userbank"};
const std::set<std::string> kSustained = {"clarinet", "flute", "recorder", "ocarina", "vocal-aa",
                                          "vocal-dum", "vocal-ee", "vocal-haa", "vocal-uu"};
const char* const kSongs[] = {"darkjungle", "inthehouse", "sunnyside", "greensleeves",
                              "odetojoy", "amazinggrace", "drunkensailor", "savanna"};

using builtinfiles::resource;
using builtinfiles::instrument;

// The order ignores case, so a list compared with this result must be sorted the same way. A
// folder that does not exist gives an empty list, not an error.
QStringList entries(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    return names;
}


std::vector<float> mono(const std::vector<StereoFrame>& frames)
{
    std::vector<float> m(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        m[i] = 0.5f * (frames[i].first + frames[i].second);
    return m;
}

// Largest magnitude and largest channel mean of a run of frames.
void levels(const std::vector<StereoFrame>& frames, float& peak, double& dc)
{
    peak = 0.0f;
    double a = 0.0, b = 0.0;
    for (const StereoFrame& f : frames) {
        peak = std::max({peak, std::fabs(f.first), std::fabs(f.second)});
        a += f.first;
        b += f.second;
    }
    // The divisor is at least 1, so an empty run gives a peak and a mean of 0 instead of dividing
    // by zero.
    const double n = std::max<double>(1.0, double(frames.size()));
    // The channels are judged apart: offsets of +0.01 and -0.01 would cancel in a common mean, but
    // here give 0.01.
    dc = std::max(std::fabs(a / n), std::fabs(b / n));
}

// The checks do not stop the test, so one bad sample does not hide the next. An empty run has a
// peak of 0 and fails as silent.
void expectClean(const std::vector<StereoFrame>& frames, const std::string& what)
{
    float peak;
    double dc;
    levels(frames, peak, dc);
    EXPECT_LT(peak, kClip) << what << " clips";
    EXPECT_GT(peak, 0.0005f) << what << " is silent"; // peaks above -66 dBFS
    EXPECT_LT(dc, 0.004) << what << " carries DC"; // a channel mean under -48 dBFS
}

std::vector<int> drumMappingNotes()
{
    VelmoraSensorsState state;
    EXPECT_TRUE(MappingFile::decode(resource(":/maps/drumsMode.vls"), state).ok());
    // The set drops repeated notes and keeps them ascending. The preset test relies on both when
    // it compares this list with the sorted notes of a kit.
    std::set<int> notes;
    for (const VelmoraSensorNode& n : state.nodes)
        notes.insert(n.note);
    return std::vector<int>(notes.begin(), notes.end());
}

class BuiltinContent : public ::testing::Test {
protected:
    // This runs once, before the first test of the suite, so the setup is done before a test opens
    // a ":/" path.
    static void SetUpTestSuite() { velmora::initResources(); }
};

} // namespace

TEST_F(BuiltinContent, PresetsAreTheListedInstrumentsInTheirModes)
{
    QStringList expected;
    for (const char* p : kPresets)
        expected << QString(p) + ".vl2";
    // List equality depends on order, so this must sort as entries() does.
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(entries(":/sounds/presets"), expected);

    const std::vector<int> drumNotes = drumMappingNotes();
    // Stopping here keeps a mapping that failed to decode from being compared with each kit as an
    // empty list.
    ASSERT_FALSE(drumNotes.empty());
    qint64 total = 0;
    for (const char* name : kPresets) {
        SCOPED_TRACE(name);
        const QString path = QString(":/sounds/presets/") + name + ".vl2";
        total += QFileInfo(path).size();
        const InstrumentData d = instrument(path);
        // Presets end after their volumes: no wheel mode, nothing trailing.
        EXPECT_TRUE(d.hasIdFeed && d.hasEnvelopeReverb && d.hasVolumes);
        EXPECT_FALSE(d.hasWheelMode);
        EXPECT_TRUE(d.trailing.empty());
        // The id feed must equal the number of samples, which for the empty "userbank" means 0.
        EXPECT_EQ(d.idFeed, int32_t(d.samples.size()));
        EXPECT_EQ(d.mode, kOneShot.count(name) ? 1 : 0);
        if (std::string(name) == "userbank") {
            EXPECT_EQ(resource(path).size(), 52u);
            EXPECT_TRUE(d.samples.empty());
            EXPECT_EQ(d.envelope.attack, 5);
            EXPECT_EQ(d.envelope.decay, 20);
            EXPECT_FLOAT_EQ(d.envelope.sustain, 0.9f);
            EXPECT_EQ(d.envelope.release, 20);
            EXPECT_FLOAT_EQ(d.reverb.roomSize, 0.3f);
            EXPECT_FLOAT_EQ(d.reverb.damp, 0.7f);
            EXPECT_FLOAT_EQ(d.reverb.width, 0.5f);
            EXPECT_FLOAT_EQ(d.reverb.mix, -1.0f);
            // This preset holds no samples, and the range checks below call front() and back(),
            // which need at least one note.
            continue;
        }
        std::vector<int> notes;
        for (const VelmoraSampleMemory& s : d.samples) {
            notes.push_back(s.note);
            EXPECT_FALSE(s.name.isEmpty());
            EXPECT_FALSE(s.frames.empty());
            EXPECT_GT(s.baseFrequency, 0.0);
            EXPECT_LE(s.loop.loopStart, s.loop.loopEnd);
            // loopEnd is one past the last looped frame, so it may equal the frame count. A
            // negative value would turn into a huge size_t and fail here too.
            EXPECT_LE(size_t(s.loop.loopEnd), s.frames.size());
            // This works both ways: a sustained preset must loop every sample, and a preset
            // outside the set must loop none.
            EXPECT_EQ(s.loop.loop != 0, kSustained.count(name) == 1) << s.name.toStdString();
            expectClean(s.frames, s.name.toStdString());
        }
        // The order of samples in the file is left free. Sorting lets the kit be compared as a
        // whole and makes front() and back() the lowest and highest notes.
        std::sort(notes.begin(), notes.end());
        if (d.mode == 1) {
            // Every sensor of the drums mapping plays a hit of its own.
            EXPECT_EQ(notes, drumNotes);
        } else {
            // A sample every few semitones across the glove's notes; the bass
            // reaches lower and stops where its program does.
            const bool bass = std::string(name) == "bass";
            // The range and gap limits alone already ask for 11 samples: 44 to 92 is 48 semitones,
            // which takes ten gaps of at most 5. The bass, 30 to 80, comes to the same number.
            EXPECT_GE(notes.size(), 12u);
            EXPECT_LE(notes.front(), bass ? 30 : 44);
            EXPECT_GE(notes.back(), bass ? 80 : 92);
            for (std::size_t i = 1; i < notes.size(); ++i)
                EXPECT_LE(notes[i] - notes[i - 1], 5);
        }
    }
    // The limit is 8,912,896 bytes over all listed presets; "userbank" counts too, since its size
    // is added before its early continue.
    EXPECT_LT(total, qint64(8.5 * 1024 * 1024));
}

TEST_F(BuiltinContent, PitchedSamplesSoundAtTheirStoredBaseFrequency)
{
    for (const char* name : kPresets) {
        const InstrumentData d = instrument(QString(":/sounds/presets/") + name + ".vl2");
        // Kits in mode 1 are left out, so a hit needs no measurable pitch.
        if (d.mode != 0)
            continue;
        for (const VelmoraSampleMemory& s : d.samples) {
            const std::vector<float> m = mono(s.frames);
            std::size_t from, length;
            if (s.loop.loop) {
                // A looped sample is measured inside its loop, the part that repeats while a note
                // is held, over at most 26460 frames (0.6 s).
                from = std::size_t(s.loop.loopStart);
                length = std::min<std::size_t>(std::size_t(s.loop.loopEnd - s.loop.loopStart), 26460);
            } else {
                // Just after the attack: the loudest frame of the first quarter second, plus 40 ms.
                std::size_t peakAt = 0;
                // The comparison is strict, so the earliest of equally loud frames wins. 11025
                // frames are the quarter second.
                for (std::size_t i = 0; i < std::min<std::size_t>(m.size(), 11025); ++i)
                    if (std::fabs(m[i]) > std::fabs(m[peakAt]))
                        peakAt = i;
                // 1764 frames are the 40 ms. The measured stretch that follows is at most 13230
                // frames, or 0.3 s.
                from = peakAt + 1764;
                // The inner min keeps the unsigned subtraction from wrapping. With 1000 frames and
                // from at 1764 it gives 1000 - 1000 = 0, not a huge length.
                length = std::min<std::size_t>(13230, m.size() - std::min(m.size(), from));
            }
            const double f = s.loop.loop ? velmoratest::cycleCountPitch(m, from, length, kRate, s.baseFrequency)
                                         : velmoratest::harmonicPitch(m, from, length, kRate, s.baseFrequency);
            // A cent is a hundredth of a semitone, so the bound is relative to the pitch: 10 cents
            // are about 2.5 Hz at 440 Hz and half that an octave lower.
            const double cents = 1200.0 * std::log2(f / s.baseFrequency);
            EXPECT_LT(std::fabs(cents), 10.0) << name << " " << s.name.toStdString() << ": measured " << f
                                               << " Hz, stored " << s.baseFrequency << " Hz";
        }
    }
}

TEST_F(BuiltinContent, LoopSeamsJumpNoFurtherThanTheSoundItself)
{
    for (const char* name : kPresets) {
        const InstrumentData d = instrument(QString(":/sounds/presets/") + name + ".vl2");
        for (const VelmoraSampleMemory& s : d.samples) {
            if (!s.loop.loop)
                continue;
            const auto& fr = s.frames;
            const std::size_t a = std::size_t(s.loop.loopStart), b = std::size_t(s.loop.loopEnd);
            // More than 1000 frames give the largest step enough material to be found in, and make
            // sure b - 1 lies after a. The two asserts together keep the indexing below inside the
            // sample.
            ASSERT_LT(a + 1000, b) << s.name.toStdString();
            ASSERT_LE(b, fr.size());
            float steps = 0.0f;
            // Starting at a + 1 keeps each pair of neighbours within the loop, so a jump outside
            // it cannot raise the allowance.
            for (std::size_t i = a + 1; i < b; ++i)
                steps = std::max({steps, std::fabs(fr[i].first - fr[i - 1].first), std::fabs(fr[i].second - fr[i - 1].second)});
            // When the loop wraps, frame b - 1 is followed by frame a. With a largest inner step
            // of 0.02, a seam of 0.015 passes and one of 0.03 fails.
            const float seam = std::max(std::fabs(fr[a].first - fr[b - 1].first), std::fabs(fr[a].second - fr[b - 1].second));
            EXPECT_LE(seam, steps) << name << " " << s.name.toStdString();
        }
    }
}

namespace {

struct SongFiles {
    QStringList stems, midi, instruments, maps, texts, others;
};

// Each list keeps the name order that entries() gives, and the tests depend on it: stems[t] is
// paired with MIDI track t + 1, and instruments[0] and maps[0] are taken as the band's.
SongFiles listSong(const QString& dir)
{
    SongFiles f;
    for (const QString& n : entries(dir)) {
        // Lower-casing lets names ending in ".VTRACK" count as stems. A suffix not known here
        // lands in others, which must stay empty.
        const QString suffix = QFileInfo(n).suffix().toLower();
        if (suffix == "vtrack")
            f.stems << n;
        else if (suffix == "mid")
            f.midi << n;
        else if (suffix == "vl2")
            f.instruments << n;
        else if (suffix == "vls")
            f.maps << n;
        else if (suffix == "txt")
            f.texts << n;
        else
            f.others << n;
    }
    return f;
}

struct Span {
    uint64_t start, end; // frames
};

// The notes of MIDI tracks 1..5 in frames, with the tempo the file gives.
std::vector<std::vector<Span>> noteSpans(const std::vector<uint8_t>& bytes, uint32_t& micros)
{
    MidiFile midi;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(midi.read(in));
    // Track 0 is searched for the tempo, and the other five are the parts, one for each stem.
    EXPECT_EQ(midi.getTrackCount(), 6);
    micros = 0;
    const int tpq = midi.getTicksPerQuarterNote();
    for (int e = 0; e < midi.getEventCount(0); ++e) {
        const MidiEvent& ev = midi[0][e];
        if (ev.isTempo()) {
            // Each of the three bytes below 0x80, so a signed reading agrees.
            EXPECT_LT(ev[3], 0x80);
            EXPECT_LT(ev[4], 0x80);
            EXPECT_LT(ev[5], 0x80);
            // The bytes are microseconds per quarter note, highest byte first: 07 21 20 gives
            // 467232, about 128.4 beats a minute. A plain 120 beats, 500000, is 07 A1 20 and would
            // fail the check of its middle byte. The search ends at the first tempo event, so one
            // tempo holds for the whole song.
            micros = uint32_t(ev[3] << 16 | ev[4] << 8 | ev[5]);
            break;
        }
    }
    // Without a tempo every note would land on frame 0.
    EXPECT_GT(micros, 0u);
    // With 480 ticks to the quarter and 500000 microseconds, tick 960 is 1 s, or frame 44100.
    // Converting the tick to double first keeps the product out of integer overflow.
    const auto frame = [&](int tick) { return uint64_t(std::llround(double(tick) * micros / tpq * 1e-6 * kRate)); };
    std::vector<std::vector<Span>> spans(5);
    // The track count check above does not stop the function, so the bound of 5 protects spans
    // from a file with more tracks. A file with fewer leaves the missing parts empty.
    for (int t = 1; t < midi.getTrackCount() && t <= 5; ++t) {
        // Start frames wait here by key number, whatever the channel. A second note-on for a key
        // that is still open replaces its start, and a note without a note-off is left out.
        std::map<int, uint64_t> open;
        for (int e = 0; e < midi.getEventCount(t); ++e) {
            const MidiEvent& ev = midi[t][e];
            if (ev.isNoteOn())
                open[ev[1]] = frame(ev.tick);
            else if (ev.isNoteOff() && open.count(ev[1])) {
                spans[std::size_t(t - 1)].push_back({open[ev[1]], frame(ev.tick)});
                open.erase(ev[1]);
            }
        }
        // Spans are added as notes end, so a short note can come before a longer one that began
        // earlier. The line-up test needs them by start: it stops at the first later start and
        // finds chords by comparing neighbours.
        std::sort(spans[std::size_t(t - 1)].begin(), spans[std::size_t(t - 1)].end(),
                  [](const Span& a, const Span& b) { return a.start < b.start; });
    }
    return spans;
}

// Frames (in the decoded stem) where the level first rises well above what
// it was just before `at`, looked for within 40 ms around it. `floor` is
// the least level counted as a rise.
long onsetNear(const std::vector<float>& m, long at, float floor)
{
    const long before = long(0.025 * kRate), window = long(0.04 * kRate);
    float base = 0.0f;
    // The base is the peak from 25 ms to 12 ms before `at`, which ends where the search begins.
    // Close to the start of the stem this range is empty, the base stays 0 and floor decides
    // alone.
    for (long i = std::max(0L, at - before); i < std::max(0L, at - long(0.012 * kRate)); ++i)
        base = std::max(base, std::fabs(m[std::size_t(i)]));
    const float threshold = std::max(base * 3.0f, floor);
    const long earliest = at - long(0.012 * kRate), step = 44; // 1 ms
    for (long i = std::max(0L, earliest); i < std::min(long(m.size()), at + window); ++i) {
        if (std::fabs(m[std::size_t(i)]) <= threshold)
            continue;
        // A low note takes a while to reach the threshold: go back to where
        // its rise began.
        long j = i;
        // Going back a millisecond at a time continues while that millisecond still peaks above
        // 0.3 of the threshold: for a threshold of 0.01, above 0.003. It does not pass the start
        // of the search, so an onset is reported at most 12 ms early.
        while (j - step > std::max(0L, earliest)) {
            float level = 0.0f;
            for (long k = j - step; k < j; ++k)
                level = std::max(level, std::fabs(m[std::size_t(k)]));
            if (level <= threshold * 0.3f)
                break;
            j -= step;
        }
        return j;
    }
    return -1;
}

} // namespace

TEST_F(BuiltinContent, SongsHoldTheirStemsMidiInstrumentsMappingsAndInfo)
{
    QStringList folders = entries(":/music");
    EXPECT_TRUE(folders.isEmpty()); // only folders at the top
    QStringList songs = QDir(":/music").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList expected;
    for (const char* s : kSongs)
        expected << s;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(songs, expected);

    qint64 total = 0;
    for (const char* song : kSongs) {
        SCOPED_TRACE(song);
        const QString dir = QString(":/music/") + song;
        QDirIterator it(dir, QDir::Files);
        while (it.hasNext())
            total += QFileInfo(it.next()).size();
        const SongFiles f = listSong(dir);
        EXPECT_TRUE(f.others.isEmpty()) << f.others.join(" ").toStdString(); // no mix.conf
        // The counts are asserted because the code below picks files by position, such as
        // f.midi[0].
        ASSERT_EQ(f.stems.size(), 5);
        ASSERT_EQ(f.midi.size(), 1);
        ASSERT_EQ(f.texts, QStringList{"info.txt"});
        ASSERT_EQ(f.instruments.size(), 6);
        // The number in a name must equal its place in the sorted list, so the numbering starts at
        // 0 without gaps.
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(f.instruments[k].startsWith(QString("inst_%1_").arg(k))) << f.instruments[k].toStdString();
        ASSERT_GE(f.maps.size(), 1);
        for (int k = 0; k < f.maps.size(); ++k)
            EXPECT_TRUE(f.maps[k].startsWith(QString("map_%1_").arg(k))) << f.maps[k].toStdString();

        // The text: title, artist, year, genre and a link. A song of the
        // world's links to a public page about it; one of our own has no page
        // anywhere, so its link line stays empty and Visit opens nothing.
        const std::vector<uint8_t> info = resource(dir + "/info.txt");
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(info.data()), int(info.size()));
        const QStringList lines = text.split('\n');
        // Five lines that each end in a newline split into six pieces, the last one empty. A
        // missing final newline or an extra line changes the count.
        ASSERT_EQ(lines.size(), 6);
        EXPECT_TRUE(lines[5].isEmpty());
        for (int k = 0; k < 4; ++k)
            EXPECT_FALSE(lines[k].isEmpty()) << "line " << k + 1;
        // The second line, the artist, decides which rule the link line must meet.
        if (lines[1] == "Velmora") {
            EXPECT_TRUE(lines[4].isEmpty()) << lines[4].toStdString();
        } else {
            const QUrl link(lines[4], QUrl::StrictMode);
            EXPECT_TRUE(link.isValid() && link.scheme() == "https" && !link.host().isEmpty()) << lines[4].toStdString();
            EXPECT_FALSE(link.host().contains("velmora")) << lines[4].toStdString();
            // A path longer than "/" means the link names a page and not just a site.
            EXPECT_GT(link.path().size(), 1) << lines[4].toStdString();
        }

        // Song instruments carry the wheel mode and the trailing float.
        for (const QString& inst : f.instruments) {
            const InstrumentData d = instrument(dir + "/" + inst);
            EXPECT_TRUE(d.hasWheelMode) << inst.toStdString();
            // This has to stop the song's checks, since the copy below reads exactly four bytes.
            ASSERT_EQ(d.trailing.size(), 4u) << inst.toStdString();
            float trailing;
            std::memcpy(&trailing, d.trailing.data(), 4);
            EXPECT_EQ(trailing, 1.0f);
            EXPECT_FALSE(d.samples.empty());
            for (const VelmoraSampleMemory& s : d.samples)
                expectClean(s.frames, song + std::string("/") + inst.toStdString() + " " + s.name.toStdString());
        }
        for (const QString& map : f.maps) {
            VelmoraSensorsState state;
            EXPECT_TRUE(MappingFile::decode(resource(dir + "/" + map), state).ok()) << map.toStdString();
            EXPECT_EQ(state.nodes.size(), 24u);
        }

        // Stems: decoded, 30 to 60 s, one length for the song, clean.
        std::size_t length = 0;
        for (const QString& stem : f.stems) {
            const vtracks::StemData data = vtracks::decodeStem(resource(dir + "/" + stem));
            ASSERT_EQ(data.status, vtracks::StemStatus::Loaded) << stem.toStdString();
            const double seconds = data.declaredFrames / kRate;
            EXPECT_GE(seconds, 30.0);
            EXPECT_LE(seconds, 60.0);
            // The first stem sets the length that the others are held to.
            if (length == 0)
                length = std::size_t(data.declaredFrames);
            EXPECT_EQ(std::size_t(data.declaredFrames), length);
            expectClean(data.frames, stem.toStdString());
        }
        uint32_t micros = 0;
        const auto spans = noteSpans(resource(dir + "/" + f.midi[0]), micros);
        for (int t = 0; t < 5; ++t)
            EXPECT_FALSE(spans[std::size_t(t)].empty()) << "track " << t + 1;
    }
    // The limit is 26,214,400 bytes for all the songs together, with every file in their folders
    // counted.
    EXPECT_LT(total, qint64(25 * 1024 * 1024));
}

TEST_F(BuiltinContent, StemNamesGiveTheIntendedKinds)
{
    // The numbers are the values of songTrackTypeOf, in the sorted order of each song's stems, so
    // renaming a stem can change both its kind and its place.
    const std::map<std::string, std::vector<int>> kinds = {
        {"darkjungle", {0, 1, 7, 7, 22}},  {"inthehouse", {0, 1, 5, 7, 8}},  {"sunnyside", {0, 1, 7, 2, 11}},
        {"greensleeves", {12, 2, 16, 7, 22}}, {"odetojoy", {8, 5, 1, 0, 12}}, {"amazinggrace", {7, 8, 1, 7, 9}},
        {"drunkensailor", {14, 15, 1, 0, 2}}, {"savanna", {22, 17, 1, 7, 22}}};
    for (const auto& [song, expected] : kinds) {
        const SongFiles f = listSong(QString(":/music/") + song.c_str());
        ASSERT_EQ(f.stems.size(), 5) << song;
        // The kind is read from the name before the first dot: "3_Strings.VTRACK" is passed as
        // "3_Strings".
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(int(songTrackTypeOf(f.stems[i].section('.', 0, 0))), expected[std::size_t(i)]) << song << " " << f.stems[i].toStdString();
    }
    // The song of five kinds, six instruments and three mappings.
    const SongFiles edge = listSong(":/music/sunnyside");
    EXPECT_EQ(edge.instruments.size(), 6);
    EXPECT_EQ(edge.maps.size(), 3);
    // The two preset song instruments are the band instruments of their songs.
    for (const char* song : {"darkjungle", "inthehouse"}) {
        const InstrumentData preset = instrument(QString(":/sounds/presets/") + song + "_instrument.vl2");
        const SongFiles f = listSong(QString(":/music/") + song);
        const InstrumentData band = instrument(QString(":/music/") + song + "/" + f.instruments[0]);
        ASSERT_EQ(preset.samples.size(), band.samples.size()) << song;
        // Exact equality is meant: both files must store the same base frequencies in the same
        // order. The sound itself is not compared.
        for (std::size_t i = 0; i < preset.samples.size(); ++i)
            EXPECT_EQ(preset.samples[i].baseFrequency, band.samples[i].baseFrequency);
    }
}

TEST_F(BuiltinContent, MidiPartsLineUpWithTheStems)
{
    for (const char* song : kSongs) {
        SCOPED_TRACE(song);
        const QString dir = QString(":/music/") + song;
        const SongFiles f = listSong(dir);
        ASSERT_EQ(f.stems.size(), 5);
        ASSERT_EQ(f.midi.size(), 1);
        uint32_t micros = 0;
        const auto spans = noteSpans(resource(dir + "/" + f.midi[0]), micros);
        for (int t = 0; t < 5; ++t) {
            const vtracks::StemData stem = vtracks::decodeStem(resource(dir + "/" + f.stems[t]));
            const std::vector<float> m = mono(stem.frames);
            const std::vector<Span>& notes = spans[std::size_t(t)];
            // A rise counts from 50 dB under the stem's peak, above the
            // coding noise of its pauses.
            float peak = 0.0f;
            for (float v : m)
                peak = std::max(peak, std::fabs(v));
            // 0.00316 is 10 to the power of -50/20, so a stem that peaks at 0.5 gets a floor of
            // about 0.0016.
            const float floor = peak * 0.00316f;
            // Notes that start in quiet: nothing else of the part sounded (with
            // a release) in the 60 ms before.
            int checked = 0, found = 0, late = 0;
            std::ostringstream offsets;
            for (std::size_t i = 0; i < notes.size(); ++i) {
                const uint64_t s0 = notes[i].start;
                bool quiet = true;
                // Every earlier note is looked at, not just the previous one, because a long note
                // may outlast several that start after it. Each blocks starts until about 0.31 s
                // after its end: 0.25 s of release and the 60 ms of quiet.
                for (std::size_t j = 0; j < notes.size() && notes[j].start < s0; ++j)
                    if (notes[j].end + uint64_t(0.25 * kRate) + uint64_t(0.06 * kRate) > s0)
                        quiet = false;
                if (i > 0 && notes[i - 1].start == s0)
                    continue; // the same chord
                // The 50 ms margin keeps the start, and the 40 ms searched after it, inside the
                // stem.
                if (!quiet || s0 + uint64_t(0.05 * kRate) >= m.size())
                    continue;
                ++checked;
                const long onset = onsetNear(m, long(s0), floor);
                if (onset < 0)
                    continue;
                ++found;
                // The distance counts in both directions, so an onset more than 441 frames early
                // is also added to late. A note with no onset was skipped above and lowers found
                // instead.
                if (std::labs(onset - long(s0)) > long(0.010 * kRate)) {
                    ++late;
                    offsets << " " << (onset - long(s0)) << "@" << s0;
                }
            }
            // If no note started in quiet, the two checks below would pass without having measured
            // anything.
            ASSERT_GT(checked, 0) << f.stems[t].toStdString();
            // The product is divided as integers, so the demand rounds down: of 25 notes 22 must
            // be found.
            EXPECT_GE(found, checked * 9 / 10) << f.stems[t].toStdString() << ": " << found << " of " << checked;
            EXPECT_EQ(late, 0) << f.stems[t].toStdString() << ": " << late << " onsets more than 10 ms off (frames):" << offsets.str();
        }
    }
}

TEST_F(BuiltinContent, LearnReaderTakesEachSongsTrueTempoAndParts)
{
    QTemporaryDir tmp;
    for (const char* song : kSongs) {
        SCOPED_TRACE(song);
        const QString dir = QString(":/music/") + song;
        const SongFiles f = listSong(dir);
        ASSERT_EQ(f.midi.size(), 1);
        const QString copy = tmp.path() + "/" + f.midi[0];
        // The reader and noteSpans both get this copy, so they are compared on the same bytes.
        // QFile::copy does not overwrite and the folder serves all songs, so each song's MIDI file
        // needs a name of its own.
        ASSERT_TRUE(QFile::copy(dir + "/" + f.midi[0], copy));
        uint32_t micros = 0;
        const auto spans = noteSpans(resource(copy), micros);
        // A new reader for each song keeps notes and tempo of the one before out of the
        // comparison.
        LearnMidiPlayer reader;
        ASSERT_TRUE(reader.LoadFile(copy));
        // The reader takes the tempo bytes as signed: small bytes keep it true.
        EXPECT_NEAR(reader.getTempo(), 60000000.0 / micros, 1e-9);
        // The window spans the whole 32-bit range, so every note of a list should be returned.
        // List 0 stands against MIDI track 1, and so on up to list 4 and track 5.
        for (int list = 0; list < 5; ++list)
            EXPECT_EQ(reader.getWindow(0, 0xffffffffu, list).notes.size(), spans[std::size_t(list)].size()) << "list " << list;

        // The band layout keeps the band's control notes on their sensors.
        VelmoraSensorsState band;
        ASSERT_TRUE(MappingFile::decode(resource(dir + "/" + f.maps[0]), band).ok());
        // Each pair is a sensor index and the note expected there. The highest index is 17, so the
        // layout must hold at least 18 nodes.
        const std::pair<int, int> controls[] = {{0, 21}, {1, 16}, {2, 14}, {3, 12}, {16, 19}, {17, 17}};
        for (const auto& [sensor, note] : controls)
            EXPECT_EQ(band.nodes[std::size_t(sensor)].note, note) << "sensor " << sensor;
    }
}
