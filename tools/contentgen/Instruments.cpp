/*
 * Holds the preset instrument recipes and turns a recipe into a levelled set of samples. A recipe
 * comes from presetRecipes or recipeFor, may be narrowed by restrictTo, and goes to
 * buildInstrument, which branches on its kind: program notes and kit hits are rendered through a
 * NoteSource, while sung, plucked and effect sounds come from synthesis functions that need none.
 * Each sample gets its frames, base frequency and loop points first, and the set is levelled last,
 * because the gains depend on the finished waveforms and, for a kit, on how its hits compare.
 */
#include "tools/contentgen/Instruments.h"

#include "tools/contentgen/Loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace contentgen {

namespace {

// Converts a time to a frame count, rounded to the nearest frame. The result is unsigned, so the
// time must not be negative.
std::size_t seconds(double s)
{
    return std::size_t(std::lround(s * kRate));
}

// General MIDI programs, numbered from 0.
enum Gm {
    kBrightPiano = 1,
    kElectricPiano = 4,
    kCelesta = 8,
    kTinkleBell = 112,
    kMarimba = 12,
    kNylonGuitar = 24,
    kFingerBass = 33,
    kClarinet = 71,
    kFlute = 73,
    kRecorder = 74,
    kOcarina = 79,
    kKalimba = 108,
    kTaiko = 116,
    kMelodicTom = 117,
};

// The fields are attack, decay, sustain and release. Sustain is 1.0 in all four, so these
// envelopes differ only in attack and release.
const Envelope kDecaying{1, 20, 1.0f, 5};
const Envelope kWind{2, 20, 1.0f, 12};
const Envelope kSung{3, 20, 1.0f, 16};
const Envelope kHits{1, 20, 1.0f, 10};

// hold is read only for a sustained program and maxSeconds only for a decaying one, so the presets
// pass 0 for whichever does not apply.
InstrumentRecipe program(const std::string& name, int gm, bool sustained, std::vector<int> notes,
                         double hold, double maxSeconds, Envelope env, Reverb reverb)
{
    InstrumentRecipe r;
    r.name = name;
    r.kind = SoundKind::Program;
    r.program = gm;
    r.sustained = sustained;
    r.notes = std::move(notes);
    r.holdSeconds = hold;
    r.maxSeconds = maxSeconds;
    r.envelope = env;
    r.reverb = reverb;
    return r;
}

// holdSeconds and maxSeconds keep their defaults because the Sung branch of buildInstrument reads
// neither: singSyllable delivers the loop along with the frames.
InstrumentRecipe sung(const std::string& name, Syllable syllable, uint32_t seed)
{
    InstrumentRecipe r;
    r.name = name;
    r.kind = SoundKind::Sung;
    r.syllable = syllable;
    r.sustained = true;
    r.notes = noteSteps(40, 100, 4);
    r.envelope = kSung;
    r.reverb = {0.65f, 0.45f, 0.9f, -0.45f};
    r.seed = seed;
    return r;
}

// The table covers the same 23 sensor notes that drumSensorNotes returns, one hit each. The sensor
// note says where a hit is played, the kit note which sound is rendered: sensor note 55 plays kit
// note 36.
std::vector<Hit> standardKit()
{
    // Sensor note, kit note, name. Kick and snare sit on the first fingers,
    // the hats next to them, toms and cymbals further out.
    const struct { int sensor, note; const char* name; } table[] = {
        {55, 36, "kick"}, {57, 38, "snare"}, {59, 42, "closed-hat"}, {60, 46, "open-hat"},
        {62, 39, "clap"}, {64, 37, "side-stick"}, {65, 41, "floor-tom-low"}, {67, 45, "tom-low"},
        {69, 47, "tom-mid"}, {71, 49, "crash"}, {72, 51, "ride"}, {74, 53, "ride-bell"},
        {76, 44, "pedal-hat"}, {77, 43, "floor-tom-high"}, {79, 48, "tom-high"}, {81, 56, "cowbell"},
        {83, 54, "tambourine"}, {84, 57, "crash-2"}, {86, 40, "snare-2"}, {88, 35, "kick-2"},
        {89, 55, "splash"}, {91, 52, "china"}, {93, 50, "tom-top"}};
    std::vector<Hit> hits;
    for (const auto& t : table) {
        const std::string name = t.name;
        // The ring time hangs on the name, so renaming an entry can change it. Both crashes,
        // splash, china, ride and ride-bell may ring 5 s; the 0 given to the others makes
        // hitFromKit fall back on the recipe's maxSeconds, 2.5 s for this kit.
        const bool cymbal = name.find("crash") != std::string::npos || name == "splash" || name == "china" ||
                            name.rfind("ride", 0) == 0;
        hits.push_back({t.sensor, 128, 0, t.note, 110, t.name, cymbal ? 5.0 : 0.0});
    }
    return hits;
}

std::vector<Hit> africanKit()
{
    // In the bank 0 entries the note sets the pitch of a melodic program, so one program serves
    // two drums. In bank 128 the note selects the percussion sound itself.
    const struct { int sensor, bank, program, note; const char* name; } table[] = {
        {55, 0, kTaiko, 40, "taiko-low"}, {57, 0, kTaiko, 47, "taiko-high"},
        {59, 0, kMelodicTom, 45, "log-drum-low"}, {60, 0, kMelodicTom, 52, "log-drum-high"},
        {62, 128, 0, 64, "conga-low"}, {64, 128, 0, 63, "conga-open"}, {65, 128, 0, 62, "conga-slap"},
        {67, 128, 0, 61, "bongo-low"}, {69, 128, 0, 60, "bongo-high"}, {71, 128, 0, 66, "timbale-low"},
        {72, 128, 0, 65, "timbale-high"}, {74, 128, 0, 68, "bell-low"}, {76, 128, 0, 67, "bell-high"},
        {77, 128, 0, 77, "woodblock-low"}, {79, 128, 0, 76, "woodblock-high"}, {81, 128, 0, 75, "claves"},
        {83, 128, 0, 69, "cabasa"}, {84, 128, 0, 70, "shaker"}, {86, 128, 0, 74, "guiro"},
        {88, 128, 0, 78, "cuica-low"}, {89, 128, 0, 79, "cuica-high"}, {91, 128, 0, 80, "triangle-muted"},
        {93, 128, 0, 81, "triangle"}};
    std::vector<Hit> hits;
    for (const auto& t : table) {
        // Bells and triangles ring on.
        const std::string name = t.name;
        // The names must begin with these words. The 5 s are an upper limit, which also applies to
        // triangle-muted; ringOut ends a sound that dies away sooner.
        const bool rings = name.rfind("bell", 0) == 0 || name.rfind("triangle", 0) == 0;
        hits.push_back({t.sensor, t.bank, t.program, t.note, 110, t.name, rings ? 5.0 : 0.0});
    }
    return hits;
}

// Decaying sounds: the loudest stretch after the attack.
std::size_t analysisStart(const Frames& frames)
{
    // The peak is sought in the first quarter second only, so a later swell cannot move the start,
    // and 40 ms are added to step past the attack. Silence gives a start of 40 ms. For a very
    // short sample the start can lie beyond the end, which the caller has to check.
    std::size_t peak = 0;
    float peakValue = 0.0f;
    const std::size_t limit = std::min(frames.size(), seconds(0.25));
    for (std::size_t i = 0; i < limit; ++i) {
        const float v = std::max(std::fabs(frames[i].first), std::fabs(frames[i].second));
        if (v > peakValue) {
            peakValue = v;
            peak = i;
        }
    }
    return peak + seconds(0.04);
}

// Returns the pitch found in the given window, or throws when there is none within 60 cents of the
// note's nominal pitch. buildInstrument does not catch the exception, so one unclear note stops
// the whole instrument. The text in what serves only the messages.
double measure(const Frames& frames, std::size_t from, std::size_t length, int note, const std::string& what)
{
    const double nominal = noteFrequency(note);
    const std::vector<float> mono = toMono(frames);
    double f0 = estimateFundamental(mono, from, length, kRate, nominal);
    if (f0 <= 0.0) {
        // Organ stops an octave down repeat only every two periods.
        const double sub = estimateFundamental(mono, from, length, kRate, nominal / 2.0);
        // Doubling brings the result back to the note's own octave: for C4, nominally 261.6 Hz,
        // the second search is around 130.8 Hz, and a find of 131 Hz counts as 262 Hz.
        if (sub > 0.0)
            f0 = 2.0 * sub;
    }
    // The zero test stands first so that centsBetween is not called with a frequency of zero.
    if (f0 <= 0.0 || std::fabs(centsBetween(f0, nominal)) > 60.0) {
        std::fprintf(stderr, "contentgen: %s: no clear pitch (%.2f Hz against %.2f Hz)\n", what.c_str(), f0, nominal);
        throw std::runtime_error("unclear pitch in " + what);
    }
    return f0;
}

// Renders one note and finishes it in one of two ways: a sustained sound gets a seamless loop and
// is tuned by that loop, a decaying one is tuned just after its peak and then trimmed to its
// audible length.
GenSample pitchedFromProgram(const InstrumentRecipe& r, int note, NoteSource& source)
{
    NoteRequest q;
    q.program = r.program;
    q.note = note;
    q.velocity = r.velocity;
    // With the preset values a clarinet note is held 2.2 s plus a 0.2 s tail, and a celesta note
    // 2.6 s plus 0.8 s.
    q.holdSeconds = r.sustained ? r.holdSeconds : r.maxSeconds;
    q.tailSeconds = r.sustained ? 0.2 : 0.8;
    Frames frames = source.render(q);
    removeDc(frames);
    // This has to come before the measuring, since the fixed times below count from the first
    // frame and leading silence would shift them toward the attack.
    trimLeading(frames, 0.002f, 24);
    GenSample s;
    s.note = note;
    s.name = r.name + " " + noteName(note);
    if (r.sustained) {
        // A first estimate over 0.3 s to 0.9 s. It only supplies the period in frames, kRate / f0,
        // that findLoop works with; the stored frequency is measured again on the finished loop.
        const double f0 = measure(frames, seconds(0.3), seconds(0.6), note, s.name);
        // The loop has to end while the note is still held. With a hold of 2.2 s it is sought
        // between 0.5 s and 2.08 s, or up to 0.1 s before the last frame if that comes earlier.
        const std::size_t regionEnd = std::min(frames.size() - seconds(0.1), seconds(r.holdSeconds - 0.12));
        LoopPoints loop = findLoop(frames, seconds(0.5), regionEnd, kRate / f0);
        makeSeamlessLoop(frames, loop, seconds(0.12), seconds(0.2));
        // A held note plays the loop: its pitch is the one to tune by (a
        // wind instrument's settles a little after the attack), counted in
        // the loop's whole cycles before any coding, so every machine finds
        // the same. Moving the loop's points later to fit the coded sound
        // keeps whole periods.
        s.baseFrequency = loopFrequency(frames, loop, measure(frames, loop.start, loop.end - loop.start, note, s.name));
        s.looped = true;
        s.loop = loop;
    } else {
        const std::size_t from = analysisStart(frames);
        // The comparison guards the unsigned subtraction, which would wrap to a huge length if the
        // start lay past the end; the window is then empty.
        const std::size_t length = std::min(seconds(0.35), frames.size() > from ? frames.size() - from : 0);
        // Measured before trimDecay, so the trimming and its fade have no influence on the pitch.
        s.baseFrequency = measure(frames, from, length, note, s.name);
        // The note is let go after the longest we keep of it, so a sound
        // still ringing then ends in its own release, not cut off.
        trimDecay(frames, 0.0006f, seconds(0.25), frames.size(), seconds(0.06));
        s.loop = {0, frames.size()};
    }
    s.frames = std::move(frames);
    return s;
}

// A hit, or an effect let go, is kept until it has fallen 54 dB under its
// peak, then fades out over its last 40 ms.
void ringOut(Frames& frames)
{
    trimDecay(frames, 0.002f, seconds(0.08), frames.size(), seconds(0.04));
}

// Renders one hit of a kit. Its pitch is not measured, as many hits have no clear one and measure
// would throw.
GenSample hitFromKit(const Hit& hit, NoteSource& source, double maxSeconds)
{
    NoteRequest q;
    q.bank = hit.bank;
    q.program = hit.program;
    q.note = hit.note;
    q.velocity = hit.velocity;
    // A hit rings as long as it sounds: it ends once 54 dB under its peak,
    // cymbals last of all.
    const double longest = hit.seconds > 0.0 ? hit.seconds : maxSeconds;
    q.holdSeconds = longest;
    q.tailSeconds = 0.3;
    Frames frames = source.render(q);
    removeDc(frames);
    trimLeading(frames, 0.002f, 8);
    ringOut(frames);
    GenSample s;
    s.frames = std::move(frames);
    s.note = hit.sensorNote;
    // This is the nominal frequency of the sensor note, not of the kit note: the kick rendered
    // from note 36 carries the frequency of note 55.
    s.baseFrequency = noteFrequency(hit.sensorNote);
    // Read after ringOut, so that the end matches the frames that are left.
    s.loop = {0, s.frames.size()};
    s.name = hit.name;
    return s;
}

// Sets each sample's loudness as it plays. A pitched instrument strikes
// every key equally loud (its loudest moment), so no key stands out of its
// neighbours, and its C4 comes to kPresetLoudness; the hits of a kit keep
// half of their own differences, at most 3 LU either way from the kit's
// median at kPresetLoudness, so a hi-hat stays lighter than a kick without
// any hit getting lost or jumping out.
void levelInstrument(GenInstrument& inst)
{
    if (inst.samples.empty())
        return;
    // Mode 1 covers both the drum kits and the Fun sounds.
    if (inst.mode == 1) {
        std::vector<double> measured;
        for (const GenSample& s : inst.samples)
            measured.push_back(playedLoudness(s));
        // A sorted copy, because measured must stay in the order of the samples for the gains
        // below.
        std::vector<double> sorted = measured;
        std::sort(sorted.begin(), sorted.end());
        // With 23 hits this is the twelfth; with an even number it is the upper of the two middle
        // ones.
        const double median = sorted[sorted.size() / 2];
        // A hit 4 LU over the median is aimed at -22 LUFS, one 10 LU over it at -21, where the
        // clamp holds it. A silent hit keeps its level, since gainToward returns 1 for it.
        for (std::size_t i = 0; i < inst.samples.size(); ++i)
            scale(inst.samples[i].frames, gainToward(measured[i], kPresetLoudness + std::clamp(0.5 * (measured[i] - median), -3.0, 3.0)));
    } else {
        // First pass: each key is brought to the same loudest block by a gain of its own. The
        // second pass below applies one common gain, which keeps the keys equal.
        for (GenSample& s : inst.samples)
            scale(s.frames, gainToward(loudestMoment(asPlayed(s, 1.0)), kPresetLoudness));
        // C4 is note 60. If it is not sampled, as can happen after restrictTo, the nearest note
        // stands in, and of two equally near ones the earlier in the list.
        const GenSample* c4 = &inst.samples.front();
        for (const GenSample& s : inst.samples)
            if (std::abs(s.note - 60) < std::abs(c4->note - 60))
                c4 = &s;
        // Worked out before the loop, because the loop also scales the sample c4 points to. If C4
        // now measures -27 LUFS as played, every key is raised by 3 dB.
        const float toC4 = gainToward(playedLoudness(*c4), kPresetLoudness);
        for (GenSample& s : inst.samples)
            scale(s.frames, toC4);
    }
    // A sound whose peaks stand far above its loudness would clip at that
    // loudness: the whole instrument comes down together, by at most
    // kMostHeadroomDb; the few peaks still above the ceiling then are
    // limited, so the instrument stays with the others.
    float loudest = 0.0f;
    for (const GenSample& s : inst.samples)
        loudest = std::max(loudest, peakOf(s.frames));
    if (loudest > kPeakCeiling) {
        const float most = float(std::pow(10.0, -kMostHeadroomDb / 20.0));
        // The larger factor is the smaller cut. A peak of 1.0 needs 0.85, which is within the 2 dB
        // limit of about 0.794, so scaling is enough. A peak of 1.2 would need 0.71, gets 0.794
        // and still stands at 0.95, which limitPeaks then handles.
        const float down = std::max(kPeakCeiling / loudest, most);
        for (GenSample& s : inst.samples) {
            scale(s.frames, down);
            limitPeaks(s.frames, kPeakCeiling);
        }
    }
}

} // namespace

// The last note is reached only if whole steps lead to it: 40 to 100 by 4 gives 16 notes ending on
// 100, while 40 to 99 would end on 96. The step must be positive or the loop does not advance, and
// a first above last gives an empty list.
std::vector<int> noteSteps(int first, int last, int step)
{
    std::vector<int> notes;
    for (int n = first; n <= last; n += step)
        notes.push_back(n);
    return notes;
}

const std::vector<int>& drumSensorNotes()
{
    static const std::vector<int> notes = [] {
        // Of the 24 entries 89 occurs twice, so the set leaves 23 notes. The Fun branch of
        // buildInstrument numbers its sounds by their place in the sorted result, so a change here
        // can reassign them.
        const int mapping[24] = {89, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72,
                                 74, 76, 77, 79, 83, 81, 84, 86, 88, 89, 91, 93};
        std::set<int> unique(std::begin(mapping), std::end(mapping));
        return std::vector<int>(unique.begin(), unique.end());
    }();
    return notes;
}

std::string noteName(int note)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Note 61 gives index 1 and octave 61 / 12 - 1 = 4, hence C#4.
    return std::string(names[((note % 12) + 12) % 12]) + std::to_string(note / 12 - 1);
}

Frames asPlayed(const GenSample& s, double seconds)
{
    // A sample without a usable loop comes back whole, whatever duration was asked for.
    if (!s.looped || s.loop.end <= s.loop.start || s.loop.end > s.frames.size())
        return s.frames;
    // The parameter hides the helper function seconds here, so the conversion is written out.
    const std::size_t length = std::size_t(std::lround(seconds * kRate));
    // Everything up to the loop end is kept even if it is longer than the requested time, so a
    // caller who needs an exact length has to cut the result. Frames after the loop end are not
    // used.
    Frames out(s.frames.begin(), s.frames.begin() + std::ptrdiff_t(s.loop.end));
    // With a loop from 100 to 150, output frame 150 takes frame 100 again, and so does output
    // frame 200.
    while (out.size() < length)
        out.push_back(s.frames[s.loop.start + (out.size() - s.loop.end) % (s.loop.end - s.loop.start)]);
    return out;
}

double playedLoudness(const GenSample& s)
{
    // A key pressed for a second: a held sound over that second, a decaying
    // one as it rings.
    Frames played = asPlayed(s, 1.0);
    // asPlayed can return more than a second, so the excess is cut; the minimum keeps a shorter
    // sound from being padded.
    if (s.looped)
        played.resize(std::min(played.size(), seconds(1.0)));
    return integratedLoudness(played);
}

std::vector<InstrumentRecipe> presetRecipes()
{
    // Sixteen notes, four semitones apart, shared by most of the pitched presets.
    const std::vector<int> glove = noteSteps(40, 100, 4);
    const Reverb room{0.55f, 0.5f, 0.8f, -0.65f};
    const Reverb hall{0.75f, 0.4f, 0.9f, -0.5f};
    std::vector<InstrumentRecipe> list;

    InstrumentRecipe africandrum;
    africandrum.name = "africandrum";
    africandrum.kind = SoundKind::DrumKit;
    africandrum.hits = africanKit();
    africandrum.maxSeconds = 2.5;
    africandrum.envelope = kHits;
    africandrum.reverb = {0.5f, 0.6f, 0.8f, -0.75f};
    list.push_back(africandrum);

    list.push_back(program("bass", kFingerBass, false, noteSteps(28, 80, 4), 0, 2.4, kDecaying, {0.4f, 0.6f, 0.5f, -0.9f}));
    list.push_back(program("bell", kTinkleBell, false, glove, 0, 3.0, {1, 20, 1.0f, 10}, hall));
    list.push_back(program("celesta", kCelesta, false, glove, 0, 2.6, kDecaying, hall));
    list.push_back(program("clarinet", kClarinet, true, glove, 2.2, 0, kWind, room));
    list.push_back(program("darkjungle_instrument", kKalimba, false, noteSteps(40, 100, 4), 0, 2.2, kDecaying, {0.8f, 0.3f, 1.0f, -0.35f}));

    InstrumentRecipe drums;
    drums.name = "drums";
    drums.kind = SoundKind::DrumKit;
    drums.hits = standardKit();
    drums.maxSeconds = 2.5;
    drums.envelope = kHits;
    drums.reverb = {0.45f, 0.6f, 0.8f, -0.8f};
    list.push_back(drums);

    list.push_back(program("epiano", kElectricPiano, false, glove, 0, 3.0, kDecaying, room));
    list.push_back(program("flute", kFlute, true, glove, 2.2, 0, kWind, hall));

    InstrumentRecipe fun;
    fun.name = "fun";
    fun.kind = SoundKind::Fun;
    fun.envelope = kHits;
    fun.reverb = {0.5f, 0.5f, 0.8f, -0.7f};
    fun.seed = 5;
    list.push_back(fun);

    list.push_back(program("guitar", kNylonGuitar, false, glove, 0, 2.8, kDecaying, room));
    list.push_back(program("inthehouse_instrument", kBrightPiano, false, glove, 0, 2.6, kDecaying, {0.6f, 0.5f, 0.9f, -0.6f}));
    list.push_back(program("marimba", kMarimba, false, glove, 0, 1.6, kDecaying, room));

    InstrumentRecipe obokano;
    obokano.name = "obokano";
    obokano.kind = SoundKind::Obokano;
    obokano.notes = glove;
    obokano.envelope = kDecaying;
    obokano.reverb = {0.5f, 0.6f, 0.7f, -0.7f};
    obokano.seed = 3;
    list.push_back(obokano);

    list.push_back(program("ocarina", kOcarina, true, glove, 2.2, 0, kWind, hall));
    list.push_back(program("recorder", kRecorder, true, noteSteps(40, 96, 4), 2.2, 0, kWind, room));
    InstrumentRecipe recorderShort = program("recorder-short", kRecorder, false, noteSteps(40, 96, 4), 0, 0.7, {1, 20, 1.0f, 6}, room);
    list.push_back(recorderShort);

    list.push_back(sung("vocal-aa", Syllable::Aa, 11));
    list.push_back(sung("vocal-dum", Syllable::Dum, 12));
    list.push_back(sung("vocal-ee", Syllable::Ee, 13));
    list.push_back(sung("vocal-haa", Syllable::Haa, 14));
    list.push_back(sung("vocal-uu", Syllable::Uu, 15));
    return list;
}

// Matches the name exactly and returns a copy; an unknown name throws. The full list is built anew
// on each call.
InstrumentRecipe recipeFor(const std::string& name)
{
    for (InstrumentRecipe& r : presetRecipes())
        if (r.name == name)
            return r;
    throw std::runtime_error("no instrument recipe named " + name);
}

// An empty list of played notes means no restriction, not an instrument without sounds.
InstrumentRecipe restrictTo(InstrumentRecipe recipe, const std::vector<int>& playedNotes)
{
    if (playedNotes.empty())
        return recipe;
    // A kit needs exact matches, since a neighbouring hit is a different sound. If none matches,
    // the hits end up empty and levelInstrument returns early.
    if (recipe.kind == SoundKind::DrumKit) {
        std::vector<Hit> kept;
        for (const Hit& h : recipe.hits)
            if (std::find(playedNotes.begin(), playedNotes.end(), h.sensorNote) != playedNotes.end())
                kept.push_back(h);
        recipe.hits = kept;
        return recipe;
    }
    // Fun sounds are not listed in the recipe; buildInstrument makes one for each drum sensor
    // note, so there is nothing to filter.
    if (recipe.kind == SoundKind::Fun)
        return recipe;
    std::set<int> kept;
    for (int played : playedNotes) {
        // Needs at least one sampled note in the recipe. The comparison below is strict, so a tie
        // goes to the earlier note: with 60 and 64 sampled, 62 keeps 60 and 63 keeps 64.
        int best = recipe.notes.front();
        for (int n : recipe.notes)
            if (std::abs(n - played) < std::abs(best - played))
                best = n;
        kept.insert(best);
    }
    recipe.notes.assign(kept.begin(), kept.end());
    return recipe;
}

// source may be null for the Sung, Obokano and Fun kinds; the other two throw without it. A kind
// with no case here would yield an instrument without samples.
GenInstrument buildInstrument(const InstrumentRecipe& r, NoteSource* source)
{
    GenInstrument inst;
    inst.name = r.name;
    inst.envelope = r.envelope;
    inst.reverb = r.reverb;
    switch (r.kind) {
    case SoundKind::Program:
        if (!source)
            throw std::runtime_error(r.name + " needs the SoundFont");
        for (int note : r.notes)
            inst.samples.push_back(pitchedFromProgram(r, note, *source));
        break;
    case SoundKind::DrumKit:
        if (!source)
            throw std::runtime_error(r.name + " needs the SoundFont");
        inst.mode = 1;
        for (const Hit& hit : r.hits)
            inst.samples.push_back(hitFromKit(hit, *source, r.maxSeconds));
        break;
    case SoundKind::Sung:
        for (int note : r.notes) {
            // The base frequency and loop are taken as singSyllable reports them, with no
            // measuring.
            SungNote sungNote = singSyllable(r.syllable, note, r.seed);
            GenSample s;
            s.frames = std::move(sungNote.frames);
            removeDc(s.frames);
            s.baseFrequency = sungNote.baseFrequency;
            s.looped = true;
            s.loop = sungNote.loop;
            s.note = note;
            s.name = r.name + " " + noteName(note);
            inst.samples.push_back(std::move(s));
        }
        break;
    case SoundKind::Obokano:
        for (int note : r.notes) {
            GenSample s;
            s.frames = pluckObokano(note, r.seed);
            removeDc(s.frames);
            s.note = note;
            s.name = r.name + " " + noteName(note);
            const std::size_t from = seconds(0.05);
            // Starts 50 ms in, past the pluck, and comes before trimDecay, as for the decaying
            // programs.
            s.baseFrequency = measure(s.frames, from, seconds(0.35), note, s.name);
            trimDecay(s.frames, 0.0006f, seconds(0.25), seconds(3.2), seconds(0.06));
            s.loop = {0, s.frames.size()};
            inst.samples.push_back(std::move(s));
        }
        break;
    case SoundKind::Fun: {
        inst.mode = 1;
        const std::vector<int>& notes = drumSensorNotes();
        for (std::size_t i = 0; i < notes.size(); ++i) {
            GenSample s;
            // The index picks both the sound and its sensor note, so the two stay paired.
            s.frames = funSound(int(i), r.seed);
            removeDc(s.frames);
            // It ends in its own release, as a hit rings out.
            ringOut(s.frames);
            s.note = notes[i];
            s.baseFrequency = noteFrequency(notes[i]);
            s.loop = {0, s.frames.size()};
            s.name = funSoundName(int(i));
            inst.samples.push_back(std::move(s));
        }
        break;
    }
    }
    // Has to come before the levelling, because a later change to the waveform would shift the
    // loudness and peaks that the gains were set for.
    for (GenSample& s : inst.samples)
        removeMeanSmoothly(s.frames);
    levelInstrument(inst);
    return inst;
}

} // namespace contentgen
