#pragma once
// The Opus packet stream shared by the stem files and the instrument files:
// length-prefixed packets (int32 length, then the packet) of one stereo
// stream, declared to the codec as 48000 Hz. Nothing is resampled: the
// program's 44100 Hz frames go in and come out one for one, because both
// directions use the same label.
//
// The reader bounds every packet: a length outside 0..kMaxPacketBytes, or
// one that runs past the end of the data, is reported and never read.
//
// Thread contract: one object per thread; not for the render thread.

#include "platform/ByteIO.h"
#include "sound/StereoFrame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct OpusDecoder;
struct OpusEncoder;

namespace vtracks {

constexpr int kOpusRate = 48000;
constexpr int kOpusChannels = 2;
constexpr int kBlockFrames = 960;        // one 20 ms packet
constexpr int kMaxPacketBytes = 3840;    // the readers' packet buffer
constexpr int kMaxEncodedBytes = 3828;   // what the writer allows the encoder
constexpr int kMaxDecodeFrames = 5760;   // the largest Opus packet, 120 ms
constexpr int kBitrate = 64000;

class OpusPacketStream {
public:
    OpusPacketStream();
    ~OpusPacketStream();
    OpusPacketStream(const OpusPacketStream&) = delete;
    OpusPacketStream& operator=(const OpusPacketStream&) = delete;

    bool valid() const { return dec_ != nullptr; }

    enum class Next {
        Packet, // *packet and *length hold the packet (length may be 0)
        End,    // fewer than 4 bytes left, or the packet runs past the end
        Bad     // a length outside 0..kMaxPacketBytes
    };
    Next nextPacket(vplat::LeReader& in, const uint8_t** packet, int* length) const;

    // Decodes one packet and appends its frames as {channel 1, channel 0}.
    // Returns the frames appended, or a negative codec error (nothing appended).
    int decode(const uint8_t* packet, int length, std::vector<StereoFrame>& out, int maxFrames = kMaxDecodeFrames);
    // Packet-loss concealment for one lost packet of `frames` frames.
    int conceal(std::vector<StereoFrame>& out, int frames = kMaxDecodeFrames);

private:
    OpusDecoder* dec_ = nullptr;
    std::vector<float> pcm_; // interleaved decode buffer
};

// Encodes blocks of 960 interleaved stereo frames into packets. A seam, so a
// test can make an encode fail.
struct PacketEncoder {
    virtual ~PacketEncoder() = default;
    // Returns the packet's byte count, or a negative error.
    virtual int encode(const float* interleaved, int frames, uint8_t* out, int maxBytes) = 0;
};

// The writers' encoder: 48000 Hz, 2 channels, application audio, 64 kbit/s;
// one per file, never reset.
class OpusPacketEncoder final : public PacketEncoder {
public:
    OpusPacketEncoder();
    ~OpusPacketEncoder() override;
    bool valid() const { return enc_ != nullptr; }
    int encode(const float* interleaved, int frames, uint8_t* out, int maxBytes) override;
    int lookahead() const;

private:
    OpusEncoder* enc_ = nullptr;
};

using EncoderFactory = std::function<std::unique_ptr<PacketEncoder>()>;
std::unique_ptr<PacketEncoder> makeOpusPacketEncoder();

// The codec delay of a stream made by the writers' encoder, in frames: what
// a decoder puts before the first encoded frame.
int writerLookahead();

// Encodes `frames` as ceil(n / 960) packets (the last block filled up with
// zero frames), each written as int32 length + bytes. Channel 0 of the
// stream is each frame's second value (left). False when the encoder fails.
bool encodeFrames(PacketEncoder& enc, const StereoFrame* frames, size_t n, vplat::LeWriter& out);

} // namespace vtracks
