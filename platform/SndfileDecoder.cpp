/*
 * Decodes an audio file to interleaved float frames in the caller's rate and in mono or stereo.
 * The calls go open, set the client format, then read until 0. File frames are mapped to the
 * client's channels in one buffer, which is copied straight out when the rates agree and otherwise
 * fed to libsamplerate piece by piece. The last function runs this whole sequence to load a file
 * into memory within given limits.
 */
#include "platform/AudioFileDecoder.h"
#include "platform/SafeFile.h"

#include <samplerate.h>
#include <sndfile.h>

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace vplat {

// The frames from pendingPos up to pendingFrames are read but not yet converted. src is null when
// no conversion is needed. fileEnded means the file has no more frames, srcDrained that the
// converter has given out its tail as well.
struct SndfileDecoder::State {
    int fd = -1;          // owned; libsndfile reads through it
    SNDFILE* file = nullptr;
    SF_INFO info{};
    double rate = 0;      // client rate; 0 = the file's
    int channels = 2;     // client channels
    SRC_STATE* src = nullptr;
    double ratio = 1.0;
    bool fileEnded = false;
    bool srcDrained = false;
    std::vector<float> raw;     // file frames, file channels
    std::vector<float> pending; // client-channel frames waiting for the converter
    size_t pendingFrames = 0;
    size_t pendingPos = 0;
};

SndfileDecoder::SndfileDecoder() : s_(std::make_unique<State>()) {}

SndfileDecoder::~SndfileDecoder() { close(); }

bool SndfileDecoder::open(const std::string& utf8Path) { return open(utf8Path, INT64_MAX); }

bool SndfileDecoder::open(const std::string& utf8Path, int64_t maxFileBytes)
{
    close();
    // A negative bound is treated as 0.
    const int fd = openRegularFile(QString::fromStdString(utf8Path), qint64(std::max<int64_t>(maxFileBytes, 0)));
    if (fd < 0)
        return false;
    SF_INFO info{};
    // SF_FALSE leaves the descriptor with this class, so the failure path below and close() each
    // close it themselves.
    SNDFILE* f = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!f || info.channels < 1 || info.samplerate < 1) {
        if (f)
            sf_close(f);
        ::close(fd);
        return false;
    }
    s_->fd = fd;
    s_->file = f;
    s_->info = info;
    s_->rate = info.samplerate;
    s_->channels = 2;
    return true;
}

bool SndfileDecoder::setClientFormat(double rate, int channels)
{
    // Written as !(rate > 0) so that NaN is refused too.
    if (!s_->file || !(rate > 0) || (channels != 1 && channels != 2))
        return false;
    // A converter is made for a fixed channel count, so a new format needs a new one.
    if (s_->src) {
        src_delete(s_->src);
        s_->src = nullptr;
    }
    s_->rate = rate;
    s_->channels = channels;
    s_->ratio = rate / double(s_->info.samplerate);
    // A 44100 Hz file read at 48000 gives a ratio of about 1.088 and gets a converter; at 44100
    // the ratio is 1 and frames are copied unchanged.
    if (std::fabs(s_->ratio - 1.0) > 1e-12) {
        int err = 0;
        s_->src = src_new(SRC_SINC_MEDIUM_QUALITY, channels, &err);
        if (!s_->src)
            return false;
    }
    // Buffered frames are dropped but the file position stays, so a format change belongs before
    // the first read or before a seek.
    s_->fileEnded = false;
    s_->srcDrained = false;
    s_->pendingFrames = s_->pendingPos = 0;
    return true;
}

// Reads up to maxFrames file frames into `pending` in the client's channel
// layout. Returns the frames read, 0 at the end, < 0 on an error.
long SndfileDecoder::readFileFrames(unsigned maxFrames)
{
    State& s = *s_;
    const int fc = s.info.channels;
    s.raw.resize(size_t(maxFrames) * size_t(fc));
    const sf_count_t got = sf_readf_float(s.file, s.raw.data(), maxFrames);
    // A short count is normal at the end of the file; it is a failure only when libsndfile also
    // reports an error.
    if (got < 0 || (got < sf_count_t(maxFrames) && sf_error(s.file) != SF_ERR_NO_ERROR))
        return -1;
    // Overwrites the buffer instead of appending, so callers must have used up its frames first.
    s.pending.resize(size_t(got) * size_t(s.channels));
    for (sf_count_t i = 0; i < got; ++i) {
        const float* in = &s.raw[size_t(i) * size_t(fc)];
        if (s.channels == 1) {
            // Mono takes the first channel without mixing. Stereo doubles a mono file and drops
            // channels beyond the second.
            s.pending[size_t(i)] = in[0];
        } else {
            s.pending[size_t(i) * 2] = in[0];
            s.pending[size_t(i) * 2 + 1] = fc > 1 ? in[1] : in[0];
        }
    }
    s.pendingFrames = size_t(got);
    s.pendingPos = 0;
    return long(got);
}

long SndfileDecoder::read(float* out, unsigned maxFrames)
{
    State& s = *s_;
    if (!s.file || !out)
        return -1;
    if (maxFrames == 0)
        return 0;
    const int ch = s.channels;
    if (!s.src) {
        // One call returns at most kReadFrames, so fewer frames than asked for do not mean the
        // end; only 0 does.
        const long got = readFileFrames(std::min(maxFrames, kReadFrames));
        if (got > 0)
            std::copy(s.pending.begin(), s.pending.begin() + got * ch, out);
        s.pendingFrames = 0;
        return got;
    }
    // Converted: feed the converter until it produces something or is drained.
    while (!s.srcDrained) {
        // The converter may take only part of its input, so the file is read again only once the
        // buffer is used up.
        if (s.pendingPos >= s.pendingFrames && !s.fileEnded) {
            const long got = readFileFrames(kReadFrames);
            if (got < 0)
                return -1;
            if (got == 0)
                s.fileEnded = true;
        }
        SRC_DATA d{};
        d.data_in = s.pending.data() + s.pendingPos * size_t(ch);
        d.input_frames = long(s.pendingFrames - s.pendingPos);
        d.data_out = out;
        d.output_frames = long(maxFrames);
        d.src_ratio = s.ratio;
        // Tells the converter that no input follows, so that it gives out the frames it still
        // holds.
        d.end_of_input = s.fileEnded ? 1 : 0;
        const int err = src_process(s.src, &d);
        if (err) {
            qDebug().noquote() << "audio file: rate conversion failed:" << src_strerror(err);
            return -1;
        }
        // Must come before the return below, or the next call would feed the same frames again.
        s.pendingPos += size_t(d.input_frames_used);
        if (d.output_frames_gen > 0)
            return d.output_frames_gen;
        // A pass after the end of the file that neither used nor produced a frame means the tail
        // is out.
        if (s.fileEnded && d.input_frames_used == 0)
            s.srcDrained = true;
    }
    return 0;
}

uint64_t SndfileDecoder::lengthFrames() const
{
    if (!s_->file || s_->info.frames <= 0)
        return 0;
    // Scales the header's count to the client rate: 44100 frames at 44100 Hz become 48000 at 48000
    // Hz.
    return uint64_t(double(s_->info.frames) * s_->rate / double(s_->info.samplerate));
}

double SndfileDecoder::fileRate() const { return s_->file ? double(s_->info.samplerate) : 0.0; }

int SndfileDecoder::fileChannels() const { return s_->file ? s_->info.channels : 0; }

bool SndfileDecoder::seek(uint64_t clientFrame)
{
    if (!s_->file)
        return false;
    // The reverse scaling: client frame 48000 at 48000 Hz is file frame 44100 at 44100 Hz.
    const sf_count_t target = sf_count_t(double(clientFrame) * double(s_->info.samplerate) / s_->rate);
    if (sf_seek(s_->file, target, SEEK_SET) < 0)
        return false;
    // The converter remembers earlier input, which would otherwise leak into the sound at the new
    // position.
    if (s_->src)
        src_reset(s_->src);
    s_->fileEnded = false;
    s_->srcDrained = false;
    s_->pendingFrames = s_->pendingPos = 0;
    return true;
}

void SndfileDecoder::close()
{
    if (s_->src) {
        src_delete(s_->src);
        s_->src = nullptr;
    }
    // libsndfile reads through the descriptor, so it is closed first. Cleared handles make a
    // second close() harmless.
    if (s_->file) {
        sf_close(s_->file);
        s_->file = nullptr;
    }
    if (s_->fd >= 0) {
        ::close(s_->fd);
        s_->fd = -1;
    }
    s_->info = SF_INFO{};
    s_->pendingFrames = s_->pendingPos = 0;
}

DecodedAudio decodeAudioFile(const std::string& utf8Path, double rate, const DecodeLimits& limits)
{
    DecodedAudio result;
    SndfileDecoder dec;
    if (!dec.open(utf8Path, limits.maxFileBytes) || !dec.setClientFormat(rate, 2))
        return result;
    result.opened = true;
    const uint64_t expected = dec.lengthFrames();
    if (expected > limits.maxFrames) {
        result.tooLong = true;
        return result;
    }
    // The length is only a hint for the reservation; a bad header must not
    // make it huge.
    result.samples.reserve(size_t(std::min<uint64_t>(expected, uint64_t(1) << 26) + 1024) * 2);
    std::vector<float> block(size_t(SndfileDecoder::kReadFrames) * 2);
    for (;;) {
        const long got = dec.read(block.data(), SndfileDecoder::kReadFrames);
        if (got == 0)
            break;
        if (got < 0) {
            qDebug().noquote() << "audio file: read error in" << QString::fromStdString(utf8Path);
            // Frames decoded before the error stay in the result.
            result.readError = true;
            break;
        }
        // The header's length is a claim: what counts is what decodes.
        if (uint64_t(got) > limits.maxFrames - result.frames()) {
            result.tooLong = true;
            // Assigning a new vector gives the memory back, where clear() would keep the capacity.
            result.samples = std::vector<float>();
            break;
        }
        result.samples.insert(result.samples.end(), block.begin(), block.begin() + got * 2);
    }
    return result;
}

} // namespace vplat
