// Decoding audio files to stereo float at the engine rate, and reading the
// WAV sample chunk. Fixtures are written here with libsndfile or by hand.

#include "platform/AudioFileDecoder.h"
#include "platform/RiffChunk.h"

#include "HostileFiles.h"

#include <sndfile.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Writes `frames` frames of `channels` channels; channel c carries a sine of
// freqs[c] Hz at amplitude amps[c].
std::string writeSines(const QTemporaryDir& dir, const char* name, int format, int rate, int channels,
                       int frames, std::vector<double> freqs, std::vector<double> amps)
{
    // `freqs` and `amps` need at least `channels` entries each, as they are indexed by channel
    // without a check.
    const std::string path = dir.filePath(name).toStdString();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // With a null handle, sf_strerror describes the last failed open. The path is returned even
    // so, and the caller's own checks then fail on the missing file.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f)
        return path;
    std::vector<float> data(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[size_t(i) * size_t(channels) + size_t(c)] = float(amps[c] * std::sin(2 * kPi * freqs[c] * i / rate));
    // The f variant counts frames, not single samples, so the expected result does not depend on
    // the channel count.
    EXPECT_EQ(sf_writef_float(f, data.data(), frames), frames);
    // Closing completes the file's header and flushes the data, so it must happen before the path
    // is handed to a decoder.
    sf_close(f);
    return path;
}

// Frequency of one channel from its upward zero crossings, away from the
// edges where the converter's filter settles.
double measuredFrequency(const std::vector<float>& stereo, int channel, double rate)
{
    // Samples are interleaved left and right, so two floats make a frame. For 44100 frames the
    // measured span runs from 4410 to 39690.
    const size_t n = stereo.size() / 2;
    const size_t from = n / 10, to = n - n / 10;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        // Negative before and zero or more now: a sample of exactly zero ends one crossing and
        // cannot start a second.
        if (stereo[(i - 1) * 2 + size_t(channel)] < 0 && stereo[i * 2 + size_t(channel)] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // One crossing spans no full period and would divide by zero. Returning 0 makes a silent
    // channel miss the frequency its test expects.
    if (crossings < 2)
        return 0;
    // N crossings enclose N - 1 periods: three crossings with 200 frames from first to last give 2
    // * 44100 / 200 = 441 Hz.
    return (crossings - 1) * rate / double(last - first);
}

// Largest absolute sample of one channel, found by starting at its index and stepping over the
// other. Unlike the frequency, it takes in the edges too.
double peak(const std::vector<float>& stereo, int channel)
{
    double p = 0;
    for (size_t i = channel; i < stereo.size(); i += 2)
        p = std::max(p, double(std::fabs(stereo[i])));
    return p;
}

struct DecodeCase {
    const char* name;
    int format;
    int rate;
    int channels;
    int frames;
    std::vector<double> freqs, amps;
    // what must come out at 44100 Hz stereo
    double wantLeftHz, wantRightHz, wantLeftPeak, wantRightPeak;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesStereoAtTheEngineRate)
{
    const DecodeCase& c = GetParam();
    QTemporaryDir dir;
    const std::string path = writeSines(dir, c.name, c.format, c.rate, c.channels, c.frames, c.freqs, c.amps);
    const vplat::DecodedAudio a = vplat::decodeAudioFile(path, 44100.0);
    ASSERT_TRUE(a.opened);
    EXPECT_FALSE(a.readError);
    // The duration must survive the rate change: 48000 frames at 48000 Hz become 44100. The two
    // frames of tolerance allow for rounding in the converter.
    const double wantFrames = double(c.frames) * 44100.0 / c.rate;
    EXPECT_NEAR(double(a.frames()), wantFrames, 2.0);
    // The tolerance is relative, 0.2 percent of the wanted frequency, so 440 Hz may be off by 0.88
    // Hz.
    EXPECT_NEAR(measuredFrequency(a.samples, 0, 44100), c.wantLeftHz, c.wantLeftHz * 0.002);
    EXPECT_NEAR(measuredFrequency(a.samples, 1, 44100), c.wantRightHz, c.wantRightHz * 0.002);
    EXPECT_NEAR(peak(a.samples, 0), c.wantLeftPeak, 0.02);
    EXPECT_NEAR(peak(a.samples, 1), c.wantRightPeak, 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Decode,
    ::testing::Values(
        // A stereo WAV at the engine rate passes through: left stays left.
        DecodeCase{"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 44100, {440, 660}, {0.5, 0.25},
                   440, 660, 0.5, 0.25},
        DecodeCase{"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 22050, {1000, 250}, {0.8, 0.4},
                   1000, 250, 0.8, 0.4},
        // 48 kHz mono: converted to 44100 frames per second, both channels the same.
        DecodeCase{"mono48k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 48000, {1000}, {0.7}, 1000, 1000,
                   0.7, 0.7},
        // Three channels: the first two are kept.
        DecodeCase{"three.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 3, 8820, {500, 750, 2000},
                   {0.3, 0.6, 0.9}, 500, 750, 0.3, 0.6}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique. "stereo.wav" becomes "stereo_wav", and keeping the extension tells it apart from
        // "stereo_flac".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Decode, UnreadableFilesDoNotOpen)
{
    QTemporaryDir dir;
    const std::string text = dir.filePath("notes.txt").toStdString();
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // decoder opens it.
    std::ofstream(text) << "not audio at all";
    EXPECT_FALSE(vplat::decodeAudioFile(text, 44100).opened);
    EXPECT_FALSE(vplat::decodeAudioFile(dir.filePath("missing.wav").toStdString(), 44100).opened);
}

TEST(Decode, LimitsAndFilesThatAreNotRegular)
{
    QTemporaryDir dir;
    // Written at the rate it is decoded to, so 1000 frames in are 1000 frames out and the frame
    // limits can be tested to the exact frame.
    const std::string good = writeSines(dir, "good.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1000, {440}, {0.5});
    const int64_t size = int64_t(QFileInfo(QString::fromStdString(good)).size());
    // The limits are bytes first, then frames, and they fail differently: too many bytes stop the
    // file from opening, while too many frames leave it opened but marked too long.
    const struct {
        const char* name;
        vplat::DecodeLimits limits;
        bool opened, tooLong;
    } limits[] = {
        {"no limits", {}, true, false},
        {"exactly the frames", {INT64_MAX, 1000}, true, false},
        {"a frame fewer", {INT64_MAX, 999}, true, true},
        {"exactly the bytes", {size, UINT64_MAX}, true, false},
        {"a byte fewer", {size - 1, UINT64_MAX}, false, false},
    };
    for (const auto& c : limits) {
        const vplat::DecodedAudio a = vplat::decodeAudioFile(good, 44100, c.limits);
        EXPECT_EQ(a.opened, c.opened) << c.name;
        EXPECT_EQ(a.tooLong, c.tooLong) << c.name;
        // A file over the frame limit gives no frames at all, not a shortened result.
        EXPECT_EQ(a.frames(), c.opened && !c.tooLong ? 1000u : 0u) << c.name;
    }
    for (const hostile::Case& c : hostile::kCases) {
        const QString path = dir.filePath("case.wav");
        ASSERT_TRUE(hostile::make(c.kind, path, QString::fromStdString(good), size)) << c.name;
        // Needs a name to live until the end of the loop body, so that it covers both readers
        // below; a temporary would be gone at once.
        hostile::Watchdog watchdog(10, c.name);
        EXPECT_EQ(vplat::decodeAudioFile(path.toStdString(), 44100, {size, UINT64_MAX}).opened, !c.refused) << c.name;
        // A link to /dev/zero is refused although it has no end to its size.
        EXPECT_EQ(vplat::readRiffChunk(path.toStdString(), "smpl").opened, c.kind == hostile::Kind::Oversized || !c.refused)
            << c.name;
    }
}

TEST(Decode, ReadStopsAtTheEndWithZero)
{
    QTemporaryDir dir;
    const std::string path =
        writeSines(dir, "short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 300, {100}, {0.5});
    vplat::SndfileDecoder d;
    ASSERT_TRUE(d.open(path));
    ASSERT_TRUE(d.setClientFormat(44100, 2));
    // Room for 1024 frames of two floats each, the amount asked for in each read.
    std::vector<float> buf(2048);
    long total = 0, got;
    int reads = 0;
    // The cap on reads keeps a decoder that never reports the end from hanging the test; `got` is
    // then still positive and the check after the loop fails.
    while ((got = d.read(buf.data(), 1024)) > 0 && reads < 100) {
        total += got;
        ++reads;
    }
    EXPECT_EQ(got, 0);
    // 300 frames at 48000 Hz last as long as 275.6 frames at 44100 Hz.
    EXPECT_NEAR(total, 276, 2);
    // Reading again after the end must give zero again, not an error or old samples.
    EXPECT_EQ(d.read(buf.data(), 1024), 0);
}

// ---------------------------------------------------------------- RIFF

std::vector<uint8_t> le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Collects chunks in call order and puts the RIFF header in front only when written, so the outer
// size can be taken from the finished body.
struct RiffBuilder {
    std::vector<uint8_t> body; // after "WAVE"
    uint32_t riffSizeOverride = 0;
    // Writes `sizeField` as given, whatever the data holds, and adds no padding; this is how the
    // damaged files are made.
    void chunk(const char id[4], const std::vector<uint8_t>& data, uint32_t sizeField)
    {
        body.insert(body.end(), id, id + 4);
        auto s = le32(sizeField);
        body.insert(body.end(), s.begin(), s.end());
        body.insert(body.end(), data.begin(), data.end());
    }
    void chunk(const char id[4], const std::vector<uint8_t>& data)
    {
        chunk(id, data, uint32_t(data.size()));
        // RIFF chunks start at even offsets. The pad byte is not counted in the size field: 7
        // bytes of data declare 7 but take up 8.
        if (data.size() & 1)
            body.push_back(0);
    }
    std::string write(const QTemporaryDir& dir, const char* name) const
    {
        std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
        // The RIFF size covers "WAVE" and the chunks, hence the 4, but not the tag and size field
        // before them.
        auto s = le32(riffSizeOverride ? riffSizeOverride : uint32_t(body.size() + 4));
        file.insert(file.end(), s.begin(), s.end());
        file.insert(file.end(), {'W', 'A', 'V', 'E'});
        file.insert(file.end(), body.begin(), body.end());
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        return path;
    }
};

// Counts up from the seed and wraps after 255, so bytes read from a wrong offset do not match.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i);
    return v;
}

TEST(RiffChunkReader, FindsFullShortAndMissingChunks)
{
    QTemporaryDir dir;
    const std::vector<uint8_t> fmt = pattern(16, 1);
    // A sampler chunk has 36 bytes of header and 24 per loop, which makes 60. The loop count sits
    // at offset 28, beyond the end of the 20-byte one.
    const std::vector<uint8_t> smpl60 = pattern(60, 50); // header and one loop
    const std::vector<uint8_t> smpl20 = pattern(20, 90); // cut before the loop count

    RiffBuilder full;
    full.chunk("fmt ", fmt);
    // Placed before the wanted chunk on purpose: a reader that skips 7 bytes instead of 8 would
    // look for the next tag one byte early and miss it.
    full.chunk("odd ", pattern(7, 3)); // an odd size is padded to even
    full.chunk("smpl", smpl60);
    full.chunk("data", pattern(64, 0));
    vplat::RiffChunk got = vplat::readRiffChunk(full.write(dir, "full.wav"), "smpl");
    ASSERT_TRUE(got.opened);
    ASSERT_TRUE(got.bytes.has_value());
    EXPECT_EQ(*got.bytes, smpl60);

    RiffBuilder shortChunk;
    shortChunk.chunk("fmt ", fmt);
    shortChunk.chunk("smpl", smpl20);
    got = vplat::readRiffChunk(shortChunk.write(dir, "short.wav"), "smpl");
    ASSERT_TRUE(got.bytes.has_value());
    // The reader hands back a short chunk as it is; judging whether it is complete is left to its
    // caller.
    EXPECT_EQ(*got.bytes, smpl20);

    RiffBuilder none;
    none.chunk("fmt ", fmt);
    none.chunk("data", pattern(32, 0));
    got = vplat::readRiffChunk(none.write(dir, "none.wav"), "smpl");
    // Opened without bytes means the file was readable but has no such chunk, which differs from a
    // file that cannot be opened.
    EXPECT_TRUE(got.opened);
    EXPECT_FALSE(got.bytes.has_value());

    // The second chunk of a name is only found by index 1.
    RiffBuilder twice;
    twice.chunk("smpl", smpl20);
    twice.chunk("smpl", smpl60);
    const std::string twicePath = twice.write(dir, "twice.wav");
    EXPECT_EQ(*vplat::readRiffChunk(twicePath, "smpl", 1).bytes, smpl60);
    EXPECT_FALSE(vplat::readRiffChunk(twicePath, "smpl", 2).bytes.has_value());
}

TEST(RiffChunkReader, StaysInsideDamagedFiles)
{
    QTemporaryDir dir;
    // A chunk that declares more than the file holds gives what is there.
    RiffBuilder cut;
    cut.chunk("fmt ", pattern(16, 1));
    // The declared size is close to the 32-bit limit, so adding it to a position in 32 bits would
    // wrap around. The ten bytes present are expected back.
    cut.chunk("smpl", pattern(10, 7), 0xFFFFFFF0u);
    vplat::RiffChunk got = vplat::readRiffChunk(cut.write(dir, "cut.wav"), "smpl");
    ASSERT_TRUE(got.bytes.has_value());
    EXPECT_EQ(*got.bytes, pattern(10, 7));

    // A huge size on an earlier chunk ends the walk instead of jumping away.
    RiffBuilder skipper;
    skipper.chunk("junk", pattern(4, 0), 0x7FFFFFFFu);
    skipper.chunk("smpl", pattern(20, 0));
    // The smpl chunk does follow directly, but the declared size of junk reaches past the end of
    // the file. The reader must trust the sizes and not search for the tag.
    EXPECT_FALSE(vplat::readRiffChunk(skipper.write(dir, "skip.wav"), "smpl").bytes.has_value());

    // Not RIFF: readable, no chunk. Missing: not opened.
    const std::string flac = dir.filePath("x.flac").toStdString();
    std::ofstream(flac, std::ios::binary) << "fLaC and more bytes here";
    got = vplat::readRiffChunk(flac, "smpl");
    EXPECT_TRUE(got.opened);
    EXPECT_FALSE(got.bytes.has_value());
    const std::string tiny = dir.filePath("tiny.wav").toStdString();
    // Only the tag: the file ends before the size and the "WAVE" that a reader would check next.
    std::ofstream(tiny, std::ios::binary) << "RIFF";
    EXPECT_FALSE(vplat::readRiffChunk(tiny, "smpl").bytes.has_value());
    EXPECT_FALSE(vplat::readRiffChunk(dir.filePath("missing.wav").toStdString(), "smpl").opened);
}

} // namespace
