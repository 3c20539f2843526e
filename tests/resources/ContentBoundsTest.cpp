// What a player hears of the built-in content, measured on the compiled-in
// files through the program's own readers and sampler at the player's start
// volumes: presets even in loudness across presets, keys and hits; samples
// that ring out or loop cleanly and hold their pitch; songs even with each
// other and with the band instrument played live, starting whole, looping
// without a step and holding their chords without drops.

#include "midifile/MidiFile.h"
#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "resources/VelmoraResources.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/OpusPacketStream.h"
#include "sound/tracks/StemFile.h"
#include "tests/resources/BuiltinFiles.h"
#include "tests/resources/HarmonicPitch.h"
#include "tools/contentgen/Loudness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

using Frames = std::vector<StereoFrame>;
constexpr double kRate = 44100.0;

// The bounds, each with its reason.
// Songs side by side in the browser: a player should not reach for the
// volume between them.
constexpr double kSongSpreadLu = 1.5;
// A live note at velocity 100 sits with the song: not buried under it (3 dB
// below), not standing far over it (6 dB above).
constexpr double kLiveBelowDb = -3.0, kLiveAboveDb = 6.0;
// Switching presets at C4 gives about the same loudness.
constexpr double kPresetSpreadLu = 3.0;
// A hit of a kit neither vanishes nor jumps out of the kit.
constexpr double kHitSpreadLu = 4.0;
// Neighbouring keys strike alike: a 2 dB step is where an uneven keyboard
// starts to be heard.
constexpr double kKeyStepDb = 2.0;
// A sample that stops while louder than -40 dB of its peak is heard to be
// cut; crash cymbals ring for at least 3 s.
constexpr double kEndDb = -40.0, kCrashSeconds = 3.0;
// A loop seam adds no click: its energy above 5 kHz within 3 dB of the same
// span a period earlier.
constexpr double kSeamBurstDb = 3.0;
// A held note stays in tune over its loop.
constexpr double kHeldCents = 3.0;
// A chord change of a held part does not drop out.
constexpr double kHeldDropDb = 10.0;
// The player's start volumes: the main (song) volume at 49 of 99, the
// sampler at the engine's default.
const float kStartSongVolume = float(49 * (1.0 / 99.0));

const char* const kPresets[] = {
    "africandrum", "bass", "bell", "celesta", "clarinet", "darkjungle_instrument", "drums", "epiano",
    "flute", "fun", "guitar", "inthehouse_instrument", "marimba", "obokano", "ocarina", "recorder",
    "recorder-short", "vocal-aa", "vocal-dum", "vocal-ee", "vocal-haa", "vocal-uu"};

struct SongCase {
    const char* folder;
    const char* band; // inst_0
    int tonic;        // the band map's key, nearest C4
    const char* held; // the stem of held chords or roots, if any
};
const SongCase kSongs[] = {
    {"darkjungle", "inst_0_darkjungle", 57, "3_Strings"}, {"inthehouse", "inst_0_inthehouse", 60, "4_Organ"},
    {"sunnyside", "inst_0_band", 60, nullptr},           {"greensleeves", "inst_0_recorder", 57, "3_Cello"},
    {"odetojoy", "inst_0_celesta", 60, nullptr},          {"amazinggrace", "inst_0_flute", 60, "1_Organ"},
    {"drunkensailor", "inst_0_accordion", 62, nullptr},  {"savanna", "inst_0_marimba", 60, nullptr}};

using builtinfiles::resource;
using builtinfiles::instrument;


Frames stem(const QString& path)
{
    const vtracks::StemData d = vtracks::decodeStem(resource(path));
    EXPECT_EQ(d.status, vtracks::StemStatus::Loaded) << path.toStdString();
    return Frames(d.frames.begin(), d.frames.begin() + std::min<std::ptrdiff_t>(d.declaredFrames, std::ptrdiff_t(d.frames.size())));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// A note played live: the instrument loaded into the program's sampler as
// the program loads it, the key held, released, and the output rendered.
class LivePlayer {
public:
    explicit LivePlayer(const InstrumentData& d) : manual_(new vplat::ManualAudioOutput)
    {
        vplat::AudioBackends backends;
        backends.out.reset(manual_);
        backends.in.reset(new vplat::FakeAudioInput);
        engine_ = std::make_unique<VelmoraAudioEngine>(&backends);
        engine_->Init(int(kRate));
        engine_->setSamplerMode(VelmoraSamplerMode(d.mode));
        engine_->FlushMemory();
        for (const VelmoraSampleMemory& m : d.samples)
            engine_->AddSampleMemory(m, true);
        engine_->setSamplerIdFeed(d.idFeed);
        engine_->setEnvelopeParameters(d.envelope);
        engine_->setReverbParameters(d.reverb);
        engine_->setSamplerReady(true);
    }
    Frames play(int key, int velocity, double hold, double tail)
    {
        const std::size_t from = manual_->left().size();
        engine_->SamplerPlay(0, key, velocity);
        manual_->pull(unsigned(hold * kRate), 256);
        engine_->SamplerStop(0, key);
        manual_->pull(unsigned(tail * kRate), 256);
        Frames out;
        for (std::size_t i = from; i < manual_->left().size(); ++i)
            out.push_back({manual_->right()[i], manual_->left()[i]});
        // A pause between notes: what still rings of the reverb then lies
        // far under the next note's loudest moment.
        manual_->pull(unsigned(0.5 * kRate), 1024);
        return out;
    }

private:
    vplat::ManualAudioOutput* manual_; // owned by the engine
    std::unique_ptr<VelmoraAudioEngine> engine_;
};

// A sample as it sounds held for a second.
Frames heldForASecond(const VelmoraSampleMemory& s)
{
    const std::size_t length = std::size_t(kRate);
    if (!s.loop.loop || s.loop.loopEnd <= s.loop.loopStart)
        return s.frames;
    Frames out(s.frames.begin(), s.frames.begin() + std::min<std::ptrdiff_t>(s.loop.loopEnd, std::ptrdiff_t(length)));
    const std::size_t a = std::size_t(s.loop.loopStart), n = std::size_t(s.loop.loopEnd - s.loop.loopStart);
    while (out.size() < length)
        out.push_back(s.frames[a + (out.size() - std::size_t(s.loop.loopEnd)) % n]);
    return out;
}

class ContentBounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { velmora::initResources(); }
};

} // namespace

TEST_F(ContentBounds, PresetsAreEvenAcrossPresetsKeysAndHits)
{
    std::vector<double> atC4;
    std::ostringstream figures;
    for (const char* name : kPresets) {
        SCOPED_TRACE(name);
        const InstrumentData d = instrument(QString(":/sounds/presets/") + name + ".vl2");
        ASSERT_FALSE(d.samples.empty());
        if (d.mode == 1) {
            std::vector<double> hits;
            for (const VelmoraSampleMemory& s : d.samples)
                hits.push_back(contentgen::integratedLoudness(s.frames));
            const double m = median(hits);
            for (std::size_t i = 0; i < hits.size(); ++i)
                EXPECT_LE(std::fabs(hits[i] - m), kHitSpreadLu) << d.samples[i].name.toStdString() << ": " << hits[i] << " LUFS, median " << m;
            continue;
        }
        const VelmoraSampleMemory* c4 = &d.samples.front();
        for (const VelmoraSampleMemory& s : d.samples)
            if (std::abs(s.note - 60) < std::abs(c4->note - 60))
                c4 = &s;
        atC4.push_back(contentgen::integratedLoudness(heldForASecond(*c4)));
        figures << " " << name << " " << atC4.back();

        // Every key from below the lowest sample to above the highest,
        // struck live: its loudest moment against the key below.
        LivePlayer live(d);
        int low = 108, high = 21;
        for (const VelmoraSampleMemory& s : d.samples) {
            low = std::min(low, s.note - 2);
            high = std::max(high, s.note + 2);
        }
        double previous = 0.0;
        for (int key = std::max(21, low); key <= std::min(108, high); ++key) {
            const double l = contentgen::loudestMoment(live.play(key, 100, 1.0, 0.3));
            if (key > std::max(21, low)) {
                EXPECT_LE(std::fabs(l - previous), kKeyStepDb) << "key " << key << ": " << l << " LUFS, the key below " << previous;
            }
            previous = l;
        }
    }
    const double m = median(atC4);
    for (double l : atC4)
        EXPECT_LE(std::fabs(l - m), kPresetSpreadLu) << "at C4 (LUFS):" << figures.str();
}

TEST_F(ContentBounds, SamplesRingOutOrLoopCleanlyInTune)
{
    for (const char* name : kPresets) {
        const InstrumentData d = instrument(QString(":/sounds/presets/") + name + ".vl2");
        for (const VelmoraSampleMemory& s : d.samples) {
            SCOPED_TRACE(std::string(name) + " " + s.name.toStdString());
            const Frames& f = s.frames;
            if (s.name.contains("crash")) {
                EXPECT_GE(double(f.size()) / kRate, kCrashSeconds);
            }
            if (!s.loop.loop) {
                // Its level just before the last 40 ms (which fade out).
                // A hit shorter than 0.3 s has died away within the
                // shortest length a sample keeps.
                if (f.size() < std::size_t(0.3 * kRate))
                    continue;
                float peak = 0.0f, end = 0.0f;
                for (std::size_t i = 0; i < f.size(); ++i) {
                    const float v = std::max(std::fabs(f[i].first), std::fabs(f[i].second));
                    peak = std::max(peak, v);
                    if (i + std::size_t(0.05 * kRate) >= f.size() && i + std::size_t(0.04 * kRate) < f.size())
                        end = std::max(end, v);
                }
                EXPECT_LE(db(end / peak), kEndDb);
                continue;
            }
            const std::size_t a = std::size_t(s.loop.loopStart), b = std::size_t(s.loop.loopEnd);
            ASSERT_LT(a + 1000, b);
            EXPECT_LE(contentgen::seamBurstDb(f, {a, b}, kRate / s.baseFrequency), kSeamBurstDb);
            std::vector<float> mono(f.size());
            for (std::size_t i = 0; i < f.size(); ++i)
                mono[i] = 0.5f * (f[i].first + f[i].second);
            const double heard = velmoratest::cycleCountPitch(mono, a, b - a, kRate, s.baseFrequency);
            EXPECT_LE(std::fabs(1200.0 * std::log2(heard / s.baseFrequency)), kHeldCents)
                << "heard " << heard << " Hz, stored " << s.baseFrequency << " Hz";
        }
    }
}

// A small fixture shows the seam measure: a clean loop of a sine adds no
// burst, the same loop with one frame off by a tenth of its level does.
TEST_F(ContentBounds, SeamMeasureHearsAClick)
{
    const double period = 100.0;
    Frames f(44100);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const float v = float(0.5 * std::sin(2.0 * M_PI * double(i) / period));
        f[i] = {v, v};
    }
    const contentgen::LoopPoints loop{10000, 30000};
    EXPECT_LT(contentgen::seamBurstDb(f, loop, period), 1.0);
    f[loop.end - 1].first += 0.05f;
    f[loop.end - 1].second += 0.05f;
    EXPECT_GT(contentgen::seamBurstDb(f, loop, period), 10.0);
}

TEST_F(ContentBounds, SongsSitWithEachOtherAndWithTheBand)
{
    std::vector<double> loudness;
    std::ostringstream figures;
    for (const SongCase& c : kSongs) {
        SCOPED_TRACE(c.folder);
        const QString dir = QString(":/music/") + c.folder;
        const QStringList files = QDir(dir).entryList({"*.VTRACK"}, QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 5);
        Frames mix;
        for (const QString& file : files) {
            const Frames s = stem(dir + "/" + file);
            mix.resize(std::max(mix.size(), s.size()));
            for (std::size_t i = 0; i < s.size(); ++i) {
                mix[i].first += s[i].first;
                mix[i].second += s[i].second;
            }
        }
        // Every stem at 1.0 and the main volume at full: no clipping.
        float peak = 0.0f;
        for (const StereoFrame& f : mix)
            peak = std::max({peak, std::fabs(f.first), std::fabs(f.second)});
        EXPECT_LT(peak, 1.0f);
        for (StereoFrame& f : mix) {
            f.first *= kStartSongVolume;
            f.second *= kStartSongVolume;
        }
        loudness.push_back(contentgen::integratedLoudness(mix));
        figures << " " << c.folder << " " << loudness.back();

        LivePlayer band(instrument(dir + "/" + c.band + ".vl2"));
        const double live = contentgen::integratedLoudness(band.play(c.tonic, 100, 2.0, 1.0)) - loudness.back();
        EXPECT_GE(live, kLiveBelowDb);
        EXPECT_LE(live, kLiveAboveDb);
    }
    EXPECT_LE(*std::max_element(loudness.begin(), loudness.end()) - *std::min_element(loudness.begin(), loudness.end()),
              kSongSpreadLu) << "LUFS:" << figures.str();
}

namespace {

struct Note {
    uint64_t start, end; // frames
};

// The notes of MIDI track `track` in frames.
std::vector<Note> notesOf(const QString& midiPath, int track)
{
    MidiFile midi;
    const std::vector<uint8_t> bytes = resource(midiPath);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(midi.read(in));
    uint32_t micros = 500000;
    for (int e = 0; e < midi.getEventCount(0); ++e)
        if (midi[0][e].isTempo())
            micros = uint32_t(midi[0][e][3] << 16 | midi[0][e][4] << 8 | midi[0][e][5]);
    const double tpq = midi.getTicksPerQuarterNote();
    const auto frame = [&](int tick) { return uint64_t(std::llround(double(tick) * micros / tpq * 1e-6 * kRate)); };
    std::vector<Note> notes;
    std::map<int, uint64_t> open;
    for (int e = 0; e < midi.getEventCount(track); ++e) {
        const MidiEvent& ev = midi[track][e];
        if (ev.isNoteOn())
            open[ev[1]] = frame(ev.tick);
        else if (ev.isNoteOff() && open.count(ev[1])) {
            notes.push_back({open[ev[1]], frame(ev.tick)});
            open.erase(ev[1]);
        }
    }
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
    return notes;
}

double rms(const Frames& f, long from, long to)
{
    from = std::max(0L, from);
    to = std::min(long(f.size()), to);
    double e = 0.0;
    for (long i = from; i < to; ++i)
        e += 0.5 * (double(f[std::size_t(i)].first) * f[std::size_t(i)].first + double(f[std::size_t(i)].second) * f[std::size_t(i)].second);
    return to > from ? std::sqrt(e / double(to - from)) : 0.0;
}

} // namespace

TEST_F(ContentBounds, SongsStartWholeLoopWithoutAStepAndHoldTheirChords)
{
    const long delay = vtracks::writerLookahead();
    for (const SongCase& c : kSongs) {
        SCOPED_TRACE(c.folder);
        const QString dir = QString(":/music/") + c.folder;
        const QStringList files = QDir(dir).entryList({"*.VTRACK"}, QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 5);
        for (int t = 0; t < 5; ++t) {
            SCOPED_TRACE(files[t].toStdString());
            const Frames s = stem(dir + "/" + files[t]);
            ASSERT_GT(s.size(), 4u);
            // What the codec takes at the start is before the first note.
            const std::vector<Note> notes = notesOf(dir + "/" + c.folder + ".mid", t + 1);
            ASSERT_FALSE(notes.empty());
            EXPECT_GT(long(notes.front().start), delay);
            // The loop's jump no larger than the steps beside it; steps under
            // -70 dBFS, the codec's own noise around silence, are no steps.
            const std::size_t n = s.size();
            const auto step = [&](std::size_t a, std::size_t b) {
                return std::max(std::fabs(s[a].first - s[b].first), std::fabs(s[a].second - s[b].second));
            };
            EXPECT_LE(step(n - 1, 0), std::max({step(n - 2, n - 1), step(0, 1), 3.2e-4f}));

            if (!c.held || files[t] != QString(c.held) + ".VTRACK")
                continue;
            // At each change, the quietest 5 ms from 20 ms before to 40 ms
            // after the new chord, against the level before and after.
            int changes = 0;
            for (const Note& note : notes) {
                bool held = false;
                for (const Note& o : notes)
                    held |= o.start < note.start && o.end + 64 >= note.start;
                if (!held)
                    continue;
                ++changes;
                const long at = long(note.start), ms = long(kRate / 1000);
                const double around = std::min(rms(s, at - 60 * ms, at - 20 * ms), rms(s, at + 60 * ms, at + 100 * ms));
                double lowest = 1e9;
                for (long x = at - 20 * ms; x < at + 40 * ms; x += ms)
                    lowest = std::min(lowest, rms(s, x, x + 5 * ms));
                EXPECT_LE(db(around / std::max(lowest, 1e-12)), kHeldDropDb) << "at frame " << at;
            }
            EXPECT_GT(changes, 4);
        }
    }
}
