#pragma once
// Decoding of audio files to 32-bit float at the engine's rate, in place of
// the system audio-file service: libsndfile reads the file (WAV, AIFF, FLAC,
// Ogg, MP3 as Debian's libsndfile supports them) and libsamplerate converts
// the rate when it differs. The client gets interleaved frames of 2 channels
// (mono is duplicated to both; more channels give the first two) or of 1
// channel (the file's first).
//
// Thread contract: any one thread per decoder object.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vplat {

struct AudioFileDecoder {
    virtual ~AudioFileDecoder() = default;
    // False when the file cannot be opened, is not a regular file (a FIFO
    // or a device is refused without waiting on it) or is not a decodable
    // audio file.
    virtual bool open(const std::string& utf8Path) = 0;
    // Client format: interleaved float at `rate`, 1 or 2 channels.
    virtual bool setClientFormat(double rate, int channels) = 0;
    // Frames delivered (> 0), 0 at the end, < 0 on a read error.
    virtual long read(float* interleaved, unsigned maxFrames) = 0;
    // Length in client frames (an estimate when the rate is converted).
    virtual uint64_t lengthFrames() const = 0;
    virtual double fileRate() const = 0;
    virtual int fileChannels() const = 0;
    virtual bool seek(uint64_t clientFrame) = 0;
    virtual void close() = 0;
};

class SndfileDecoder final : public AudioFileDecoder {
public:
    SndfileDecoder();
    ~SndfileDecoder() override;
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    bool open(const std::string& utf8Path) override;
    // The same, refusing a file of more than maxFileBytes.
    bool open(const std::string& utf8Path, int64_t maxFileBytes);
    bool setClientFormat(double rate, int channels) override;
    long read(float* interleaved, unsigned maxFrames) override;
    uint64_t lengthFrames() const override;
    double fileRate() const override;
    int fileChannels() const override;
    bool seek(uint64_t clientFrame) override;
    void close() override;

    static constexpr unsigned kReadFrames = 1024;

private:
    struct State;
    long readFileFrames(unsigned maxFrames);
    std::unique_ptr<State> s_;
};

// Bounds of a whole-file decode.
struct DecodeLimits {
    int64_t maxFileBytes = INT64_MAX;
    uint64_t maxFrames = UINT64_MAX; // client frames
};

// The whole file as interleaved stereo float at `rate`.
struct DecodedAudio {
    bool opened = false;     // the decoder could open the file
    bool readError = false;  // a read failed; `samples` holds what came before it
    bool tooLong = false;    // more than maxFrames: `samples` is empty
    std::vector<float> samples; // L, R, L, R ...
    uint64_t frames() const { return samples.size() / 2; }
};
DecodedAudio decodeAudioFile(const std::string& utf8Path, double rate, const DecodeLimits& limits = {});

} // namespace vplat
