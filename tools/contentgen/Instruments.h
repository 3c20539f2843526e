#pragma once
// The built-in instruments as recipes, and the pipeline that turns a recipe
// into finished samples: render or synthesize each note, measure its true
// base frequency, trim it, loop it or let it decay, level the whole set.

#include "tools/contentgen/SampleAnalysis.h"
#include "tools/contentgen/SynthVoices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace contentgen {

// One note of a General MIDI program (bank 128 is the drum kits).
struct NoteRequest {
    int bank = 0;
    int program = 0;
    int note = 60;
    int velocity = 100;
    double holdSeconds = 1.0; // note-on to note-off
    double tailSeconds = 0.5; // rendered after the note-off
};

// Where General MIDI notes come from; the generator uses the SoundFont
// synthesizer, the tests a stand-in.
class NoteSource {
public:
    virtual ~NoteSource() = default;
    virtual Frames render(const NoteRequest& request) = 0;
};

enum class SoundKind {
    Program,  // a pitched General MIDI program
    DrumKit,  // one-shot hits, each from a program and note of its own
    Sung,     // our own vowel synthesis
    Obokano,  // our own plucked lyre
    Fun       // our own effects
};

// A one-shot hit: which sound plays on which sensor note.
struct Hit {
    int sensorNote = 0;
    int bank = 128;
    int program = 0;
    int note = 36;
    int velocity = 110;
    std::string name;
    double seconds = 0.0; // the longest it may ring; 0 for the kit's length
};

struct Envelope {
    int32_t attack = 1;
    int32_t decay = 20;
    float sustain = 1.0f;
    int32_t release = 8;
};

struct Reverb {
    float roomSize = 0.5f;
    float damp = 0.5f;
    float width = 0.8f;
    float mix = -0.7f;
};

struct InstrumentRecipe {
    std::string name;
    SoundKind kind = SoundKind::Program;
    int program = 0;
    bool sustained = false;      // loops while the note is held
    std::vector<int> notes;      // the sampled notes (pitched kinds)
    double holdSeconds = 2.0;    // for sustained sounds the length rendered before the loop ends
    double maxSeconds = 3.0;     // a decaying note is held this long, then released
    int velocity = 100;
    Syllable syllable = Syllable::Aa;
    std::vector<Hit> hits;       // one-shot kinds
    Envelope envelope;
    Reverb reverb;
    uint32_t seed = 1;
};

struct GenSample {
    Frames frames;
    double baseFrequency = 0.0;
    bool looped = false;
    LoopPoints loop; // for a sample without loop: 0 .. frame count
    int note = 0;
    std::string name;
    float volume = 1.0f;
};

struct GenInstrument {
    std::string name;
    int32_t mode = 0; // 0 pitched, 1 one-shot
    std::vector<GenSample> samples;
    Envelope envelope;
    Reverb reverb;
};

// Notes first, last, first + step ...; the last is included.
std::vector<int> noteSteps(int first, int last, int step);

// The sensor notes of the drums mapping, ascending and without repeats:
// one hit of a kit goes on each.
const std::vector<int>& drumSensorNotes();

// The 23 preset instruments except the empty user bank, in the order of the
// preset list, and the two song instruments that are presets too.
std::vector<InstrumentRecipe> presetRecipes();
InstrumentRecipe recipeFor(const std::string& name);

// The loudness every preset is levelled to, as its samples stand (before
// the sampler's gains), in LUFS: a pitched preset on every key, a kit at
// its median hit. It is the highest that keeps the sounds with the most
// peak over their loudness under kPeakCeiling.
constexpr double kPresetLoudness = -24.0;
constexpr float kPeakCeiling = 0.85f;
constexpr double kMostHeadroomDb = 2.0;

// Renders a recipe and levels it: every key of a pitched instrument to
// kPresetLoudness, the hits of a kit around it.
GenInstrument buildInstrument(const InstrumentRecipe& recipe, NoteSource* source);

// A recipe restricted to the notes a song part plays: pitched kinds keep the
// sampled notes nearest to them, one-shot kinds the hits on them.
InstrumentRecipe restrictTo(InstrumentRecipe recipe, const std::vector<int>& playedNotes);

std::string noteName(int note);

// A sample as it sounds held for `seconds`: a looped one repeats its loop.
Frames asPlayed(const GenSample& s, double seconds);
// The loudness of a sample played for a second.
double playedLoudness(const GenSample& s);

} // namespace contentgen
