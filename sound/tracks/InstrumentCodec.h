#pragma once
// Instrument files (*.vl2): the sampler's whole content as a flat run of
// little-endian fields: mode, sample count, per sample its header (id, loop,
// base frequency, note, start), name and audio, then the meta block
// (identifier counter; tag 777 envelope and reverb; tag 888 one volume per
// sample; tag 818 wheel mode). The audio is one Opus stream across all
// samples of the file (the Opus form) or raw frames, 8 bytes each, right then
// left (the raw form).
//
// The codec is pure: read() parses and checks the whole file into an
// InstrumentData before anyone applies it, so a bad file changes nothing;
// write() makes the bytes, and writeFile() replaces the old file only once
// the new one is complete.
//
// Reading the Opus form drops the codec delay at the start of the stream and
// gives every sample exactly its stored frame count, so a bank saved and
// loaded any number of times stays aligned with its loop points.
//
// Thread contract: any thread; not for the render thread.

#include "sound/VelmoraSamplerTypes.h"
#include "sound/tracks/OpusPacketStream.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

enum class InstrumentForm { Opus, Raw };

struct InstrumentData {
    int32_t mode = VelmoraSamplerModeOneShot; // a VelmoraSamplerMode as stored
    // In file order, with the stored id, loop, base frequency, note, start,
    // name (cut at a NUL byte) and frames; volume 1.0 on reading.
    std::vector<VelmoraSampleMemory> samples;

    // Optional meta sections; the reader marks what the file held.
    bool hasIdFeed = false;
    int32_t idFeed = 0;
    bool hasEnvelopeReverb = false; // tag 777 with both records whole
    VelmoraEnvelope envelope;
    VelmoraSamplerReverb reverb;
    // The file ended before the envelope section: the loader applies
    // fallbackEnvelope() instead (it does not when the file ends later).
    bool endedBeforeEnvelope = false;
    bool hasVolumes = false;     // tag 888
    std::vector<float> volumes;  // the whole volumes read, in sample order
    bool hasWheelMode = false;   // tag 818
    int32_t wheelMode = 0;       // a VelmoraSamplerModwheelMode as stored
    // Bytes after the wheel mode (the song instruments carry a float there);
    // ignored by loading, written back after the wheel mode by write().
    std::vector<uint8_t> trailing;
};

class InstrumentCodec {
public:
    // Declared sizes a file may not exceed.
    static constexpr int64_t kMaxSampleFrames = int64_t(1) << 26;
    static constexpr int64_t kMaxTotalFrames = int64_t(1) << 27;
    static constexpr int64_t kMaxFileBytes = int64_t(256) << 20;
    // The highest base frequency a sample may name; the editors stop there too.
    static constexpr double kMaxBaseFrequency = 20000.0;

    // Parses the bytes of a file; nothing when it is malformed (the reason in
    // *why). Sections after the identifier counter are optional; a missing
    // section leaves the ones after it unread.
    static std::optional<InstrumentData> read(const std::vector<uint8_t>& bytes, InstrumentForm form,
                                              QString* why = nullptr);

    // Reads and parses a file. NotOpened when it cannot be read at all (or
    // is larger than kMaxFileBytes), Refused when it is malformed; *out is
    // written only when Loaded.
    enum class LoadResult { Loaded, NotOpened, Refused };
    static LoadResult readFile(const QString& path, InstrumentForm form, InstrumentData* out,
                               QString* why = nullptr);

    // Starts reading and parsing a file on a worker thread while the caller
    // goes on with other work. The next readFile of the same path and form
    // waits for it and takes its result when the file still holds the very
    // bytes the worker parsed; otherwise it parses the file itself. One
    // file at a time: a new prefetch drops the one before it.
    static void prefetch(const QString& path, InstrumentForm form);

    // The bytes of a file. Meta sections are written in order while they are
    // present (the program's own saves mark them all). Volumes come from
    // `volumes` where it holds one, else from the sample record. Nothing when
    // the encoder fails.
    static std::optional<std::vector<uint8_t>> write(const InstrumentData& data, InstrumentForm form,
                                                     const vtracks::EncoderFactory& makeEncoder =
                                                         vtracks::makeOpusPacketEncoder);

    // write() through a temporary file that replaces `path` only when
    // complete: a failed encode or write leaves the old file as it was.
    enum class SaveResult { Saved, EncodeFailed, WriteFailed };
    static SaveResult writeFile(const QString& path, const InstrumentData& data, InstrumentForm form,
                                QString* error = nullptr,
                                const vtracks::EncoderFactory& makeEncoder = vtracks::makeOpusPacketEncoder);

    // The envelope applied when a file ends before its envelope section.
    static VelmoraEnvelope fallbackEnvelope() { return VelmoraEnvelope{1, 20, 0.9f, 20}; }

    static constexpr int32_t kTagEnvelopeReverb = 777;
    static constexpr int32_t kTagVolumes = 888;
    static constexpr int32_t kTagWheelMode = 818;
};
