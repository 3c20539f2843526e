// Sample import: WAV files with and without a sample chunk, the chunk's
// bounds, normalising, one-shot notes and files without frames.

#include "CoreTestSupport.h"
#include "../platform/HostileFiles.h"

#include "platform/ByteIO.h"
#include "sound/VelmoraSampler.h"
#include "sound/tracks/InstrumentCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <set>

using namespace coretest;

namespace {

// The full chunk is 15 words, 60 bytes, with the note at offset 12, the loop count at 28, the
// start at 44 and the end at 48. A smaller size cuts fields off the tail: 20 keeps the note, 40
// the loop count as well, and 8 neither.
struct SmplChunk {
    int32_t note = 60;
    int32_t loops = 0;
    int32_t start = 0;
    int32_t end = 0;
    size_t size = 60; // bytes of chunk data kept
};

// A 16-bit stereo WAV at 44100 Hz with an optional 'smpl' chunk; `value`
// gives the left and right sample of frame i.
QByteArray wav(int frames, const std::function<std::pair<int16_t, int16_t>(int)>& value,
               const SmplChunk* smpl = nullptr)
{
    vplat::LeWriter fmt;
    // PCM, two channels, the rate, bytes per second, bytes per frame (2 channels of 2 bytes) and
    // bits per sample, in the order the format chunk requires.
    fmt.u16(1); fmt.u16(2); fmt.u32(44100); fmt.u32(44100 * 4); fmt.u16(4); fmt.u16(16);
    vplat::LeWriter data;
    for (int i = 0; i < frames; ++i) {
        const auto [l, rr] = value(i);
        data.i16(l);
        data.i16(rr);
    }
    vplat::LeWriter body;
    body.bytes("WAVE", 4);
    body.bytes("fmt ", 4); body.u32(uint32_t(fmt.data().size())); body.bytes(fmt.data());
    body.bytes("data", 4); body.u32(uint32_t(data.data().size())); body.bytes(data.data());
    if (smpl) {
        vplat::LeWriter s;
        for (int i = 0; i < 3; ++i) s.u32(0);
        s.i32(smpl->note);
        for (int i = 0; i < 3; ++i) s.u32(0);
        s.i32(smpl->loops);
        s.u32(0);
        s.u32(0); s.u32(0); // cue id, type
        s.i32(smpl->start);
        s.i32(smpl->end);
        s.u32(0); s.u32(0);
        std::vector<uint8_t> bytes = s.data();
        // The cut comes before the chunk length is written, so the length matches the bytes that
        // follow. The file itself stays well formed and only the chunk is short.
        bytes.resize(smpl->size);
        body.bytes("smpl", 4); body.u32(uint32_t(bytes.size())); body.bytes(bytes);
    }
    vplat::LeWriter file;
    // The RIFF length counts from "WAVE" on, which is why that tag is part of body.
    file.bytes("RIFF", 4); file.u32(uint32_t(body.data().size())); file.bytes(body.data());
    return QByteArray(reinterpret_cast<const char*>(file.data().data()), int(file.data().size()));
}

// The peak of 8000 is about a quarter of full scale (8000 / 32768 = 0.244), which leaves the
// normalising something to do. Both channels carry the same value.
std::pair<int16_t, int16_t> sine440(int i)
{
    const auto v = int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
    return {v, v};
}

// Returns what follows the first ", " of the first matching line, so "loaded sample: 0 frames,
// 523.26 Hz" gives "523.26 Hz". An older import's line would be found first, so the log has to be
// cleared before the import under test.
QString loggedFrequency()
{
    for (const QString& l : log())
        if (l.startsWith("loaded sample: "))
            return l.section(", ", 1);
    return {};
}

} // namespace

TEST(CoreImport, WavWithASampleChunkInPitchedMode)
{
    CoreRig r;
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModePitched);
    const SmplChunk chunk{69, 1, 1000, 5000};
    const QString path = r.home.root() + "/a4.wav";
    ASSERT_TRUE(writeFile(path, wav(44100, sine440, &chunk)));
    clearLog();
    // Cleared after the set-up calls, so that the count at the end belongs to this import alone.
    r.sig->clear();
    r.core->LoadExternalSample(path);
    ASSERT_EQ(r.audio().getSampleAmount(), 1);
    const VelmoraSampleMemory s = r.audio().getSampleMemory(0);
    EXPECT_EQ(s.note, 69);
    EXPECT_EQ(s.loop.loop, 1);
    EXPECT_EQ(s.loop.loopStart, 1000);
    EXPECT_EQ(s.loop.loopEnd, 5000);
    EXPECT_EQ(s.frames.size(), 44100u);
    EXPECT_EQ(s.name, "0 a4.wav");
    EXPECT_EQ(loggedFrequency(), "440 Hz");
    // The peak is taken over the mean of left and right. It must reach 1.0 although the file's own
    // peak is about 0.244, which shows that the import scaled the audio up.
    float peak = 0;
    for (const StereoFrame& f : s.frames)
        peak = std::max(peak, (f.first + f.second) * 0.5f);
    EXPECT_NEAR(peak, 1.0f, 1e-6f);
    EXPECT_EQ(r.sig->count("SendLayerView"), 1);
}

// Each case writes a file, imports it and compares the note, the loop and, where one is given, the
// logged frequency. The loop bounds are checked even when the loop count is 0: the whole sample, 0
// to n, is then expected.
TEST(CoreImport, ChunkFieldsAndLoopBounds)
{
    CoreRig r;
    r.core->setSamplerMode(VelmoraSamplerModePitched);
    struct Case {
        const char* name;
        SmplChunk chunk;
        bool withChunk;
        int note;
        int loopStart, loopEnd;
        // Null where the case does not check the logged frequency.
        const char* frequency;
    };
    const int n = 8000;
    // Notes 16 and 130 are the ends of the range that sets the logged frequency, 440 * 2^((note -
    // 69) / 12): 16 gives 20.6017 Hz. Just outside, at 15 and 131, the note is still kept but the
    // log shows 523.26 Hz, as without a chunk. A reversed loop is ordered before it is bounded:
    // 8500 to 100 becomes 100 to 8500, then 100 to 8000.
    const std::vector<Case> cases = {
        {"note 15", {15, 0, 0, 0}, true, 15, 0, n, "523.26 Hz"},
        {"note 16", {16, 0, 0, 0}, true, 16, 0, n, "20.6017 Hz"},
        {"note 130", {130, 0, 0, 0}, true, 130, 0, n, "14917.2 Hz"},
        {"note 131", {131, 0, 0, 0}, true, 131, 0, n, "523.26 Hz"},
        {"end past the frames", {60, 1, 100, n + 500}, true, 60, 100, n, nullptr},
        {"start at the frame count", {60, 1, n, n}, true, 60, 0, n, nullptr},
        {"negative bounds", {60, 1, -5, -7}, true, 60, 0, n, nullptr},
        // End before start: the same span, not a loop stuck on one frame.
        {"reversed loop", {60, 1, 5000, 1000}, true, 60, 1000, 5000, nullptr},
        {"reversed, start past the frames", {60, 1, n + 500, 100}, true, 60, 100, n, nullptr},
        {"20-byte chunk: the note only", {62, 1, 10, 20, 20}, true, 62, 0, n, nullptr},
        {"40-byte chunk: no loop", {63, 1, 10, 20, 40}, true, 63, 0, n, nullptr},
        {"8-byte chunk: nothing", {64, 1, 10, 20, 8}, true, 48, 0, n, nullptr},
        {"no chunk", {}, false, 48, 0, n, "523.26 Hz"},
    };
    for (const Case& c : cases) {
        // Empties the bank, so that sample 0 is this case's own. The sampler mode set before the
        // loop stays in force.
        r.core->FlushMemory();
        const QString path = r.home.root() + "/case.wav";
        ASSERT_TRUE(writeFile(path, wav(n, sine440, c.withChunk ? &c.chunk : nullptr)));
        clearLog();
        r.core->LoadSampleFile(path.toUtf8().constData(), 300.0);
        ASSERT_EQ(r.audio().getSampleAmount(), 1) << c.name;
        const VelmoraSampleMemory s = r.audio().getSampleMemory(0);
        EXPECT_EQ(s.note, c.note) << c.name;
        EXPECT_EQ(s.loop.loopStart, c.loopStart) << c.name;
        EXPECT_EQ(s.loop.loopEnd, c.loopEnd) << c.name;
        // The 300.0 passed in must survive whatever note the chunk names; the frequency from the
        // note shows up in the log only.
        EXPECT_EQ(s.baseFrequency, 300.0) << "a given base frequency is kept: " << c.name;
        if (c.frequency) {
            EXPECT_EQ(loggedFrequency(), c.frequency) << c.name;
        }
    }
}

TEST(CoreImport, SilentAndNegativeAudioStayFiniteThroughTheEffects)
{
    CoreRig r;
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModePitched);
    r.core->setSamplerDelayMix(0.8f);
    r.core->setSamplerReverbMix(0.5f);
    // Neither input has a positive peak: silence peaks at 0, and the other holds -100 to -149 on
    // the left and -200 on the right. A gain of 1 / peak would be infinite for the first and would
    // flip the sign of the second.
    const auto silent = [](int) { return std::pair<int16_t, int16_t>{0, 0}; };
    const auto negative = [](int i) { return std::pair<int16_t, int16_t>{int16_t(-100 - i % 50), int16_t(-200)}; };
    for (const auto& value : {std::function<std::pair<int16_t, int16_t>(int)>(silent),
                              std::function<std::pair<int16_t, int16_t>(int)>(negative)}) {
        r.core->FlushMemory();
        ASSERT_TRUE(writeFile(r.home.root() + "/flat.wav", wav(4000, value)));
        r.core->LoadSampleFile((r.home.root() + "/flat.wav").toUtf8().constData(), 261.63);
        ASSERT_EQ(r.audio().getSampleAmount(), 1);
        for (const StereoFrame& f : r.audio().getSampleMemory(0).frames)
            ASSERT_TRUE(std::isfinite(f.first) && std::isfinite(f.second));
        // The stored frames were finite, but the delay and reverb feed on their own output, so the
        // sample is also played through them and every rendered value is checked.
        r.core->MidiPlay(0, 60, 127);
        const std::vector<float> out = r.render(44100);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        r.core->Panic();
    }
}

// A 32-bit float WAV of `frames` stereo frames, every value 0.25 but one.
QByteArray floatWav(int frames, int at, float odd)
{
    // The values are appended in the host's byte order, so the helper needs a little-endian
    // machine to produce a valid WAV.
    QByteArray b;
    auto u32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t data = uint32_t(frames) * 8u;
    b.append("RIFF");
    // 36 is "WAVE" (4), the format chunk (24) and the data chunk's header (8). With 2000 frames
    // the data is 16000 bytes and the length 16036.
    u32(36 + data);
    b.append("WAVEfmt ");
    u32(16);
    u16(3); // IEEE float
    u16(2);
    u32(44100);
    u32(44100 * 8);
    u16(8);
    u16(32);
    b.append("data");
    u32(data);
    // The index counts single values, not frames: 777 is the right channel of frame 388. An index
    // of -1 matches nothing and leaves every value at 0.25.
    for (int i = 0; i < 2 * frames; ++i) {
        const float v = i == at ? odd : 0.25f;
        b.append(reinterpret_cast<const char*>(&v), 4);
    }
    return b;
}

// A sample holding a value that is not a number would put it into the
// effects for good: the import refuses such a file and the bank stays.
TEST(CoreImport, AudioThatIsNotFiniteIsRefused)
{
    CoreRig r;
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModePitched);
    // The finite file goes first: once it imports, the refusals below can be put down to the one
    // odd value and not to the float format.
    ASSERT_TRUE(writeFile(r.home.root() + "/good.wav", floatWav(2000, -1, 0.0f)));
    r.core->LoadSampleFile((r.home.root() + "/good.wav").toUtf8().constData(), 261.63);
    ASSERT_EQ(r.audio().getSampleAmount(), 1) << "a float WAV imports";
    for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const QString path = r.home.root() + "/bad.wav";
        ASSERT_TRUE(writeFile(path, floatWav(2000, 777, odd)));
        clearLog();
        r.core->LoadSampleFile(path.toUtf8().constData(), 261.63);
        EXPECT_EQ(r.audio().getSampleAmount(), 1) << "the take was added";
        EXPECT_TRUE(hasLine("sample import refused: audio not finite in " + path));
    }
    // The delay is on because it would keep a bad value circulating. Playing after both refusals
    // shows that nothing of those files reached the output.
    r.core->setSamplerDelayMix(0.8f);
    r.core->MidiPlay(0, 60, 127);
    for (float v : r.render(22050))
        ASSERT_TRUE(std::isfinite(v));
}

// Each getMidiNoteFeed call returns the feed and moves it on by one, while an import moves it on
// first and then takes the sensor at feed mod 18. Four calls bring it to 4, so the import uses
// sensor 5. The next call returns 5, eleven more bring the feed to 17, and the second import lands
// on 18 mod 18 = 0.
TEST(CoreImport, OneShotNotesComeFromTheSensors)
{
    CoreRig r;
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModeOneShot);
    // Carries a note of its own, which one-shot mode has to pass over as long as the sensor
    // exists.
    const SmplChunk chunk{70, 0, 0, 0};
    const QString path = r.home.root() + "/hit.wav";
    ASSERT_TRUE(writeFile(path, wav(2000, sine440, &chunk)));
    const VelmoraSensorsState state = r.core->getState();
    for (int i = 0; i < 4; ++i)
        r.audio().getMidiNoteFeed();
    r.core->LoadSampleFile(path.toUtf8().constData(), 440.0);
    EXPECT_EQ(r.audio().getSampleMemory(0).note, state.nodes[5].note);
    EXPECT_EQ(r.audio().getMidiNoteFeed(), 5) << "the feed stood at 5 after the import";
    for (int i = 6; i < 17; ++i)
        r.audio().getMidiNoteFeed();
    r.core->LoadSampleFile(path.toUtf8().constData(), 440.0);
    EXPECT_EQ(r.audio().getSampleMemory(1).note, state.nodes[0].note);

    // A six-sensor state after a device answer: the chunk's note.
    VelmoraSensorsState six = state;
    six.nodes.resize(6);
    r.core->LoadStateFromSysEx(six);
    for (int i = 0; i < 9; ++i) // the feed at 27: sensor 28 mod 18 = 10
        r.audio().getMidiNoteFeed();
    r.core->LoadSampleFile(path.toUtf8().constData(), 440.0);
    // Sensor 10 is past the six nodes left, so the note comes from the chunk instead of from an
    // index outside the list.
    EXPECT_EQ(r.audio().getSampleMemory(2).note, 70);
}

TEST(CoreImport, FilesThatGiveNoSample)
{
    CoreRig r;
    r.core->FlushMemory();
    r.sig->clear();
    ASSERT_TRUE(writeFile(r.home.root() + "/empty.wav", wav(0, sine440)));
    clearLog();
    r.core->LoadExternalSample(r.home.root() + "/empty.wav");
    // The header of the empty file is read and logged, yet no sample results. The checks at the
    // end cover all three files together: nothing in the bank and no layer signal.
    EXPECT_TRUE(log().contains("loaded sample: 0 frames, 523.26 Hz"));
    ASSERT_TRUE(writeFile(r.home.root() + "/text.wav", "not audio at all"));
    r.core->LoadExternalSample(r.home.root() + "/text.wav");
    r.core->LoadExternalSample(r.home.root() + "/missing.wav");
    EXPECT_EQ(r.audio().getSampleAmount(), 0);
    EXPECT_EQ(r.sig->count("SendLayerView"), 0);
}

TEST(CoreImport, OnlyRegularFilesOfBoundedSizeAreImported)
{
    // The import's bound: a sample at the instrument's frame limit in float
    // stereo with room to spare.
    const qint64 bound = qint64(1) << 30;
    // Matched to hostile::kCases by position. The assertion below compares only the lengths, so a
    // new or moved case needs its reason moved along with it.
    const char* reasons[] = {"not a regular file", "not a regular file", "not a regular file", "too large", ""};
    static_assert(std::size(reasons) == std::size(hostile::kCases));
    CoreRig r;
    r.core->FlushMemory();
    const QString good = r.home.root() + "/good.wav";
    ASSERT_TRUE(writeFile(good, wav(4410, sine440)));
    r.core->LoadExternalSample(good);
    ASSERT_EQ(r.audio().getSampleAmount(), 1);
    int expected = 1;
    for (size_t i = 0; i < std::size(hostile::kCases); ++i) {
        const hostile::Case& c = hostile::kCases[i];
        const QString path = r.home.root() + QString("/case%1.wav").arg(i);
        ASSERT_TRUE(hostile::make(c.kind, path, good, bound)) << c.name;
        r.sig->clear();
        clearLog();
        {
            // The inner scope ends the watch right after the import, so the playing and rendering
            // below are not timed.
            hostile::Watchdog watchdog(10, c.name);
            r.core->LoadExternalSample(path);
        }
        if (c.refused) {
            EXPECT_EQ(countLines(QString("sample import refused: ") + reasons[i]), 1) << c.name;
            EXPECT_EQ(r.sig->count("SendLayerView"), 0) << c.name;
        } else {
            // The accepted case adds a sample for good, so the count expected of later cases rises
            // with it.
            ++expected;
        }
        EXPECT_EQ(r.audio().getSampleAmount(), expected) << c.name;
        // The bank plays as before.
        r.core->MidiPlay(0, 60, 127);
        const std::vector<float> out = r.render(4096);
        // The note is released after the render, so that it is not left held when the next case
        // starts.
        r.core->MidiPlay(0, 60, 0);
        EXPECT_GT(rms(out), 1e-3) << c.name;
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v)) << c.name;
    }
}

TEST(CoreImport, ByteOrderHelpers)
{
    CoreRig r({false, false});
    VelmoraCore& c = *r.core;
    // The expected values are the arguments with their bytes reversed.
    EXPECT_EQ(c.ToLE16(0x1234), 0x3412);
    EXPECT_EQ(c.ToLE32(0x12345678u), 0x78563412u);
    EXPECT_EQ(c.IntToLE32(0x01020304), 0x04030201);
    // The first two bytes hold sign and exponent: 0x400E - 16383 = 15. The mantissa starts with
    // 0xAC44, which is 44100 when its top bit stands for 2^15.
    char rate[10] = {0x40, 0x0E, char(0xAC), 0x44, 0, 0, 0, 0, 0, 0}; // 44100
    EXPECT_EQ(c.ExtendedToFloat(rate, 10), 44100.0f);
    char sign[1] = {char(0x80)};
    EXPECT_EQ(c.ExtendedToFloat(sign, 1), -0.0f);
    // With a length of 0 the bytes are ignored, although the array holds a valid number.
    EXPECT_EQ(c.ExtendedToFloat(rate, 0), 0.0f);
}

TEST(CoreImport, ASampleImportedAfterAnInstrumentHasAnIdOfItsOwn)
{
    // The instrument file's identifier counter, and where the core's counter
    // stands after loading its two samples.
    struct Case {
        int32_t stored;
        int32_t loaded;
    };
    // A stored counter below 2 is raised to 2, past the two loaded samples. 1000 is kept, and the
    // largest int32 is brought down to kMaxIdFeed, from where the two imports below must still
    // count upwards without wrapping.
    const Case cases[] = {
        {0, 2},
        {-3, 2},
        {1, 2},
        {2, 2},
        {1000, 1000},
        {std::numeric_limits<int32_t>::max(), VelmoraSampler::kMaxIdFeed},
    };
    for (const Case& c : cases) {
        CoreRig r;
        InstrumentData d;
        d.mode = VelmoraSamplerModePitched;
        d.samples = {sineSample(220.0), sineSample(330.0)};
        d.hasIdFeed = true;
        d.idFeed = c.stored;
        const auto bytes = InstrumentCodec::write(d, InstrumentForm::Raw);
        // Asserted because bytes is dereferenced below.
        ASSERT_TRUE(bytes);
        const QString bank = r.home.root() + "/bank.raw";
        ASSERT_TRUE(writeFile(bank, QByteArray(reinterpret_cast<const char*>(bytes->data()), int(bytes->size()))));
        r.core->LoadSound(bank);
        ASSERT_EQ(r.audio().getSampleAmount(), 2) << c.stored;
        EXPECT_EQ(r.audio().getSamplerIdFeed(), c.loaded) << c.stored;

        const QString path = r.home.root() + "/a440.wav";
        ASSERT_TRUE(writeFile(path, wav(8000, sine440)));
        // Imported twice, so the new ids must differ from each other as well as from the loaded
        // ones.
        for (int k = 0; k < 2; ++k)
            r.core->LoadSampleFile(path.toUtf8().constData(), 300.0);
        ASSERT_EQ(r.audio().getSampleAmount(), 4) << c.stored;
        std::set<int> ids;
        for (int i = 0; i < 4; ++i)
            ids.insert(r.audio().getSampleMemory(i).id);
        // The set drops duplicates, so a size of 4 means that no two samples share an id.
        EXPECT_EQ(ids.size(), 4u) << c.stored;
        EXPECT_GT(r.audio().getSamplerIdFeed(), *ids.rbegin()) << c.stored;

        // The preview of the new id plays the imported tone, not a loaded one.
        r.core->PreviewPlay(r.audio().getSampleMemory(3).id);
        // The loaded tones are 220 and 330 Hz. If the id led to one of them, the result would miss
        // 440 by at least 110 Hz, far outside the tolerance of 10.
        EXPECT_NEAR(zeroCrossingFrequency(r.render(8192), 44100.0), 440.0, 10.0) << c.stored;
    }
}
