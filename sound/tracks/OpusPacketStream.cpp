/*
 * Wraps the Opus decoder and encoder and the length-prefixed packets that carry their data.
 * encodeFrames() writes blocks of kBlockFrames; nextPacket() finds them again and decode() appends
 * their frames. Codec state runs on from packet to packet, so packets must be decoded in the order
 * they were encoded.
 */
#include "sound/tracks/OpusPacketStream.h"

#include <opus.h>

#include <algorithm>

namespace vtracks {

OpusPacketStream::OpusPacketStream() : pcm_(size_t(kMaxDecodeFrames) * kOpusChannels)
{
    int err = 0;
    dec_ = opus_decoder_create(kOpusRate, kOpusChannels, &err);
    if (err != OPUS_OK)
        dec_ = nullptr;
}

OpusPacketStream::~OpusPacketStream()
{
    if (dec_)
        opus_decoder_destroy(dec_);
}

OpusPacketStream::Next OpusPacketStream::nextPacket(vplat::LeReader& in, const uint8_t** packet, int* length) const
{
    *packet = nullptr;
    *length = 0;
    if (in.remaining() < 4)
        return Next::End;
    // The range is tested before the cast below, as a negative length would turn into a huge size.
    const int32_t len = in.i32();
    if (len < 0 || len > kMaxPacketBytes)
        return Next::Bad;
    if (size_t(len) > in.remaining())
        return Next::End;
    *packet = in.view(size_t(len));
    *length = len;
    return Next::Packet;
}

int OpusPacketStream::decode(const uint8_t* packet, int length, std::vector<StereoFrame>& out, int maxFrames)
{
    if (!dec_)
        return OPUS_INVALID_STATE;
    // pcm_ holds kMaxDecodeFrames frames, so a larger request would let the decoder write past its
    // end.
    maxFrames = std::clamp(maxFrames, 1, kMaxDecodeFrames);
    // Null data with length 0 is how Opus is asked to conceal a lost packet.
    const int n = opus_decode_float(dec_, length > 0 ? packet : nullptr, length > 0 ? length : 0, pcm_.data(),
                                    maxFrames, 0);
    if (n <= 0)
        return n < 0 ? n : 0;
    const size_t base = out.size();
    out.resize(base + size_t(n));
    // Opus interleaves left before right, while StereoFrame keeps right in first, so each pair is
    // swapped.
    for (int i = 0; i < n; ++i)
        out[base + size_t(i)] = StereoFrame{pcm_[size_t(i) * 2 + 1], pcm_[size_t(i) * 2]};
    return n;
}

int OpusPacketStream::conceal(std::vector<StereoFrame>& out, int frames) { return decode(nullptr, 0, out, frames); }

OpusPacketEncoder::OpusPacketEncoder()
{
    int err = 0;
    enc_ = opus_encoder_create(kOpusRate, kOpusChannels, OPUS_APPLICATION_AUDIO, &err);
    if (err != OPUS_OK) {
        enc_ = nullptr;
        return;
    }
    opus_encoder_ctl(enc_, OPUS_SET_BITRATE(kBitrate));
}

OpusPacketEncoder::~OpusPacketEncoder()
{
    if (enc_)
        opus_encoder_destroy(enc_);
}

int OpusPacketEncoder::encode(const float* interleaved, int frames, uint8_t* out, int maxBytes)
{
    if (!enc_)
        return OPUS_INVALID_STATE;
    return opus_encode_float(enc_, interleaved, frames, out, maxBytes);
}

int OpusPacketEncoder::lookahead() const
{
    opus_int32 la = 0;
    if (!enc_ || opus_encoder_ctl(enc_, OPUS_GET_LOOKAHEAD(&la)) != OPUS_OK)
        return 0;
    return int(la);
}

std::unique_ptr<PacketEncoder> makeOpusPacketEncoder()
{
    auto e = std::make_unique<OpusPacketEncoder>();
    if (!e->valid())
        return nullptr;
    return e;
}

int writerLookahead()
{
    // Computed once, on first use, with a throwaway encoder. It is 0 if that encoder could not be
    // created.
    static const int la = [] {
        OpusPacketEncoder e;
        return e.lookahead();
    }();
    return la;
}

bool encodeFrames(PacketEncoder& enc, const StereoFrame* frames, size_t n, vplat::LeWriter& out)
{
    float block[kBlockFrames * kOpusChannels];
    uint8_t packet[kMaxPacketBytes];
    for (size_t done = 0; done < n; done += kBlockFrames) {
        const size_t take = std::min<size_t>(kBlockFrames, n - done);
        // The last block is padded with silence, since each packet holds a full block. For 1000
        // frames the second block takes 40 and pads 920.
        for (size_t i = 0; i < size_t(kBlockFrames); ++i) {
            const StereoFrame f = i < take ? frames[done + i] : StereoFrame{};
            block[i * 2] = f.second;
            block[i * 2 + 1] = f.first;
        }
        const int bytes = enc.encode(block, kBlockFrames, packet, kMaxEncodedBytes);
        // A negative result is an Opus error. Packets already written stay in out, so the caller
        // must discard it.
        if (bytes < 0 || bytes > kMaxEncodedBytes)
            return false;
        out.i32(bytes);
        out.bytes(packet, size_t(bytes));
    }
    return true;
}

} // namespace vtracks
