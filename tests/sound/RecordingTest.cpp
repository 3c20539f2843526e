// Recording and analysis: the input callback, the onset trim, note choice,
// normalising, the base-frequency estimate and the arrays handed to the
// interface.

#include "SoundFixtures.h"

#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "sound/VelmoraAudioEngine.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct RecordingRig {
    vplat::ManualAudioOutput* manual = new vplat::ManualAudioOutput;
    vplat::FakeAudioInput* fake = new vplat::FakeAudioInput;
    vplat::AudioBackends backends = soundtest::manualBackends(manual, fake);
    VelmoraAudioEngine engine{&backends};
    vplat::ManualAudioOutput& out = *manual; // both owned by the engine
    vplat::FakeAudioInput& in = *fake;

    QStringList messages;
    std::vector<RecordView> records;
    std::vector<AnalyzeDataView> analyses;
    std::vector<float> indicators;
    int recEnded = 0;

    RecordingRig()
    {
        QObject::connect(&engine, &VelmoraAudioEngine::SendSamplerMessage,
                         [this](const QString& t) { messages << t; });
        QObject::connect(&engine, &VelmoraAudioEngine::SendRecData,
                         [this](const RecordView& v) { records.push_back(v); });
        QObject::connect(&engine, &VelmoraAudioEngine::SendAnalyzeData,
                         [this](const AnalyzeDataView& v) { analyses.push_back(v); });
        QObject::connect(&engine, &VelmoraAudioEngine::SendRecIndicator,
                         [this](float f) { indicators.push_back(f); });
        QObject::connect(&engine, &VelmoraAudioEngine::RecEnded, [this] { ++recEnded; });
        engine.Init(44100);
    }

    // One take of exactly these values, then the stop (which processes it).
    void take(const std::vector<double>& values, bool action = false, int actionNote = 0)
    {
        if (action)
            engine.StartActionRecord(actionNote);
        else
            engine.StartRecord();
        engine.AddToRecBuffer(values);
        if (action)
            engine.StopActionRecord();
        else
            engine.StopRecord();
    }

    VelmoraSampleMemory lastSample() const { return engine.getSampleMemory(engine.getSampleAmount() - 1); }
};

std::vector<double> constantValues(size_t n, double v) { return std::vector<double>(n, v); }

// Values given piecewise: {from index, value} steps.
std::vector<double> steps(size_t n, std::vector<std::pair<size_t, double>> s)
{
    std::vector<double> v(n, 0.0);
    for (size_t k = 0; k < s.size(); ++k) {
        const size_t end = k + 1 < s.size() ? s[k + 1].first : n;
        for (size_t i = s[k].first; i < end; ++i)
            v[i] = s[k].second;
    }
    return v;
}

VelmoraSensorsState stateWithNotes(int nodes, int firstNote)
{
    VelmoraSensorsState s;
    for (int k = 0; k < nodes; ++k) {
        VelmoraSensorNode node;
        node.index = k;
        node.note = firstNote + k;
        s.nodes.push_back(node);
    }
    return s;
}

// Interleaved int16 frames of `frames` frames, from a mono generator.
std::vector<int16_t> pcm(size_t frames, const std::function<double(size_t)>& mono)
{
    std::vector<int16_t> v(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double x = std::max(-1.0, std::min(1.0, mono(i)));
        const int16_t s = int16_t(std::lrint(x * 32767.0));
        v[2 * i] = s;
        v[2 * i + 1] = s;
    }
    return v;
}

// Pushes the frames in input buffers of 2048 bytes, as the input stream does.
void pushAll(vplat::FakeAudioInput& in, const std::vector<int16_t>& frames)
{
    const size_t perBuffer = 512 * 2;
    for (size_t at = 0; at < frames.size(); at += perBuffer) {
        const size_t n = std::min(perBuffer, frames.size() - at);
        ASSERT_TRUE(in.push(frames.data() + at, unsigned(n * sizeof(int16_t))));
    }
}

double measuredFrequency(const std::vector<float>& s, size_t from, double rate)
{
    long first = -1, last = -1, crossings = 0;
    for (size_t i = from + 1; i < s.size(); ++i) {
        if (s[i - 1] <= 0.0f && s[i] > 0.0f) {
            if (first < 0)
                first = long(i);
            last = long(i);
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    return double(crossings - 1) * rate / double(last - first);
}

bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

// ------------------------------------------------------------- input side

TEST(RecordingInput, RecordsFiveTimesTheMonoInputOnlyWhileRecording)
{
    const std::vector<int16_t> frames = {32767, 32767, -32767, -32767, 1000, -1000, 16384, 0};
    {
        // Before Init has opened the input, a buffer is ignored altogether.
        vplat::AudioBackends none = soundtest::manualBackends(nullptr);
        VelmoraAudioEngine bare(&none);
        bare.StartRecord();
        Sound_Module_HandleInputBuffer(&bare, frames.data(), unsigned(frames.size() * 2));
        EXPECT_TRUE(bare.getRecordBuffer().empty());
        EXPECT_EQ(bare.getInMonitor(), 0.0f);
    }
    RecordingRig rig;
    ASSERT_TRUE(rig.in.push(frames));
    EXPECT_TRUE(rig.engine.getRecordBuffer().empty()) << "nothing is kept before a start";
    EXPECT_TRUE(rig.indicators.empty());

    rig.engine.StartRecord();
    ASSERT_TRUE(rig.in.push(frames));
    const std::vector<double>& x = rig.engine.getRecordBuffer();
    ASSERT_EQ(x.size(), 4u);
    EXPECT_NEAR(x[0], 5.0 * 65534.0 / 65534.0, 1e-6);
    EXPECT_NEAR(x[1], -5.0, 1e-6);
    EXPECT_EQ(x[2], 0.0);
    EXPECT_NEAR(x[3], 5.0 * 16384.0 / 65534.0, 1e-6);
    EXPECT_EQ(rig.engine.getRecordCount(), 4);
    ASSERT_EQ(rig.indicators.size(), 1u);
    EXPECT_FLOAT_EQ(rig.indicators[0], 4.0f / 529200.0f);
    // The monitor saw both buffers: mean of |2m| over 512 entries.
    EXPECT_NEAR(rig.engine.getInMonitor(), 2.0 * (2.0 + 2.0 + 0.0 + 0.5) / 512.0, 1e-3);
    // The input thread owns the buffer until the stop: processing waits for it.
    rig.engine.ProcessRecording(-1);
    EXPECT_EQ(rig.engine.getSampleAmount(), 0);
    EXPECT_TRUE(rig.records.empty());
}

TEST(RecordingInput, TwelveSecondLimitEndsOnceAndKeepsTheTake)
{
    RecordingRig rig;
    rig.engine.StartRecord();
    const std::vector<int16_t> buffer = pcm(512, [](size_t i) { return 0.3 * std::sin(0.05 * double(i)); });
    const int limit = 12 * 44100;
    int pushes = 0;
    while (rig.engine.isRecording() && pushes < 2000) {
        ASSERT_TRUE(rig.in.push(buffer));
        ++pushes;
    }
    EXPECT_FALSE(rig.engine.isRecording());
    EXPECT_EQ(pushes, (limit + 511) / 512);
    EXPECT_EQ(rig.recEnded, 1);
    EXPECT_GE(rig.indicators.back(), 1.0f);
    EXPECT_LT(rig.indicators.front(), rig.indicators.back());
    // After the limit nothing more is appended; processing waits for the stop.
    const size_t kept = rig.engine.getRecordBuffer().size();
    rig.in.push(buffer);
    EXPECT_EQ(rig.engine.getRecordBuffer().size(), kept);
    EXPECT_EQ(rig.recEnded, 1);
    EXPECT_EQ(rig.engine.getSampleAmount(), 0);
    rig.engine.StopRecord();
    EXPECT_EQ(rig.engine.getSampleAmount(), 1);
    EXPECT_EQ(rig.records.at(0).count, int(kept));
}

TEST(RecordingInput, StatusTextsOfATake)
{
    RecordingRig rig;
    rig.take(constantValues(22050, 0.5));
    ASSERT_EQ(rig.messages.size(), 3);
    EXPECT_EQ(rig.messages[0], "Recording sample...");
    EXPECT_EQ(rig.messages[1], "Rec over after 500 msecs. Processing...");
    // 22050 constant values: no onset, the whole take is kept; a constant
    // has all its energy in bin 0.
    EXPECT_EQ(rig.messages[2], "New Sample: 500 msecs. Frequency estimate: 0 Hz");

    rig.messages.clear();
    rig.take(constantValues(1000, 0.5), true, 70);
    ASSERT_EQ(rig.messages.size(), 3);
    EXPECT_EQ(rig.messages[1], "Action Rec over after 22 msecs. Processing...");
    EXPECT_EQ(rig.messages[2], "New Sample: 22 msecs. Frequency estimate: 0 Hz");

    // A dropped take says nothing after the stop text.
    rig.messages.clear();
    rig.take(constantValues(1000, 0.0));
    EXPECT_EQ(rig.messages.size(), 2);
}

// ------------------------------------------------------------- onset trim

struct OnsetCase {
    const char* name;
    std::vector<double> values;
    bool dropped;
    int onset;
    int bins; // analysis bins of the kept sound (half its padded size)
};

TEST(RecordingOnset, Table)
{
    std::vector<double> hundred = constantValues(3000, 0.5);
    hundred[1700] = 100.0;
    std::vector<double> overHundred = constantValues(3000, 0.5);
    overHundred[1700] = -100.5;
    std::vector<double> withNan = constantValues(3000, 0.5);
    withNan[10] = std::nan("");

    const std::vector<OnsetCase> cases = {
        // A loud burst inside the first tenth is not an onset; the search
        // starts after the tenth (4000) and finds the later rise: 216 loud
        // values of 2 in the window lift its mean past 5 * 0.1.
        {"burst in the first tenth", steps(40000, {{0, 0.1}, {1100, 2.0}, {1600, 0.1}, {10000, 2.0}}), false,
         10216, 16384},
        // A first tenth louder than the rest: the level never rises five-fold.
        {"loud first tenth", steps(40000, {{0, 2.0}, {4000, 0.3}}), false, 0, 32768},
        {"level never rises five-fold", constantValues(20000, 0.7), false, 0, 16384},
        // 1024 exact zeros: baseline 0, so the onset is the first index that
        // is at least 1025 and past the tenth, whatever follows.
        {"leading zeros, short take", steps(5000, {{0, 0.0}, {1024, 0.01}}), false, 1025, 2048},
        {"leading zeros, long take", steps(20000, {{0, 0.0}, {1024, 0.01}}), false, 2001, 16384},
        {"too short for a baseline", constantValues(1025, 0.4), false, 0, 1024},
        {"exactly 2^k frames are not padded", constantValues(4096, 0.4), false, 0, 2048},
        {"one more frame doubles the size", constantValues(4097, 0.4), false, 0, 4096},
        {"a value of exactly 100 is accepted", hundred, false, 0, 2048},
        {"a value beyond 100 drops the take", overHundred, true, 0, 0},
        {"a NaN drops the take", withNan, true, 0, 0},
        {"an all-zero take is dropped", constantValues(5000, 0.0), true, 0, 0},
        {"an empty take is dropped", {}, true, 0, 0},
    };
    for (const OnsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig rig;
        rig.take(c.values);
        if (c.dropped) {
            EXPECT_EQ(rig.engine.getSampleAmount(), 0);
            EXPECT_TRUE(rig.records.empty());
            EXPECT_TRUE(rig.analyses.empty());
            continue;
        }
        ASSERT_EQ(rig.records.size(), 1u);
        const RecordView& r = rig.records[0];
        EXPECT_EQ(r.onset, c.onset);
        EXPECT_EQ(r.count, int(c.values.size()));
        EXPECT_EQ(r.last, int(c.values.size()) - 1);
        EXPECT_EQ(r.scale, 1.0);
        for (size_t i = 0; i < c.values.size(); i += 997)
            EXPECT_EQ(r.values[i], std::fabs(c.values[i])) << i;
        ASSERT_EQ(rig.engine.getSampleAmount(), 1);
        const VelmoraSampleMemory s = rig.lastSample();
        EXPECT_EQ(s.frames.size(), c.values.size() - size_t(c.onset));
        ASSERT_EQ(rig.analyses.size(), 1u);
        EXPECT_EQ(rig.analyses[0].count, c.bins);
    }
}

// ------------------------------------------------------------- the record

TEST(RecordingSample, RecordFieldsAndNormalising)
{
    RecordingRig rig;
    // Signed peak: the largest mono value is 1, so the -3 stays -3.
    std::vector<double> v = constantValues(3000, -3.0);
    v[100] = 1.0;
    rig.take(v);
    const VelmoraSampleMemory s = rig.lastSample();
    EXPECT_EQ(s.name, "0 Recording");
    EXPECT_EQ(s.loop.loop, 0);
    EXPECT_EQ(s.loop.loopStart, 0);
    EXPECT_EQ(s.loop.loopEnd, 2999);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.volume, 1.0f);
    EXPECT_EQ(s.note, 60) << "pitched mode maps every take to 60";
    EXPECT_EQ(s.frames[100].first, 1.0f);
    EXPECT_EQ(s.frames[0].first, -3.0f);
    EXPECT_EQ(s.frames[0].second, -3.0f);

    rig.take(steps(3000, {{0, 0.25}, {10, 2.5}}));
    const VelmoraSampleMemory t = rig.lastSample();
    EXPECT_FLOAT_EQ(t.frames[5].first, 0.1f);
    EXPECT_FLOAT_EQ(t.frames[20].second, 1.0f);
}

TEST(RecordingSample, TakeThatNeverGoesAboveZeroStaysFiniteThroughDelayAndReverb)
{
    for (const double level : {-0.8, 0.0}) {
        SCOPED_TRACE(level);
        RecordingRig rig;
        // One-shot: the take plays unpitched at its note (60 with no state),
        // whatever its estimate.
        rig.engine.ReadyRecSampler();
        // Negative only (or zero with a negative dip): no positive peak.
        std::vector<double> v = constantValues(8000, level);
        for (size_t i = 0; i < v.size(); i += 7)
            v[i] = -0.5;
        rig.take(v);
        ASSERT_EQ(rig.engine.getSampleAmount(), 1);
        const VelmoraSampleMemory s = rig.lastSample();
        for (const StereoFrame& f : s.frames) {
            ASSERT_TRUE(std::isfinite(f.first) && std::isfinite(f.second));
        }
        EXPECT_EQ(s.frames[0].first, -0.5f) << "left unscaled";

        rig.engine.setSamplerDelayMix(0.0f);
        rig.engine.setSamplerReverbMix(0.5f);
        rig.engine.SamplerPlay(0, 60, 127);
        rig.out.pull(8192);
        rig.engine.SamplerStop(0, 60);
        rig.engine.setSamplerDelayMix(0.0f);
        rig.engine.setSamplerReverbMix(0.5f);
        rig.out.pull(44100);
        EXPECT_TRUE(allFinite(rig.out.left()));
        EXPECT_TRUE(allFinite(rig.out.right()));
        float loudest = 0.0f;
        for (float x : rig.out.left())
            loudest = std::max(loudest, std::fabs(x));
        EXPECT_GT(loudest, 0.0f) << "the take sounded";
    }
}

TEST(RecordingSample, NoteFeedInOneShotMode)
{
    RecordingRig rig;
    rig.engine.ReadyRecSampler();
    rig.engine.setMappingState(stateWithNotes(24, 40));
    rig.take(constantValues(2000, 0.5));
    EXPECT_EQ(rig.lastSample().note, 41) << "the first take goes to node 1";
    rig.take(constantValues(2000, 0.5));
    EXPECT_EQ(rig.lastSample().note, 42);
    EXPECT_EQ(rig.lastSample().loop.loop, 0);
    EXPECT_EQ(rig.engine.getMidiNoteFeed(), 2);

    // The feed wraps at 18 nodes: feed 18 -> node 0.
    for (int k = 0; k < 14; ++k)
        rig.engine.getMidiNoteFeed();
    rig.take(constantValues(2000, 0.5));
    EXPECT_EQ(rig.lastSample().note, 40);

    // A target note: mapped there, looped, and the sample it replaces goes.
    rig.take(constantValues(2000, 0.5), true, 41);
    const int amount = rig.engine.getSampleAmount();
    EXPECT_EQ(rig.lastSample().note, 41);
    EXPECT_EQ(rig.lastSample().loop.loop, 1);
    int at41 = 0;
    for (int i = 0; i < amount; ++i)
        at41 += rig.engine.getSampleMemory(i).note == 41;
    EXPECT_EQ(at41, 1);
    EXPECT_EQ(amount, 3);

    // A state with fewer nodes has no slot for the feed: note 60.
    rig.engine.setMappingState(stateWithNotes(6, 40));
    for (int k = 0; k < 2; ++k)
        rig.engine.getMidiNoteFeed(); // feed now 20 -> next take uses 21 % 18 = 3
    rig.take(constantValues(2000, 0.5));
    EXPECT_EQ(rig.lastSample().note, 43);
    for (int k = 0; k < 2; ++k)
        rig.engine.getMidiNoteFeed(); // next take uses 24 % 18 = 6, beyond 6 nodes
    rig.take(constantValues(2000, 0.5));
    EXPECT_EQ(rig.lastSample().note, 60);
    rig.engine.setMappingState(VelmoraSensorsState{});
    rig.take(constantValues(2000, 0.5));
    EXPECT_EQ(rig.lastSample().note, 60);
}

TEST(RecordingSample, TargetNoteReplacesInPitchedModeToo)
{
    RecordingRig rig;
    VelmoraSampleMemory old = soundtest::constant(100, 0.1f, 0.1f);
    old.note = 64;
    rig.engine.AddSampleMemory(old, false);
    rig.take(constantValues(2000, 0.5), true, 64);
    ASSERT_EQ(rig.engine.getSampleAmount(), 1);
    EXPECT_EQ(rig.lastSample().note, 60);
    EXPECT_EQ(rig.lastSample().loop.loop, 1);
}

// ------------------------------------------------------------- estimate

TEST(RecordingEstimate, ShortSamplesGetMiddleCWithoutBins)
{
    RecordingRig rig;
    for (int frames : {0, 1}) {
        rig.analyses.clear();
        rig.messages.clear();
        VelmoraSampleMemory s = soundtest::constant(frames, 0.5f, 0.5f);
        rig.engine.CalculateBaseFreq(&s);
        EXPECT_DOUBLE_EQ(s.baseFrequency, 261.63);
        ASSERT_EQ(rig.analyses.size(), 1u);
        EXPECT_EQ(rig.analyses[0].count, 0);
        EXPECT_EQ(rig.analyses[0].magnitudes, nullptr);
        EXPECT_EQ(rig.analyses[0].largest, 0.0);
        ASSERT_EQ(rig.messages.size(), 1);
        EXPECT_EQ(rig.messages[0], "New Sample: 0 msecs. Frequency estimate: 261.63 Hz");
    }
    // A take that keeps a single frame: 1024 zeros, then the onset at 1025.
    rig.take(steps(1026, {{0, 0.0}, {1024, 0.3}}));
    ASSERT_EQ(rig.engine.getSampleAmount(), 1);
    EXPECT_EQ(rig.lastSample().frames.size(), 1u);
    EXPECT_DOUBLE_EQ(rig.lastSample().baseFrequency, 261.63);
}

TEST(RecordingEstimate, LowestOfTheFiftyStrongestBins)
{
    RecordingRig rig;
    // 2049 frames pad to 4096 values with the second half zero; a cosine on
    // bin b then gives exactly 2048 * amplitude at bin b and nothing
    // elsewhere, so the ranking of the bins is fixed by the amplitudes.
    const int frames = 2049, n = 4096;
    std::vector<std::pair<int, double>> bins = {{300, 2.0}, {50, 0.5}};
    for (int b = 100; b < 150; ++b)
        bins.push_back({b, 1.0 + 0.001 * (b - 100)});
    VelmoraSampleMemory s;
    s.frames.resize(frames);
    for (int i = 0; i < frames; ++i) {
        double v = 0.0;
        for (auto [bin, a] : bins)
            v += a * std::cos(2.0 * M_PI * bin * i / n);
        s.frames[size_t(i)] = StereoFrame{float(v), float(v)};
    }
    rig.engine.CalculateBaseFreq(&s);
    ASSERT_EQ(rig.analyses.size(), 1u);
    const AnalyzeDataView& a = rig.analyses[0];
    EXPECT_EQ(a.count, n / 2);
    // The 50 strongest: 300 and 101..149. Bin 100 just misses the cut, and
    // the weaker bin 50 below it is not among them.
    EXPECT_EQ(a.peakBin, 101);
    EXPECT_DOUBLE_EQ(s.baseFrequency, 101 * 44100.0 / n);
    EXPECT_NEAR(a.largest, 2.0 * 2048, 0.05);
    EXPECT_NEAR(a.magnitudes[300], 2.0 * 2048, 0.05);
    EXPECT_NEAR(a.magnitudes[50], 0.5 * 2048, 0.05);
    EXPECT_NEAR(a.magnitudes[200], 0.0, 0.05);
}

struct ToneCase {
    const char* name;
    double frequency;
    bool harmonics;
};

TEST(RecordingEstimate, PushedTakeOfSilenceThenToneEstimatesAndPlaysItsPitch)
{
    const std::vector<ToneCase> cases = {
        {"sine 220", 220.0, false}, {"sine 440", 440.0, false}, {"sine 880", 880.0, false},
        {"harmonic 220", 220.0, true}, {"harmonic 440", 440.0, true}, {"harmonic 587.33", 587.33, true},
    };
    const double rate = 44100.0;
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRig rig;
        // The silence is longer than the first tenth of the take.
        const size_t silence = 44100, tone = 6 * 44100;
        // A little noise in the "silence", as a real input has.
        unsigned noise = 12345;
        const std::vector<int16_t> frames = pcm(silence + tone, [&](size_t i) {
            noise = noise * 1103515245u + 12345u;
            const double hiss = (double((noise >> 16) & 0x7fff) / 32767.0 - 0.5) * 4e-4;
            if (i < silence)
                return hiss;
            const double t = double(i - silence) / rate;
            double v = 0.0;
            if (c.harmonics) {
                for (int h = 1; h <= 8; ++h)
                    v += 0.6 / h * std::sin(2.0 * M_PI * c.frequency * h * t + 0.3 * h);
                v *= 0.8;
            } else {
                v = 0.6 * std::sin(2.0 * M_PI * c.frequency * t);
            }
            return v + hiss;
        });
        rig.engine.StartRecord();
        pushAll(rig.in, frames);
        rig.engine.StopRecord();
        ASSERT_EQ(rig.engine.getSampleAmount(), 1);
        ASSERT_EQ(rig.records.size(), 1u);
        // The onset lies within the first 1024 frames of the tone.
        EXPECT_GT(rig.records[0].onset, int(silence));
        EXPECT_LT(rig.records[0].onset, int(silence) + 1024);

        // The estimate is the lowest of the 50 strongest bins: at most 50
        // bins below the tone's bin and not above it.
        const VelmoraSampleMemory s = rig.lastSample();
        size_t size = 1;
        while (size < s.frames.size())
            size <<= 1;
        const double bin = rate / double(size);
        EXPECT_LE(s.baseFrequency, c.frequency + bin);
        EXPECT_GE(s.baseFrequency, c.frequency - 50.0 * bin);

        // Played in pitched mode at the tone's own note, it sounds at that
        // note's pitch within the same resolution.
        const int note = int(std::lrint(69.0 + 12.0 * std::log2(c.frequency / 440.0)));
        const double noteFrequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
        rig.engine.setEnvelopeParameters({0, 0, 1.0f, 20});
        rig.engine.SamplerPlay(0, note, 127);
        rig.out.pull(44100);
        double played = measuredFrequency(rig.out.left(), 4410, rate);
        if (c.harmonics) {
            // Count the fundamental's cycles: low-pass the output first.
            std::vector<float> smooth(rig.out.left().size());
            float y = 0.0f;
            const float k = float(1.0 - std::exp(-2.0 * M_PI * 1.5 * c.frequency / rate));
            for (size_t i = 0; i < smooth.size(); ++i) {
                y += k * (rig.out.left()[i] - y);
                float z = y;
                smooth[i] = z;
            }
            for (int pass = 0; pass < 3; ++pass) {
                float w = 0.0f;
                for (float& v : smooth) {
                    w += k * (v - w);
                    v = w;
                }
            }
            played = measuredFrequency(smooth, 4410, rate);
        }
        const double expected = noteFrequency * c.frequency / s.baseFrequency;
        EXPECT_NEAR(played, expected, expected * 0.002) << "estimate " << s.baseFrequency;
        EXPECT_GE(played, noteFrequency * (1.0 - 0.001));
        EXPECT_LE(played, noteFrequency * c.frequency / (c.frequency - 50.0 * bin) * 1.001);
    }
}

TEST(RecordingEstimate, AddSampleAndReCalcSelected)
{
    RecordingRig rig;
    int unsaved = 0;
    QObject::connect(&rig.engine, &VelmoraAudioEngine::setUnsaved, [&] { ++unsaved; });
    rig.engine.AddSample(soundtest::sine(441.0, 4096), 0.0);
    EXPECT_EQ(rig.lastSample().baseFrequency, 0.0) << "0 is stored as given";
    EXPECT_TRUE(rig.analyses.empty());
    rig.engine.AddSample(soundtest::sine(441.0, 4096), -1.0);
    EXPECT_EQ(rig.analyses.size(), 1u);
    const double estimated = rig.lastSample().baseFrequency;
    EXPECT_LE(estimated, 441.0 + 44100.0 / 4096);
    // Re-estimating changes what was stored as given.
    rig.engine.setSampleVolume(0, 0.5f);
    EXPECT_EQ(unsaved, 2);

    rig.engine.ReCalcSelected(0);
    EXPECT_EQ(rig.engine.getSampleMemory(0).baseFrequency, estimated);
    EXPECT_EQ(rig.engine.getSampleMemory(0).volume, 0.5f) << "nothing else changes";
    EXPECT_EQ(rig.engine.getLayerView().entries.at(0).baseFrequency, estimated);
    const size_t analyses = rig.analyses.size();
    rig.engine.ReCalcSelected(2);
    rig.engine.ReCalcSelected(-1);
    EXPECT_EQ(rig.analyses.size(), analyses);
    EXPECT_EQ(unsaved, 2);
}

// ------------------------------------------------------------- ownership

TEST(RecordingViews, ArraysLiveWithTheLastCopyAndNoLonger)
{
    std::vector<std::weak_ptr<const double[]>> owners;
    {
        RecordingRig rig;
        for (int take = 0; take < 20; ++take)
            rig.take(steps(6000 + size_t(take) * 100, {{0, 0.01}, {3000, 0.5 + 0.01 * take}}));
        ASSERT_EQ(rig.records.size(), 20u);
        ASSERT_EQ(rig.analyses.size(), 20u);
        for (const RecordView& r : rig.records)
            owners.push_back(r.owner);
        for (const AnalyzeDataView& a : rig.analyses)
            owners.push_back(a.owner);
        // A copy that outlives the rig's lists keeps its array.
        RecordView kept = rig.records[3];
        rig.records.clear();
        rig.analyses.clear();
        EXPECT_FALSE(owners[3].expired());
        EXPECT_EQ(kept.values, kept.owner.get());
        EXPECT_EQ(kept.values[kept.count - 1], 0.53);
        EXPECT_TRUE(owners[4].expired());
    }
    for (const auto& o : owners)
        EXPECT_TRUE(o.expired());
}

} // namespace
