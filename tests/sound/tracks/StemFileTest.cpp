// Stem files, the mixer file and the in-memory track.

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"
#include "sound/tracks/MemReadTrack.h"
#include "sound/tracks/StemFile.h"
#include "sound/tracks/TrackSettings.h"

#include <sndfile.h>

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include <limits>

using namespace vtracks;

namespace {

// `first` is the right channel and `second` the left, as elsewhere in the track code. The unequal
// levels let a test notice swapped channels.
std::vector<StereoFrame> sine(size_t n, double hz, float amp = 0.5f)
{
    std::vector<StereoFrame> f(n);
    for (size_t i = 0; i < n; ++i) {
        const float v = amp * float(std::sin(2 * M_PI * hz * double(i) / 44100.0));
        f[i] = StereoFrame{v * 0.5f, v}; // right at half the left
    }
    return f;
}

// Covers the frames from `from` up to but not including `to`. The range must not be empty, since
// the sum is divided by its length, and must lie inside the vector.
double rms(const std::vector<StereoFrame>& f, size_t from, size_t to, bool left)
{
    double s = 0;
    for (size_t i = from; i < to; ++i) {
        const double v = left ? f[i].second : f[i].first;
        s += v * v;
    }
    return std::sqrt(s / double(to - from));
}

TEST(StemFile, RoundTripRoundsUpToWholePackets)
{
    // Two full packets and one frame: 1921 = 2 * 960 + 1. The header keeps the exact count, but
    // three packets are written and decoding gives whole ones, 3 * 960 = 2880 frames.
    const std::vector<StereoFrame> in = sine(1921, 441.0);
    const auto bytes = encodeStem(in);
    ASSERT_TRUE(bytes);
    vplat::LeReader r(*bytes);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.i32(), 1921);
    int packets = 0;
    // Walks the packets as a four-byte length followed by that many bytes, until too little is
    // left for another length.
    while (r.remaining() >= 4) {
        const int32_t len = r.i32();
        ASSERT_GT(len, 0);
        ASSERT_LE(len, 3828);
        r.skip(size_t(len));
        ++packets;
    }
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(packets, 3);

    const StemData d = decodeStem(*bytes);
    EXPECT_EQ(d.status, StemStatus::Loaded);
    ASSERT_EQ(d.frames.size(), 2880u);
    // The channels keep their places and levels (left at 0.5, right at 0.25
    // peak), past the codec's start-up.
    EXPECT_NEAR(rms(d.frames, 600, 1800, true), 0.5 / std::sqrt(2.0), 0.03);
    // 441 Hz repeats every 100 frames, so the range of 1200 frames holds twelve whole cycles and
    // its RMS is the peak over root two, about 0.177 here and 0.354 on the left. The tolerance of
    // 0.03 keeps the two apart.
    EXPECT_NEAR(rms(d.frames, 600, 1800, false), 0.25 / std::sqrt(2.0), 0.03);
}

// The eight bytes in front of the packets. On its own this is a file that declares audio but holds
// none.
std::vector<uint8_t> header(int32_t version, int32_t frames)
{
    vplat::LeWriter w;
    w.i32(version);
    w.i32(frames);
    return w.data();
}

// The 64 bytes behind the length stay the same whatever length is declared, so the declared value
// alone decides the case.
std::vector<uint8_t> withPacketLength(int32_t frames, int32_t length)
{
    vplat::LeWriter w;
    w.i32(2);
    w.i32(frames);
    w.i32(length);
    w.bytes(std::vector<uint8_t>(64, 0xFC));
    return w.data();
}

struct BadStem {
    const char* what;
    std::vector<uint8_t> bytes;
    StemStatus want;
};

// Separates the outcomes by how far reading gets: a version that is missing or not 2, a frame
// count that is missing or not positive, and a count or packet length beyond the limits. None of
// them may leave frames behind.
TEST(StemFile, BadFilesAreRefusedOrEmpty)
{
    const auto good = *encodeStem(sine(2880, 300));
    const std::vector<BadStem> cases = {
        {"empty file", {}, StemStatus::WrongVersion},
        {"cut inside the version", {2, 0}, StemStatus::WrongVersion},
        {"version 1", header(1, 960), StemStatus::WrongVersion},
        {"version 3", header(3, 960), StemStatus::WrongVersion},
        {"no frame count", {2, 0, 0, 0}, StemStatus::Empty},
        {"zero frames", header(2, 0), StemStatus::Empty},
        {"negative frames", header(2, -5), StemStatus::Empty},
        {"frame count above the cap", header(2, int32_t((1 << 26) + 1)), StemStatus::Refused},
        {"packet length 5000", withPacketLength(960, 5000), StemStatus::Refused},
        {"packet length -1", withPacketLength(960, -1), StemStatus::Refused},
        {"packet length 3841", withPacketLength(960, 3841), StemStatus::Refused},
    };
    for (const BadStem& c : cases) {
        const StemData d = decodeStem(c.bytes);
        EXPECT_EQ(int(d.status), int(c.want)) << c.what;
        EXPECT_TRUE(d.frames.empty()) << c.what;
    }
    // A bad length after good packets refuses the whole file too.
    std::vector<uint8_t> tail = good;
    vplat::LeWriter w;
    // A length with no packet after it. With the original count of 2880 the three good packets are
    // enough and the decoder need not look this far.
    w.i32(9999);
    tail.insert(tail.end(), w.data().begin(), w.data().end());
    std::vector<uint8_t> longer = tail;
    // The frame count is little-endian at bytes 4 to 7. Bytes 0x00 and 0x20 give 0x2000, which is
    // 8192, so the decoder still wants audio after the third packet.
    longer[4] = 0x00, longer[5] = 0x20; // N = 8192: the reader reaches the bad length
    EXPECT_EQ(int(decodeStem(longer).status), int(StemStatus::Refused));
}

TEST(StemFile, TruncatedStemIsFilledUpToItsLength)
{
    const auto full = *encodeStem(sine(2880, 300));
    // Keep the header and the first packet only.
    vplat::LeReader r(full);
    r.skip(8);
    const int32_t first = r.i32();
    // 8 bytes of header, 4 of packet length and the packet itself. That leaves 960 real frames of
    // the declared 2880.
    std::vector<uint8_t> cut(full.begin(), full.begin() + 12 + first);
    StemData d = decodeStem(cut);
    EXPECT_EQ(d.status, StemStatus::Loaded);
    EXPECT_GE(d.frames.size(), 2880u);
    // The filling may overshoot the declared length, but by less than 5760 frames.
    EXPECT_LT(d.frames.size(), 2880u + 5760u);
    // A cut inside a packet ends the packets there as well.
    cut.push_back(40);
    // Together with the 40 above this reads as a packet length of 40 with only three bytes after
    // it.
    cut.insert(cut.end(), {0, 0, 0, 1, 2, 3});
    d = decodeStem(cut);
    EXPECT_GE(d.frames.size(), 2880u);

    // A large declared length over a tiny file: concealment runs one second
    // past the audio the file holds, not up to the declared length.
    struct Hostile {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t backed;   // frames the packets give
    };
    std::vector<uint8_t> firstOfMany(cut.begin(), cut.begin() + 12 + first);
    // Copying only up to the end of the first packet leaves out the broken tail added above. The
    // new count sits exactly at the cap, so the file is accepted and only the concealment limit
    // holds the result down.
    firstOfMany[4] = 0, firstOfMany[5] = 0, firstOfMany[6] = 0, firstOfMany[7] = 0x04; // N = 2^26
    const Hostile cases[] = {
        {"8 bytes declaring 2^26 frames", header(2, int32_t(1 << 26)), 0},
        {"8 bytes declaring 200000 frames", header(2, 200000), 0},
        {"one packet declaring 2^26 frames", firstOfMany, 960},
    };
    for (const Hostile& c : cases) {
        d = decodeStem(c.bytes);
        EXPECT_EQ(d.status, StemStatus::Loaded) << c.what;
        // An exact size: what the packets give plus the whole concealment allowance. One packet
        // therefore yields 960 frames more than a bare header.
        EXPECT_EQ(d.frames.size(), c.backed + size_t(kMaxConcealFrames)) << c.what;
    }
}

TEST(StemFile, AFrameLimitStopsTheDecode)
{
    const auto good = *encodeStem(sine(2880, 300));
    // The limit is inclusive and counts concealed frames as well as decoded ones. Zero and
    // negative limits mean no room, not an unlimited decode. A file over the cap reports Refused
    // even when the limit is small, so the caller learns that the file itself is bad.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t limit;
        StemStatus want;
        size_t frames;
    } cases[] = {
        {"at the limit", good, 2880, StemStatus::Loaded, 2880},
        {"one frame over", good, 2879, StemStatus::TooLarge, 0},
        {"no room", good, 0, StemStatus::TooLarge, 0},
        {"a negative limit", good, -1, StemStatus::TooLarge, 0},
        {"concealment at the limit", header(2, 1 << 26), kMaxConcealFrames, StemStatus::Loaded,
         size_t(kMaxConcealFrames)},
        {"concealment over the limit", header(2, 1 << 26), kMaxConcealFrames - 1, StemStatus::TooLarge, 0},
        {"a refused file stays refused", header(2, (1 << 26) + 1), 10, StemStatus::Refused, 0},
    };
    for (const auto& c : cases) {
        const StemData d = decodeStem(c.bytes, c.limit);
        EXPECT_EQ(int(d.status), int(c.want)) << c.what;
        EXPECT_EQ(d.frames.size(), c.frames) << c.what;
    }
}

TEST(StemFile, FileReadingAndWriting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bass.VTRACK");
    // Four whole packets, so the length comes back as 3840 without rounding up.
    ASSERT_TRUE(writeStemFile(path, sine(960 * 4, 220)));
    EXPECT_EQ(readStemFile(path).frames.size(), 3840u);
    EXPECT_EQ(readStemFile(dir.filePath("missing.VTRACK")).status, StemStatus::NotOpened);
}

// ---------------------------------------------------------------- tracks

TEST(MemReadTrack, PlaysLoopsAndMutes)
{
    // Three frames with six different values, so each read shows which frame and which channel it
    // came from. The position must wrap to 0 after the third.
    std::vector<StereoFrame> f = {{1, 2}, {3, 4}, {5, 6}};
    MemReadTrack t(f);
    ASSERT_TRUE(t.isLoaded());
    // A new track starts muted and at half volume, so a caller has to unmute it before anything is
    // heard.
    const TrackSettings fresh = t.getSettings();
    EXPECT_EQ(fresh.one, 1);
    EXPECT_EQ(fresh.volume, 0.5f);
    EXPECT_EQ(fresh.pan, 0.0f);
    EXPECT_EQ(fresh.mute, 1);
    EXPECT_EQ(fresh.solo, 0);

    // Muted: silence, but the position moves.
    StereoFrame s = t.readF();
    EXPECT_EQ(s.first, 0.0f);
    EXPECT_EQ(s.second, 0.0f);
    EXPECT_EQ(t.getFramePos(), 1u);
    t.SetMute(false);
    t.SetVol(2.0f);
    s = t.readF();
    // Frame 1 is {3, 4}, and at volume 2 it gives 6 and 8. The muted read had already used up
    // frame 0, which keeps a muted track in step with the others.
    EXPECT_EQ(s.first, 6.0f);
    EXPECT_EQ(s.second, 8.0f);
    t.readF();
    EXPECT_EQ(t.getFramePos(), 0u); // wrapped after the last frame
    s = t.readF();
    EXPECT_EQ(s.first, 2.0f);
    // Pan is the player's business.
    t.SetPan(1.0f);
    s = t.readF();
    // The same frame as before, one loop later, and still 6 and 8 with the pan fully to one side.
    EXPECT_EQ(s.first, 6.0f);
    EXPECT_EQ(s.second, 8.0f);
}

TEST(MemReadTrack, UnreadableStemIsSilent)
{
    QTemporaryDir dir;
    vplat::writeFileAtomically(dir.filePath("old.VTRACK"), header(1, 960));
    // A file of the wrong version and a missing one must behave alike: a track with no frames that
    // can still be read without a check.
    for (const QString& p : {dir.filePath("old.VTRACK"), dir.filePath("missing.VTRACK")}) {
        MemReadTrack t(p.toUtf8().constData());
        EXPECT_FALSE(t.isLoaded());
        EXPECT_EQ(t.getTotalFrames(), 0u);
        t.SetMute(false);
        const StereoFrame s = t.readF();
        EXPECT_EQ(s.first, 0.0f);
        // With no frames there is nothing to advance through or wrap around, so the position has
        // to stay at 0.
        EXPECT_EQ(t.getFramePos(), 0u);
    }
}

TEST(MemReadTrack, AudioFileIsConvertedToTheGivenRate)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("take.wav").toStdString();
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    // A tenth of a second at 48000, which becomes 4800 * 44100 / 48000 = 4410 frames after
    // conversion. The check allows one frame for rounding.
    std::vector<float> mono(4800);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    sf_writef_float(f, mono.data(), sf_count_t(mono.size()));
    // Closing completes the WAV file, so it must happen before the track opens it.
    sf_close(f);

    MemReadTrack t(path.c_str(), 44100);
    ASSERT_TRUE(t.isLoaded());
    EXPECT_NEAR(double(t.getTotalFrames()), 4410.0, 1.0);
    const auto& fr = t.frames();
    for (size_t i = 1000; i < 1010; ++i)
        EXPECT_FLOAT_EQ(fr[i].first, fr[i].second) << "mono is duplicated";

    MemReadTrack missing(dir.filePath("none.wav").toUtf8().constData(), 44100);
    EXPECT_FALSE(missing.isLoaded());
}

// ---------------------------------------------------------------- mix.conf

std::vector<uint8_t> mixConf(int32_t count, int records)
{
    vplat::LeWriter w;
    w.i32(count);
    for (int k = 0; k < records; ++k) {
        w.i32(1);
        w.f32(0.1f * float(k + 1));
        w.f32(-0.5f);
        w.u8(uint8_t(k & 1));
        w.u8(k == 0 ? 1 : 0);
        w.u16(0);
    }
    return w.data();
}

TEST(MixConf, CountsTheFileCannotBackStopAtTheFirstShortRead)
{
    // The count is an upper bound and the bytes decide the rest. Two records less 8 bytes leave 24
    // bytes after the count: one whole record, and half of another that is dropped.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t want;
    } cases[] = {
        {"count matches", mixConf(3, 3), 3},
        {"more records than the count", mixConf(2, 5), 2},
        {"count far beyond the file", mixConf(0x7FFFFFFF, 2), 2},
        {"negative count", mixConf(-1, 2), 0},
        {"zero count", mixConf(0, 2), 0},
        {"half a record", [] { auto b = mixConf(2, 2); b.resize(b.size() - 8); return b; }(), 1},
        {"no count", {1, 0}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<TrackSettings> t = parseMixConf(c.bytes);
        EXPECT_EQ(t.size(), c.want) << c.what;
        // The first record is checked field by field, so a wrong offset cannot hide behind the
        // right number of records.
        if (!t.empty()) {
            EXPECT_FLOAT_EQ(t[0].volume, 0.1f) << c.what;
            EXPECT_FLOAT_EQ(t[0].pan, -0.5f) << c.what;
            EXPECT_EQ(t[0].solo, 1) << c.what;
        }
    }
}

// A volume or pan that is not a number refuses the whole file; finite ones
// keep to the mixer's ranges.
TEST(MixConf, ValuesThatAreNotFiniteRefuseTheFileAndTheOthersAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [volume, pan] : std::vector<std::pair<float, float>>{{nan, 0}, {0.5f, inf}, {-inf, 0}}) {
        // The bad value sits in the middle record. A parser that merely stopped there would return
        // one entry, while the whole file must count for nothing.
        std::vector<TrackSettings> t(3);
        t[1].volume = volume;
        t[1].pan = pan;
        EXPECT_TRUE(parseMixConf(encodeMixConf(t)).empty());
    }
    std::vector<TrackSettings> t(2);
    // Volume is held to 0 through 1, so 1e30 becomes 1 and -2 becomes 0. Pan may go down to -1, so
    // -5 becomes -1, while 0.25 is in range and stays.
    t[0].volume = 1e30f;
    t[0].pan = -5.0f;
    t[1].volume = -2.0f;
    t[1].pan = 0.25f;
    const std::vector<TrackSettings> back = parseMixConf(encodeMixConf(t));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].volume, 1.0f);
    EXPECT_EQ(back[0].pan, -1.0f);
    EXPECT_EQ(back[1].volume, 0.0f);
    EXPECT_EQ(back[1].pan, 0.25f);
}

TEST(MixConf, WriteThenRead)
{
    QTemporaryDir dir;
    std::vector<TrackSettings> t(2);
    t[0].volume = 0.75f;
    t[0].mute = 1;
    t[1].pan = 0.25f;
    t[1].solo = 1;
    const QString path = dir.filePath("mix.conf");
    ASSERT_TRUE(writeMixConf(path, t));
    const auto bytes = vplat::readWholeFile(path);
    ASSERT_TRUE(bytes);
    // A four-byte count and two records of 16 bytes.
    EXPECT_EQ(bytes->size(), 4u + 32u);
    const auto back = readMixConf(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].volume, 0.75f);
    EXPECT_EQ((*back)[0].mute, 1);
    EXPECT_EQ((*back)[1].pan, 0.25f);
    EXPECT_EQ((*back)[1].solo, 1);
    // A file that is not there gives no value at all, so callers can tell it from a file that
    // yields no entries.
    EXPECT_FALSE(readMixConf(dir.filePath("none.conf")));
}

} // namespace

// ---------------------------------------------------------------- streaming

#include "sound/tracks/DiskReadTrack.h"

namespace {

// Plays a ramp in which each frame has its own value, so a stale or wrongly placed half of the
// buffer shows at the first frame read from it.
TEST(DiskReadTrack, StreamsThroughItsTwoHalves)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("ramp.wav").toStdString();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    // Float samples keep the ramp as written; 16-bit ones would round it and spoil the comparison.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 1000.0f;
    sf_writef_float(f, ramp.data(), sf_count_t(ramp.size()));
    sf_close(f);

    DiskReadTrack t(path.c_str(), 100);
    ASSERT_TRUE(t.isLoaded());
    EXPECT_EQ(t.getTotalFrames(), 1000u);
    // The muted read still advances the track, which is why the loop below starts at frame 1.
    EXPECT_EQ(t.readF(), 0.0f) << "starts muted";
    t.SetMute(false);
    t.SetVol(1.0f);
    // Play through several halves, refilling as the reader moves on.
    for (size_t i = 1; i < 700; ++i) {
        ASSERT_FLOAT_EQ(t.readF(), ramp[i]) << i;
        // Called after each read, so the half the reader has left is filled again before it is
        // needed.
        t.preBufferize();
    }
    EXPECT_EQ(t.getFramePos(), 700u);
    const TrackSettings s = t.getSettings();
    EXPECT_EQ(s.one, 1);
    EXPECT_EQ(s.mute, 0);

    DiskReadTrack missing(dir.filePath("none.wav").toUtf8().constData(), 100);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.readF(), 0.0f);
    // The file itself is good here; the buffer size of 0 alone must keep the track from loading.
    DiskReadTrack noRing(path.c_str(), 0);
    EXPECT_FALSE(noRing.isLoaded());
}

} // namespace
