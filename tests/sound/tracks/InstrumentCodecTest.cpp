// The instrument file codec: layout, optional meta sections, bounds on
// everything a file declares, and audio that stays aligned to the sample
// through any number of saves and loads.

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"
#include "sound/tracks/InstrumentCodec.h"

#include <opus.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <gtest/gtest.h>

namespace {

// Builds a sine at 44100 frames a second with the right channel (`first`) at half the level of the
// left (`second`), so swapped channels show in a comparison. The id, note and start differ from
// one another too: id 4 gives note 52 and start 12, so two fields read in the wrong order do not
// pass by chance.
VelmoraSampleMemory sample(const char* name, size_t frames, double hz, int32_t id)
{
    VelmoraSampleMemory s;
    s.name = QString::fromUtf8(name);
    s.id = id;
    // For a sample without frames the loop end comes out as -1. The round trip expects that value
    // back unchanged, so the codec must not correct loop points against the frame count.
    s.loop = {1, 10, int32_t(frames) - 1};
    s.baseFrequency = hz;
    s.note = 48 + id;
    s.start = id * 3;
    s.frames.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const float v = 0.4f * float(std::sin(2 * M_PI * hz * double(i) / 44100.0));
        s.frames[i] = StereoFrame{v * 0.5f, v};
    }
    return s;
}

// An instrument with each optional section present. The tests below rely on its shape: three
// samples, three volumes, an identifier counter of 10 just above the highest id, 9, and values
// that lie inside the ranges the reader clamps to.
InstrumentData fullInstrument()
{
    InstrumentData d;
    d.mode = VelmoraSamplerModePitched;
    d.samples.push_back(sample("Piano C3", 5000, 130.81, 4));
    // One frame more than a 960-frame packet, so a second packet is needed for a single frame and
    // the declared count must trim the rest. The name has a letter outside ASCII, which makes its
    // byte length differ from its character count.
    d.samples.push_back(sample("Piano G3 ä", 961, 196.0, 7));
    // Empty name and no audio: the record is then its fixed fields and two zero lengths, and the
    // records and sections after it must still be found.
    d.samples.push_back(sample("", 0, 261.63, 9));
    d.hasIdFeed = true;
    d.idFeed = 10;
    d.hasEnvelopeReverb = true;
    d.envelope = {3, 40, 0.75f, 12};
    d.reverb = {0.6f, 0.4f, 0.9f, 0.25f};
    d.hasVolumes = true;
    d.volumes = {0.8f, 1.0f, 0.3f};
    d.hasWheelMode = true;
    d.wheelMode = VelmoraModwheelFilter;
    return d;
}

// The shift of b against a (within +-maxLag frames, left channel) at which
// they match best.
int bestLag(const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b, int maxLag = 400)
{
    // A positive result means b is late, because a[k] is held against b[k + lag]. The products are
    // not normalised, so the function compares lags of one pair of signals and says nothing about
    // how good the match is.
    int best = 0;
    // Starts below any sum these signals can reach, so the first lag is taken even if its sum is
    // negative. Ties keep the earlier lag: with empty or silent input each sum is 0 and the result
    // is -maxLag, so callers need audible audio in both.
    double bestDot = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double dot = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            // Signed on purpose: k + lag is negative at the start for negative lags, and an
            // unsigned index would wrap before the range check.
            const long j = long(k) + lag;
            if (j >= 0 && j < long(b.size()))
                dot += double(a[k].second) * b[size_t(j)].second;
        }
        if (dot > bestDot)
            bestDot = dot, best = lag;
    }
    return best;
}

// RMS of the difference relative to the RMS of a, both channels.
double relativeError(const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b)
{
    // Sums over the shorter of the two lengths, so a missing tail goes unnoticed here and the
    // frame counts must be compared separately.
    double e = 0, s = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        e += std::pow(a[i].first - b[i].first, 2) + std::pow(a[i].second - b[i].second, 2);
        s += std::pow(a[i].first, 2) + std::pow(a[i].second, 2);
    }
    // A silent reference would divide by zero, so the plain root of the summed squares is returned
    // instead. It is still exactly 0 when b is silent as well, or when there is nothing to
    // compare.
    return s > 0 ? std::sqrt(e / s) : std::sqrt(e);
}

// Compares what both forms store exactly, which is why floats are tested for equality. The audio
// is left to the callers, since Opus is lossy; only its frame count is checked here.
void expectSameRecords(const InstrumentData& a, const InstrumentData& b)
{
    EXPECT_EQ(a.mode, b.mode);
    // Must come before the loop, which indexes b by a's size. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(a.samples.size(), b.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const auto& x = a.samples[i];
        const auto& y = b.samples[i];
        EXPECT_EQ(x.name, y.name) << i;
        EXPECT_EQ(x.id, y.id) << i;
        EXPECT_EQ(x.loop.loop, y.loop.loop) << i;
        EXPECT_EQ(x.loop.loopStart, y.loop.loopStart) << i;
        EXPECT_EQ(x.loop.loopEnd, y.loop.loopEnd) << i;
        EXPECT_EQ(x.baseFrequency, y.baseFrequency) << i;
        EXPECT_EQ(x.note, y.note) << i;
        EXPECT_EQ(x.start, y.start) << i;
        EXPECT_EQ(x.frames.size(), y.frames.size()) << "each sample keeps exactly its frame count: " << i;
        // Compared with 1 and not with x: the levels of an instrument travel in its separate list
        // of volumes, and a freshly read sample is expected at full level.
        EXPECT_EQ(y.volume, 1.0f);
    }
    EXPECT_EQ(a.hasIdFeed, b.hasIdFeed);
    EXPECT_EQ(a.idFeed, b.idFeed);
    EXPECT_EQ(a.hasEnvelopeReverb, b.hasEnvelopeReverb);
    EXPECT_EQ(a.envelope.attack, b.envelope.attack);
    EXPECT_EQ(a.envelope.decay, b.envelope.decay);
    EXPECT_EQ(a.envelope.sustain, b.envelope.sustain);
    EXPECT_EQ(a.envelope.release, b.envelope.release);
    EXPECT_EQ(a.reverb.roomSize, b.reverb.roomSize);
    EXPECT_EQ(a.reverb.damp, b.reverb.damp);
    EXPECT_EQ(a.reverb.width, b.reverb.width);
    EXPECT_EQ(a.reverb.mix, b.reverb.mix);
    EXPECT_EQ(a.hasVolumes, b.hasVolumes);
    EXPECT_EQ(a.volumes, b.volumes);
    EXPECT_EQ(a.hasWheelMode, b.hasWheelMode);
    EXPECT_EQ(a.wheelMode, b.wheelMode);
}

TEST(InstrumentCodec, RoundTripOfEverySection)
{
    // Writes and reads the same instrument in both forms. The records must match exactly in each;
    // only the tolerance for the audio depends on the form.
    const InstrumentData in = fullInstrument();
    for (InstrumentForm form : {InstrumentForm::Opus, InstrumentForm::Raw}) {
        SCOPED_TRACE(form == InstrumentForm::Opus ? "opus" : "raw");
        const auto bytes = InstrumentCodec::write(in, form);
        ASSERT_TRUE(bytes);
        const auto out = InstrumentCodec::read(*bytes, form);
        ASSERT_TRUE(out);
        expectSameRecords(in, *out);
        EXPECT_FALSE(out->endedBeforeEnvelope);
        EXPECT_TRUE(out->trailing.empty());
        for (size_t i = 0; i < in.samples.size(); ++i) {
            const auto& a = in.samples[i].frames;
            const auto& b = out->samples[i].frames;
            if (form == InstrumentForm::Raw) {
                // Raw stores the floats themselves, so the difference has to be exactly zero.
                EXPECT_EQ(relativeError(a, b), 0.0) << i;
            } else if (!a.empty()) {
                EXPECT_NEAR(bestLag(a, b), 0, 2) << i; // a sine fixes its lag only loosely
                // Bounds the codec's loss to a fifth of the signal's RMS. Halved, swapped or badly
                // shifted audio would go well over it.
                EXPECT_LT(relativeError(a, b), 0.2) << i;
            }
        }
    }
}

TEST(InstrumentCodec, EmptyUserBankIsFiftyTwoBytes)
{
    // Lays the file out by hand, so the writer and the reader cannot agree on a wrong layout.
    // Thirteen four-byte values make it: mode, count, counter, the tag 777 with four envelope and
    // four reverb values, and the tag 888, which has no volumes after it because there are no
    // samples.
    vplat::LeWriter w;
    w.i32(1); // one-shot
    w.i32(0);
    w.i32(0); // identifier counter
    w.i32(777);
    w.i32(5), w.i32(20), w.f32(0.9f), w.i32(20);
    w.f32(0.3f), w.f32(0.7f), w.f32(0.5f), w.f32(-1.0f);
    w.i32(888);
    ASSERT_EQ(w.size(), 52u);

    const auto d = InstrumentCodec::read(w.data(), InstrumentForm::Opus);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->mode, 1);
    EXPECT_TRUE(d->samples.empty());
    EXPECT_TRUE(d->hasIdFeed);
    EXPECT_EQ(d->idFeed, 0);
    ASSERT_TRUE(d->hasEnvelopeReverb);
    EXPECT_EQ(d->envelope.attack, 5);
    EXPECT_EQ(d->envelope.sustain, 0.9f);
    EXPECT_EQ(d->reverb.mix, -1.0f);
    // The tag alone sets the flag, even though the list behind it is empty. The writer needs this
    // to put the tag back.
    EXPECT_TRUE(d->hasVolumes);
    EXPECT_FALSE(d->hasWheelMode) << "the wheel mode keeps its previous value";
    EXPECT_FALSE(d->endedBeforeEnvelope);
    // The writer gives the same 52 bytes back.
    EXPECT_EQ(*InstrumentCodec::write(*d, InstrumentForm::Opus), w.data());

    // With the wheel mode section, an empty instrument is 60 bytes.
    InstrumentData withWheel = *d;
    // Adds a tag and a value, four bytes each: 52 + 8 = 60.
    withWheel.hasWheelMode = true;
    withWheel.wheelMode = 2;
    EXPECT_EQ(InstrumentCodec::write(withWheel, InstrumentForm::Opus)->size(), 60u);
}

TEST(InstrumentCodec, FilesEndingAfterEachSection)
{
    InstrumentData full = fullInstrument();
    full.trailing = {0, 0, 0x80, 0x3F}; // the song instruments' extra float
    const std::vector<uint8_t> bytes = *InstrumentCodec::write(full, InstrumentForm::Raw);
    const size_t all = bytes.size();
    // In file order: counter 4, envelope tag 4, envelope 16, reverb 16, volumes tag 4, three
    // volumes 12, wheel tag 4, wheel mode 4 and the trailing float 4, 68 bytes together. Counting
    // back from the end finds where the samples stop without knowing the size of their audio.
    const size_t meta = 4 + 4 + 16 + 16 + 4 + 3 * 4 + 4 + 4 + 4; // from the counter to the trailing float
    const size_t samplesEnd = all - meta;

    // A length to cut the file to, and what the reader must still report. A file that stops after
    // its samples is valid at each of these points: a section that is cut short is dropped, but
    // the sections before it stay.
    struct Cut {
        const char* what;
        size_t length;
        // `fallbackEnvelope` is what endedBeforeEnvelope must be. It is true only when the counter
        // itself is incomplete; a file that ends after the counter, or within the envelope, has
        // neither that flag nor an envelope.
        bool idFeed, fallbackEnvelope, envelope, volumes, wheel;
        // The volumes are kept one by one. Six bytes after the tag hold one whole float and half
        // of the next, so one volume remains and the section still counts as present.
        size_t volumeCount;
    } cuts[] = {
        {"after the samples", samplesEnd, false, true, false, false, false, 0},
        {"inside the counter", samplesEnd + 2, false, true, false, false, false, 0},
        {"after the counter", samplesEnd + 4, true, false, false, false, false, 0},
        {"inside the envelope", samplesEnd + 4 + 4 + 10, true, false, false, false, false, 0},
        {"after the reverb", samplesEnd + 4 + 36, true, false, true, false, false, 0},
        {"inside the volumes", samplesEnd + 4 + 36 + 4 + 6, true, false, true, true, false, 1},
        {"after the volumes", samplesEnd + 4 + 36 + 4 + 12, true, false, true, true, false, 3},
        {"after the wheel mode", all - 4, true, false, true, true, true, 3},
        {"with the trailing float", all, true, false, true, true, true, 3},
    };
    for (const Cut& c : cuts) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(c.length));
        const auto d = InstrumentCodec::read(part, InstrumentForm::Raw);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->samples.size(), 3u) << c.what;
        EXPECT_EQ(d->hasIdFeed, c.idFeed) << c.what;
        EXPECT_EQ(d->endedBeforeEnvelope, c.fallbackEnvelope) << c.what;
        EXPECT_EQ(d->hasEnvelopeReverb, c.envelope) << c.what;
        EXPECT_EQ(d->hasVolumes, c.volumes) << c.what;
        EXPECT_EQ(d->volumes.size(), c.volumeCount) << c.what;
        EXPECT_EQ(d->hasWheelMode, c.wheel) << c.what;
    }
    // Bytes after the last known section are handed over unchanged, so that saving can write them
    // out again.
    EXPECT_EQ(InstrumentCodec::read(bytes, InstrumentForm::Raw)->trailing, full.trailing);

    // A tag other than the expected one is consumed and matches nothing;
    // the sections after it are still looked for in their turn.
    vplat::LeWriter w;
    // Mode 0, no samples, counter 3. Then 123 is consumed where the envelope's tag is looked for,
    // 818 where the volumes' tag is, and 1 where the wheel mode's tag is, so none of the three
    // sections is found.
    w.i32(0), w.i32(0), w.i32(3), w.i32(123), w.i32(818), w.i32(1);
    const auto odd = InstrumentCodec::read(w.data(), InstrumentForm::Opus);
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->hasEnvelopeReverb);
    EXPECT_FALSE(odd->hasVolumes); // 818 came where 888 was looked for
    EXPECT_FALSE(odd->hasWheelMode);
}

TEST(InstrumentCodec, NameIsCutAtANulByte)
{
    vplat::LeWriter w;
    w.i32(1), w.i32(1);
    // The fixed fields of a sample record: four 32-bit integers, a double and two more integers,
    // 32 bytes, followed by the length of the name.
    w.i32(0), w.i32(0), w.i32(0), w.i32(0), w.f64(440.0), w.i32(60), w.i32(0);
    const char name[] = {'k', 'i', 'c', 'k', 0, 'x', 'y'};
    // Declares all seven bytes, including the two after the NUL. The reader must step over the
    // declared length although it keeps only four characters; otherwise the frame count and the
    // counter below would be read from the wrong place.
    w.i32(int32_t(sizeof name));
    w.bytes(name, sizeof name);
    w.i32(0); // no frames, no packets
    w.i32(1); // identifier counter
    const auto d = InstrumentCodec::read(w.data(), InstrumentForm::Opus);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->samples.size(), 1u);
    EXPECT_EQ(d->samples[0].name, QStringLiteral("kick"));
    EXPECT_TRUE(d->samples[0].frames.empty());
    // Proves that reading resumed at the right byte after the shortened name.
    EXPECT_EQ(d->idFeed, 1);
}

// A one-sample file with the given name length, frame count and packet
// lengths (each packet filled with `fill` bytes when the length allows).
std::vector<uint8_t> oneSample(int32_t nameLength, int32_t frames, std::vector<int32_t> packets, size_t fill)
{
    vplat::LeWriter w;
    w.i32(0), w.i32(1);
    w.i32(0), w.i32(1), w.i32(0), w.i32(100), w.f64(261.63), w.i32(60), w.i32(0);
    w.i32(nameLength);
    // A length of 100 or more is written without any name bytes, which is how a name running past
    // the end is made. The upper bound also keeps the cast and the allocation small.
    if (nameLength > 0 && nameLength < 100)
        w.bytes(std::vector<uint8_t>(size_t(nameLength), 'a'));
    w.i32(frames);
    for (int32_t len : packets) {
        w.i32(len);
        w.bytes(std::vector<uint8_t>(fill, 0xFC));
    }
    return w.data();
}

TEST(InstrumentCodec, MalformedFilesAreRefused)
{
    // A well-formed file, cut below. Its first 20 bytes stop 12 bytes into the first record's 32.
    // Its first 200 end among the first sample's packets, which start at byte 56.
    const std::vector<uint8_t> good = *InstrumentCodec::write(fullInstrument(), InstrumentForm::Opus);
    // Each case breaks one declared size. 1921 frames need three packets of 960, and only two are
    // given; 2^26 frames is the largest count allowed, so the cap is tested with one more.
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        InstrumentForm form;
    } cases[] = {
        {"empty file", {}, InstrumentForm::Opus},
        {"cut inside the count", {0, 0, 0, 0, 1, 0}, InstrumentForm::Opus},
        {"packet length 5000", oneSample(1, 960, {5000}, 16), InstrumentForm::Opus},
        {"packet length -1", oneSample(1, 960, {-1}, 16), InstrumentForm::Opus},
        {"packet past the end", oneSample(1, 960, {200}, 16), InstrumentForm::Opus},
        {"too few packets", oneSample(1, 1921, {16, 16}, 16), InstrumentForm::Opus},
        {"huge frame count, truncated", oneSample(1, 0x7FFFFFFF, {16}, 16), InstrumentForm::Opus},
        {"frame count above the cap", oneSample(1, (1 << 26) + 1, {}, 0), InstrumentForm::Opus},
        {"negative frame count", oneSample(1, -960, {}, 0), InstrumentForm::Opus},
        {"name past the end", oneSample(1000, 0, {}, 0), InstrumentForm::Opus},
        {"raw audio cut short", oneSample(1, 100, {}, 0), InstrumentForm::Raw},
        {"cut inside a header", std::vector<uint8_t>(good.begin(), good.begin() + 20), InstrumentForm::Opus},
        {"cut inside a packet", std::vector<uint8_t>(good.begin(), good.begin() + 200), InstrumentForm::Opus},
        {"count beyond the file", [] {
             vplat::LeWriter w;
             // Declares 2147483647 samples with four bytes behind the count, so the count cannot
             // be believed before records back it up.
             w.i32(0), w.i32(0x7FFFFFFF), w.i32(0);
             return w.data();
         }(), InstrumentForm::Opus},
    };
    for (const Bad& c : cases) {
        QString why;
        EXPECT_FALSE(InstrumentCodec::read(c.bytes, c.form, &why)) << c.what;
        // A refusal must also say why, because the caller has nothing else to report.
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
    // A zero-length packet is a lost packet, not a bad file.
    EXPECT_TRUE(InstrumentCodec::read(oneSample(1, 960, {0}, 0), InstrumentForm::Opus));
    // A negative count loads no samples.
    vplat::LeWriter neg;
    // Nothing follows the count, so the missing counter sets endedBeforeEnvelope as it does for a
    // file cut after its samples.
    neg.i32(0), neg.i32(-4);
    const auto none = InstrumentCodec::read(neg.data(), InstrumentForm::Opus);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->samples.empty());
    EXPECT_TRUE(none->endedBeforeEnvelope);
}

// Index of the loudest frame (left channel).
size_t peakAt(const std::vector<StereoFrame>& f)
{
    size_t at = 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (std::fabs(f[i].second) > std::fabs(f[at].second))
            at = i;
    return at;
}

TEST(InstrumentCodec, SavedAndLoadedAudioStaysAlignedToTheSample)
{
    // Pins the encoder's delay in frames. If a save left that shift in the audio, the click at
    // frame 1000 would move to 1312 after one round and to 1936 after three.
    EXPECT_EQ(vtracks::writerLookahead(), 312);
    InstrumentData d;
    d.mode = 0;
    // Neither length is a multiple of 960. 2000 frames fill three packets and 961 fill two, so a
    // reader that kept whole packets would return 2880 and 1920 frames.
    for (size_t n : {size_t(2000), size_t(961)}) {
        VelmoraSampleMemory s;
        s.name = QStringLiteral("click");
        s.loop = {1, 900, 1900};
        s.frames.assign(n, StereoFrame{});
        // A single loud frame marks one exact position, which a sine cannot do because it matches
        // itself again a period later.
        s.frames[n == 2000 ? 1000 : 500] = StereoFrame{0.9f, 0.9f};
        d.samples.push_back(s);
    }
    // In the order in which the samples were added above.
    const std::vector<size_t> wantPeak = {1000, 500};
    QTemporaryDir dir;
    const QString path = dir.filePath("bank.vl2");
    InstrumentData current = d;
    // Each round saves what the previous one loaded, so a shift or a growth of even one frame
    // would add up instead of being hidden by a fresh start.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(InstrumentCodec::writeFile(path, current, InstrumentForm::Opus), InstrumentCodec::SaveResult::Saved);
        const auto bytes = vplat::readWholeFile(path);
        ASSERT_TRUE(bytes);
        auto loaded = InstrumentCodec::read(*bytes, InstrumentForm::Opus);
        ASSERT_TRUE(loaded);
        for (size_t i = 0; i < d.samples.size(); ++i) {
            // Checked against the original and not against the previous round, so slow drift
            // cannot pass.
            EXPECT_EQ(loaded->samples[i].frames.size(), d.samples[i].frames.size()) << "round " << round;
            EXPECT_EQ(peakAt(loaded->samples[i].frames), wantPeak[i]) << "round " << round << " sample " << i;
            EXPECT_EQ(loaded->samples[i].loop.loopStart, 900);
        }
        current = *loaded;
    }
    // Compared as waveforms: the third generation still lines up with the
    // original, frame for frame.
    for (size_t i = 0; i < d.samples.size(); ++i)
        EXPECT_EQ(bestLag(d.samples[i].frames, current.samples[i].frames), 0) << i;
}

TEST(InstrumentCodec, OpusChannelZeroIsLeftAndRawStoresRightFirst)
{
    InstrumentData d;
    // 1920 frames are exactly two packets. That fixes the number of times the loop below decodes
    // and leaves no padding in the energy sums.
    d.samples.push_back(sample("left only", 1920, 500.0, 0));
    for (StereoFrame& f : d.samples[0].frames)
        f.first = 0.0f; // right silent
    const std::vector<uint8_t> bytes = *InstrumentCodec::write(d, InstrumentForm::Opus);
    // Decode the packets directly and look at the stream's own channels.
    vplat::LeReader r(bytes);
    // Steps over the mode and the sample count, 8 bytes, and the 32 bytes of fixed fields. The
    // name's length comes next and says how much more to skip.
    r.skip(8 + 32);
    r.skip(size_t(r.i32()));
    ASSERT_EQ(r.i32(), 1920);
    int err = 0;
    // libopus has no 44100 rate. The frames go through the 48000 setting one for one, without
    // resampling, which is why 1920 frames come out as two packets of 960.
    OpusDecoder* dec = opus_decoder_create(48000, 2, &err);
    ASSERT_EQ(err, OPUS_OK);
    double e0 = 0, e1 = 0;
    // Room for 120 ms at 48000, the longest packet Opus allows, in two channels.
    std::vector<float> pcm(5760 * 2);
    for (int p = 0; p < 2; ++p) {
        const int32_t len = r.i32();
        const uint8_t* pkt = r.view(size_t(len));
        ASSERT_TRUE(pkt);
        const int n = opus_decode_float(dec, pkt, len, pcm.data(), 5760, 0);
        ASSERT_EQ(n, 960);
        for (int i = 0; i < n; ++i) {
            // Opus interleaves its channels: even positions are channel 0 and odd ones channel 1.
            e0 += pcm[size_t(i) * 2] * pcm[size_t(i) * 2];
            e1 += pcm[size_t(i) * 2 + 1] * pcm[size_t(i) * 2 + 1];
        }
    }
    opus_decoder_destroy(dec);
    // The silent side may pick up a little noise from the codec, so the test asks for a
    // hundredfold energy difference and not for exact silence.
    EXPECT_GT(e0, 100 * e1);

    const std::vector<uint8_t> raw = *InstrumentCodec::write(d, InstrumentForm::Raw);
    vplat::LeReader rr(raw);
    rr.skip(8 + 32);
    rr.skip(size_t(rr.i32()));
    rr.skip(4);
    // A raw frame is two floats, 8 bytes, so this lands on frame 100. There the left channel is
    // about 0.3 and the right is 0, so the wrong order cannot pass.
    rr.skip(8 * 100);
    EXPECT_EQ(rr.f32(), d.samples[0].frames[100].first);  // right first
    EXPECT_EQ(rr.f32(), d.samples[0].frames[100].second); // then left
}

// Stands in for the real encoder and fails at one chosen call, counted from 1. Earlier calls
// return a one-byte packet, so the writer has already produced output when the error arrives.
struct FailingEncoder : vtracks::PacketEncoder {
    int calls = 0;
    int failAt;
    explicit FailingEncoder(int at) : failAt(at) {}
    int encode(const float*, int, uint8_t* out, int) override
    {
        // Encoders return the packet's length or a negative Opus error code, and this constant is
        // negative. Calls after the failing one would succeed again, so the writer itself must
        // stop at the first error.
        if (++calls == failAt)
            return OPUS_INTERNAL_ERROR;
        out[0] = 0;
        return 1;
    }
};

TEST(InstrumentCodec, FailedEncodeKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("userbank.vl2");
    ASSERT_EQ(InstrumentCodec::writeFile(path, fullInstrument(), InstrumentForm::Opus),
              InstrumentCodec::SaveResult::Saved);
    const auto before = vplat::readWholeFile(path);
    ASSERT_TRUE(before);

    InstrumentData other = fullInstrument();
    // One sample fewer, so the file would differ visibly if this save reached it.
    other.samples.pop_back();
    const auto result = InstrumentCodec::writeFile(path, other, InstrumentForm::Opus, nullptr,
                                                   [] { return std::unique_ptr<vtracks::PacketEncoder>(new FailingEncoder(3)); });
    EXPECT_EQ(result, InstrumentCodec::SaveResult::EncodeFailed);
    EXPECT_EQ(*vplat::readWholeFile(path), *before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left behind";

    // Reading the file back: loaded, refused and not there are told apart,
    // and only a loaded file replaces what the caller holds.
    InstrumentData held;
    // A marker the file does not hold: it has to become 10 after the successful load. The checks
    // at the end then show that the refused and the missing file left that loaded instrument in
    // place.
    held.idFeed = 42;
    EXPECT_EQ(InstrumentCodec::readFile(path, InstrumentForm::Opus, &held), InstrumentCodec::LoadResult::Loaded);
    EXPECT_EQ(held.samples.size(), 3u);
    const QString bad = dir.filePath("bad.vl2");
    vplat::writeFileAtomically(bad, oneSample(1, 960, {5000}, 16));
    EXPECT_EQ(InstrumentCodec::readFile(bad, InstrumentForm::Opus, &held), InstrumentCodec::LoadResult::Refused);
    EXPECT_EQ(InstrumentCodec::readFile(dir.filePath("none.vl2"), InstrumentForm::Opus, &held),
              InstrumentCodec::LoadResult::NotOpened);
    EXPECT_EQ(held.samples.size(), 3u);
    EXPECT_EQ(held.idFeed, 10);
}

// Every number the engine takes from an instrument file: one that is not
// finite refuses the file with its reason; finite ones out of range are held
// to the engine's ranges.
TEST(InstrumentCodec, ValuesThatAreNotFiniteRefuseTheFileAndTheOthersAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A change that spoils one value of an otherwise good instrument, and the exact reason the
    // reader must give for it.
    struct Case {
        const char* what;
        std::function<void(InstrumentData&)> spoil;
        const char* reason;
    };
    const std::vector<Case> refused = {
        {"sustain NaN", [&](InstrumentData& d) { d.envelope.sustain = nan; }, "envelope or reverb value not finite"},
        {"room inf", [&](InstrumentData& d) { d.reverb.roomSize = inf; }, "envelope or reverb value not finite"},
        {"damp -inf", [&](InstrumentData& d) { d.reverb.damp = -inf; }, "envelope or reverb value not finite"},
        {"width NaN", [&](InstrumentData& d) { d.reverb.width = nan; }, "envelope or reverb value not finite"},
        {"mix NaN", [&](InstrumentData& d) { d.reverb.mix = nan; }, "envelope or reverb value not finite"},
        {"volume inf", [&](InstrumentData& d) { d.volumes[1] = inf; }, "sample volume not finite"},
        {"base NaN", [&](InstrumentData& d) { d.samples[0].baseFrequency = double(nan); }, "base frequency not finite"},
        {"frame NaN", [&](InstrumentData& d) { d.samples[1].frames[7].second = nan; }, "sample audio not finite"},
        {"frame inf", [&](InstrumentData& d) { d.samples[0].frames[0].first = -inf; }, "sample audio not finite"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // A fresh instrument for each case, so that only one value is bad at a time and the reason
        // can be tied to it.
        InstrumentData d = fullInstrument();
        c.spoil(d);
        // The raw form carries a NaN or infinite audio frame to the reader unchanged. Writing
        // succeeds on purpose: the check under test is the reader's.
        const auto bytes = InstrumentCodec::write(d, InstrumentForm::Raw);
        ASSERT_TRUE(bytes);
        QString why;
        EXPECT_FALSE(InstrumentCodec::read(*bytes, InstrumentForm::Raw, &why));
        EXPECT_EQ(why, QString::fromLatin1(c.reason));
    }

    InstrumentData d = fullInstrument();
    // Finite but far out of range. The expected results are 1 for sustain; 1, 0, 1 and -1 for the
    // reverb, whose mix alone reaches below zero; and 1, 0 and 0.25 for the volumes.
    d.envelope.sustain = 1e30f;
    d.reverb = {7.0f, -3.0f, 1e20f, -9.0f};
    d.volumes = {5.0f, -1.0f, 0.25f};
    d.samples[0].baseFrequency = 1e12;
    d.samples[1].baseFrequency = -40.0;
    for (InstrumentForm form : {InstrumentForm::Opus, InstrumentForm::Raw}) {
        const auto bytes = InstrumentCodec::write(d, form);
        ASSERT_TRUE(bytes);
        const auto out = InstrumentCodec::read(*bytes, form);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->envelope.sustain, 1.0f);
        EXPECT_EQ(out->reverb.roomSize, 1.0f);
        EXPECT_EQ(out->reverb.damp, 0.0f);
        EXPECT_EQ(out->reverb.width, 1.0f);
        EXPECT_EQ(out->reverb.mix, -1.0f);
        EXPECT_EQ(out->volumes, (std::vector<float>{1.0f, 0.0f, 0.25f}));
        EXPECT_EQ(out->samples[0].baseFrequency, InstrumentCodec::kMaxBaseFrequency);
        EXPECT_EQ(out->samples[1].baseFrequency, 0.0);
        EXPECT_EQ(out->samples[2].baseFrequency, 261.63) << "values in range stay as stored";
    }
}

} // namespace

// A file read ahead on a worker: the later read takes the worker's result
// only while the file still holds the bytes it parsed, so a file replaced,
// broken, mended or removed in between reads as it is now.
TEST(InstrumentCodec, ReadAheadGivesWhatTheFileHoldsWhenItIsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.vl2");
    const QString other = dir.filePath("b.vl2");
    const std::vector<uint8_t> full = *InstrumentCodec::write(fullInstrument(), InstrumentForm::Opus);
    InstrumentData shorter = fullInstrument();
    // The volume goes with its sample, so this file holds two of each and can be told from the
    // full one by its count.
    shorter.samples.pop_back();
    shorter.volumes.pop_back();
    const std::vector<uint8_t> two = *InstrumentCodec::write(shorter, InstrumentForm::Opus);
    const std::vector<uint8_t> bad = oneSample(1, 960, {5000}, 16);

    using Load = InstrumentCodec::LoadResult;
    // The states of the file around a read-ahead. `after` has three meanings: no value leaves the
    // file alone, an empty vector removes it, and other bytes replace it. `samples` is checked
    // only when the load succeeds.
    struct Case {
        const char* name;
        std::vector<uint8_t> before;        // the file when the read-ahead starts
        std::optional<std::vector<uint8_t>> after; // then, if it changes (empty: removed)
        QString aheadPath;
        InstrumentForm aheadForm;
        Load expected;
        size_t samples;
    };
    // The expected result depends only on what `path` holds when it is read in the Opus form. A
    // read-ahead of another file, or in the raw form, must therefore change nothing.
    const Case cases[] = {
        {"unchanged", full, std::nullopt, path, InstrumentForm::Opus, Load::Loaded, 3},
        {"replaced", full, two, path, InstrumentForm::Opus, Load::Loaded, 2},
        {"broken", full, bad, path, InstrumentForm::Opus, Load::Refused, 0},
        {"mended", bad, full, path, InstrumentForm::Opus, Load::Loaded, 3},
        {"removed", full, std::vector<uint8_t>{}, path, InstrumentForm::Opus, Load::NotOpened, 0},
        {"another file ahead", full, std::nullopt, other, InstrumentForm::Opus, Load::Loaded, 3},
        {"the other form ahead", full, std::nullopt, path, InstrumentForm::Raw, Load::Loaded, 3},
        {"bad and unchanged", bad, std::nullopt, path, InstrumentForm::Opus, Load::Refused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written anew for each case, since the case before may have replaced or
        // removed `path`. The other file always holds two samples, so taking its result by mistake
        // would give 2 instead of 3.
        ASSERT_TRUE(vplat::writeFileAtomically(path, c.before));
        ASSERT_TRUE(vplat::writeFileAtomically(other, two));
        // The worker may read the file before or after the change below. The expectations hold for
        // either order, so the test does not depend on timing.
        InstrumentCodec::prefetch(c.aheadPath, c.aheadForm);
        if (c.after) {
            if (c.after->empty())
                ASSERT_TRUE(QFile::remove(path));
            else
                ASSERT_TRUE(vplat::writeFileAtomically(path, *c.after));
        }
        InstrumentData ahead;
        QString aheadWhy;
        const Load got = InstrumentCodec::readFile(path, InstrumentForm::Opus, &ahead, &aheadWhy);
        // The same read with nothing ahead of it.
        InstrumentData plain;
        QString plainWhy;
        EXPECT_EQ(got, InstrumentCodec::readFile(path, InstrumentForm::Opus, &plain, &plainWhy));
        EXPECT_EQ(got, c.expected);
        // The reason must match as well, so that a refusal found on the worker is reported just
        // like a direct one.
        EXPECT_EQ(aheadWhy, plainWhy);
        if (got != Load::Loaded)
            continue;
        expectSameRecords(plain, ahead);
        EXPECT_EQ(ahead.samples.size(), c.samples);
        for (size_t i = 0; i < plain.samples.size() && i < ahead.samples.size(); ++i)
            EXPECT_EQ(relativeError(plain.samples[i].frames, ahead.samples[i].frames), 0.0) << i;
    }
    // A read-ahead nobody takes holds nothing up: the next one replaces it.
    InstrumentCodec::prefetch(other, InstrumentForm::Opus);
    InstrumentCodec::prefetch(path, InstrumentForm::Opus);
    InstrumentData last;
    // Asks for the file whose read-ahead was replaced by the one for `path`. It must neither wait
    // for that lost result nor receive the three samples of `path`.
    EXPECT_EQ(InstrumentCodec::readFile(other, InstrumentForm::Opus, &last), Load::Loaded);
    EXPECT_EQ(last.samples.size(), 2u);
}
