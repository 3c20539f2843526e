/*
 * Parses instrument bytes into an InstrumentData and writes them back in the same field order.
 * read() first walks the bytes and only notes where each sample's audio lies, then reads the meta
 * block, and last turns audio into frames and checks the numbers. The noted spans and packets
 * point into the caller's byte vector, so it must stay alive and unchanged during the call.
 * prefetch() runs the same parse on a worker and leaves its future in one mutex-guarded slot,
 * which readFile() empties before it reads the file itself.
 */
#include "sound/tracks/InstrumentCodec.h"

#include "platform/ByteIO.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <system_error>

using vtracks::kBlockFrames;

namespace {

// Where a sample's audio lies in the file, found by the first pass.
struct AudioSpan {
    int32_t frames = 0;
    size_t firstPacket = 0; // index into the packet list (Opus form)
    size_t packetCount = 0;
    const uint8_t* raw = nullptr; // raw form
};

// Points into the file's bytes and owns nothing. A length of 0 is legal and makes decodeOpus()
// conceal a lost packet.
struct Packet {
    const uint8_t* data;
    int length;
};

bool fail(QString* why, const char* text)
{
    if (why)
        *why = QString::fromLatin1(text);
    return false;
}

// The meta block, read with the tolerant end-of-file rules: the end counts as
// met once some read has come up short; a read ending at the last byte does not.
void readMeta(vplat::LeReader& in, size_t sampleCount, InstrumentData& d)
{
    // A file that ends here is the one case that sets endedBeforeEnvelope. If it ends at the next
    // tag instead, the function just returns and the flag stays clear.
    d.idFeed = in.i32();
    d.hasIdFeed = in.ok();
    if (!in.ok()) {
        d.endedBeforeEnvelope = true;
        return;
    }
    int32_t tag = in.i32();
    if (!in.ok())
        return;
    if (tag == InstrumentCodec::kTagEnvelopeReverb) {
        // Locals take the eight fields, 32 bytes in all, so d keeps its defaults unless every one
        // of them arrived.
        VelmoraEnvelope e;
        e.attack = in.i32();
        e.decay = in.i32();
        e.sustain = in.f32();
        e.release = in.i32();
        VelmoraSamplerReverb r;
        r.roomSize = in.f32();
        r.damp = in.f32();
        r.width = in.f32();
        r.mix = in.f32();
        if (!in.ok())
            return; // a section cut short is not applied
        d.envelope = e;
        d.reverb = r;
        d.hasEnvelopeReverb = true;
    }
    // A word that was not the expected tag has been consumed all the same, and the next word is
    // now tested for the next section. With 888 straight after the counter, for example, 888 is
    // used up by the envelope test and the first volume is then taken for a tag.
    tag = in.i32();
    if (!in.ok())
        return;
    if (tag == InstrumentCodec::kTagVolumes) {
        // Set before the values are read, so a list cut short leaves the flag on with fewer
        // volumes than samples. write() fills such a gap from the sample records.
        d.hasVolumes = true;
        for (size_t i = 0; i < sampleCount; ++i) {
            const float v = in.f32();
            if (!in.ok())
                return;
            d.volumes.push_back(v);
        }
    }
    tag = in.i32();
    if (!in.ok())
        return;
    if (tag == InstrumentCodec::kTagWheelMode) {
        const int32_t w = in.i32();
        if (!in.ok())
            return;
        d.wheelMode = w;
        d.hasWheelMode = true;
    }
}

// Decodes the file's one stream and gives each sample its frames: the
// stream's first `lookahead` frames are the codec delay and are dropped, so
// sample i starts at 960 x (packets of the samples before it). Every packet
// stands for exactly 960 frames; one that does not decode is silence.
void decodeOpus(const std::vector<Packet>& packets, const std::vector<AudioSpan>& spans, InstrumentData& d)
{
    vtracks::OpusPacketStream stream;
    // The file has no field for the codec delay, so the delay of this program's own encoder is
    // used.
    const int64_t lookahead = vtracks::writerLookahead();
    std::vector<int64_t> blockStart(spans.size());
    int64_t at = 0;
    // Samples start on packet boundaries: 1000 frames take 2 packets, so the next sample starts
    // 1920 frames later. The frames are filled with silence first, and any position the stream
    // does not reach stays silent.
    for (size_t i = 0; i < spans.size(); ++i) {
        blockStart[i] = at;
        at += int64_t(spans[i].packetCount) * kBlockFrames;
        d.samples[i].frames.assign(size_t(spans[i].frames), StereoFrame{});
    }
    std::vector<StereoFrame> block;
    block.reserve(kBlockFrames);
    size_t cursor = 0;
    int64_t t = 0; // stream frame index of the block's first frame
    for (const Packet& p : packets) {
        block.clear();
        const int n = p.length > 0 ? stream.decode(p.data, p.length, block, kBlockFrames)
                                   : stream.conceal(block, kBlockFrames);
        // Whatever a failed decode left is dropped, and the resize then pads a failed or short
        // block with silence up to 960 frames. Without that, one bad packet would shift every
        // later sample.
        if (n <= 0)
            block.clear();
        block.resize(kBlockFrames);
        for (int k = 0; k < kBlockFrames; ++k) {
            // With a delay of 312 frames, for example, the first packet's frames 0 to 311 are
            // skipped and frame 312 becomes frame 0 of the first sample that has packets.
            const int64_t pos = t + k - lookahead;
            if (pos < 0)
                continue;
            // pos only grows, so the cursor never has to go back. This is a loop and not a single
            // step because samples with no frames have no packets and must be passed over.
            while (cursor < spans.size() &&
                   pos >= blockStart[cursor] + int64_t(spans[cursor].packetCount) * kBlockFrames)
                ++cursor;
            if (cursor == spans.size())
                break;
            const int64_t off = pos - blockStart[cursor];
            // Offsets from the stored frame count up to the packet boundary are the writer's
            // padding and are discarded.
            if (off < spans[cursor].frames)
                d.samples[cursor].frames[size_t(off)] = block[size_t(k)];
        }
        t += kBlockFrames;
    }
}

bool finite(double v)
{
    return std::isfinite(v);
}

// Every number the engine would take from the file: a value that is not
// finite refuses the file (it would reach the effects and stay there); the
// others are held to the ranges the engine works in.
bool checkValues(InstrumentData& d, QString* why)
{
    for (VelmoraSampleMemory& s : d.samples) {
        if (!finite(s.baseFrequency))
            return fail(why, "base frequency not finite");
        // The finite test has to come first: comparisons with NaN are false, so a clamp would let
        // it through.
        s.baseFrequency = std::clamp(s.baseFrequency, 0.0, InstrumentCodec::kMaxBaseFrequency);
        for (const StereoFrame& f : s.frames)
            if (!finite(f.first) || !finite(f.second))
                return fail(why, "sample audio not finite");
    }
    for (float& v : d.volumes) {
        if (!finite(v))
            return fail(why, "sample volume not finite");
        v = std::clamp(v, 0.0f, 1.0f);
    }
    if (d.hasEnvelopeReverb) {
        VelmoraSamplerReverb& r = d.reverb;
        if (!finite(d.envelope.sustain) || !finite(r.roomSize) || !finite(r.damp) || !finite(r.width) ||
            !finite(r.mix))
            return fail(why, "envelope or reverb value not finite");
        d.envelope.sustain = std::clamp(d.envelope.sustain, 0.0f, 1.0f);
        r.roomSize = std::clamp(r.roomSize, 0.0f, 1.0f);
        r.damp = std::clamp(r.damp, 0.0f, 1.0f);
        r.width = std::clamp(r.width, 0.0f, 1.0f);
        r.mix = std::clamp(r.mix, -1.0f, 1.0f);
    }
    return true;
}

} // namespace

std::optional<InstrumentData> InstrumentCodec::read(const std::vector<uint8_t>& bytes, InstrumentForm form,
                                                    QString* why)
{
    // readWholeFile() is given the same limit, so this test matters for callers that pass bytes of
    // their own.
    if (int64_t(bytes.size()) > kMaxFileBytes) {
        fail(why, "file too large");
        return std::nullopt;
    }
    vplat::LeReader in(bytes);
    InstrumentData d;
    d.mode = in.i32();
    const int32_t declared = in.i32();
    if (!in.ok()) {
        fail(why, "file ends before the sample count");
        return std::nullopt;
    }
    // A negative count loads no samples, as it always did.
    const size_t count = declared > 0 ? size_t(declared) : 0;
    // Each sample record takes at least 40 bytes.
    if (count > in.remaining() / 40) {
        // The count is tested before anything is sized by it. With 1000 bytes left, at most 25
        // records fit, so a count of 26 stops here instead of reaching the allocations below.
        fail(why, "sample count larger than the file");
        return std::nullopt;
    }
    std::vector<AudioSpan> spans(count);
    std::vector<Packet> packets;
    d.samples.resize(count);
    int64_t totalFrames = 0;
    for (size_t i = 0; i < count; ++i) {
        VelmoraSampleMemory& s = d.samples[i];
        s.id = in.i32();
        s.loop.loop = in.i32();
        s.loop.loopStart = in.i32();
        s.loop.loopEnd = in.i32();
        s.baseFrequency = in.f64();
        s.note = in.i32();
        s.start = in.i32();
        // The sample record stores no volume. Those from the meta block go to d.volumes and are
        // not copied into the samples.
        s.volume = 1.0f;
        const int32_t nameLength = in.i32();
        if (!in.ok()) {
            fail(why, "file ends inside a sample header");
            return std::nullopt;
        }
        // A zero or negative length consumes no bytes and leaves the name empty.
        if (nameLength > 0) {
            const uint8_t* name = in.view(size_t(nameLength));
            if (!name) {
                fail(why, "sample name runs past the end");
                return std::nullopt;
            }
            // The reader has already moved past the whole stored length, so cutting at the NUL
            // changes only the text. Eight bytes holding "Kick", a NUL and three more give "Kick",
            // and parsing goes on after the eighth.
            const uint8_t* nul = std::find(name, name + nameLength, uint8_t(0));
            s.name = QString::fromUtf8(reinterpret_cast<const char*>(name), int(nul - name));
        }
        const int32_t frames = in.i32();
        if (!in.ok()) {
            fail(why, "file ends before a frame count");
            return std::nullopt;
        }
        // The sum is reached only once this count has passed its own range test, so it cannot
        // overflow. Two samples of 2^26 frames hit the total limit exactly and pass; one more
        // frame is refused.
        if (frames < 0 || frames > kMaxSampleFrames || (totalFrames += frames) > kMaxTotalFrames) {
            fail(why, "frame count out of range");
            return std::nullopt;
        }
        spans[i].frames = frames;
        if (form == InstrumentForm::Raw) {
            // Only the bounds are checked here. The conversion to floats waits until the whole
            // layout has proved sound.
            spans[i].raw = in.view(size_t(frames) * 8);
            if (!spans[i].raw) {
                fail(why, "sample audio runs past the end");
                return std::nullopt;
            }
            continue;
        }
        vtracks::OpusPacketStream reader; // only for its bounded packet walk
        spans[i].firstPacket = packets.size();
        // Rounds up to whole packets: 0 frames need none, 960 need one and 961 need two.
        spans[i].packetCount = (size_t(frames) + kBlockFrames - 1) / kBlockFrames;
        for (size_t k = 0; k < spans[i].packetCount; ++k) {
            const uint8_t* data = nullptr;
            int length = 0;
            const auto next = reader.nextPacket(in, &data, &length);
            if (next == vtracks::OpusPacketStream::Next::Bad) {
                fail(why, "packet length out of range");
                return std::nullopt;
            }
            if (next == vtracks::OpusPacketStream::Next::End) {
                fail(why, "sample audio runs past the end");
                return std::nullopt;
            }
            packets.push_back(Packet{data, length});
        }
    }
    readMeta(in, count, d);
    // Only after the wheel mode is it known that the sections are complete, so leftover bytes in
    // other files are not kept.
    if (d.hasWheelMode && in.remaining()) {
        const size_t n = in.remaining();
        const uint8_t* rest = in.view(n);
        d.trailing.assign(rest, rest + n);
    }

    // Raw audio read as packets: silent frames pass as lost packets, and the
    // meta block then lines up only when the audio is read raw.
    if (form == InstrumentForm::Opus && count > 0 && !d.hasWheelMode) {
        // The nested call cannot recurse again, since this branch needs the Opus form. It gets no
        // reason pointer, so a failed raw attempt leaves the caller's text alone. Running it
        // before decodeOpus() means a file of the wrong form is refused without decoding its
        // audio.
        const std::optional<InstrumentData> raw = read(bytes, InstrumentForm::Raw);
        if (raw && raw->hasWheelMode) {
            fail(why, "raw audio, not an Opus stream");
            return std::nullopt;
        }
    }

    if (form == InstrumentForm::Raw) {
        for (size_t i = 0; i < count; ++i) {
            vplat::LeReader audio(spans[i].raw, size_t(spans[i].frames) * 8);
            std::vector<StereoFrame>& f = d.samples[i].frames;
            f.resize(size_t(spans[i].frames));
            for (StereoFrame& fr : f) {
                fr.first = audio.f32();
                fr.second = audio.f32();
            }
        }
    } else {
        decodeOpus(packets, spans, d);
    }
    if (!checkValues(d, why))
        return std::nullopt;
    return d;
}

std::optional<std::vector<uint8_t>> InstrumentCodec::write(const InstrumentData& d, InstrumentForm form,
                                                           const vtracks::EncoderFactory& makeEncoder)
{
    vplat::LeWriter w;
    w.i32(d.mode);
    w.i32(int32_t(d.samples.size()));
    std::unique_ptr<vtracks::PacketEncoder> enc;
    if (form == InstrumentForm::Opus) {
        // An empty factory and one that returns null both end in a failed write. One encoder
        // serves all samples, because the reader decodes their packets as a single stream.
        enc = makeEncoder ? makeEncoder() : nullptr;
        if (!enc)
            return std::nullopt;
    }
    for (const VelmoraSampleMemory& s : d.samples) {
        w.i32(s.id);
        w.i32(s.loop.loop);
        w.i32(s.loop.loopStart);
        w.i32(s.loop.loopEnd);
        w.f64(s.baseFrequency);
        w.i32(s.note);
        w.i32(s.start);
        const QByteArray name = s.name.toUtf8();
        w.i32(int32_t(name.size()));
        w.bytes(name.constData(), size_t(name.size()));
        // This is the true frame count, not rounded up to packets; the reader derives the packet
        // count from it and drops the padding.
        w.i32(int32_t(s.frames.size()));
        if (form == InstrumentForm::Raw) {
            for (const StereoFrame& f : s.frames) {
                w.f32(f.first);
                w.f32(f.second);
            }
        } else if (!vtracks::encodeFrames(*enc, s.frames.data(), s.frames.size(), w)) {
            return std::nullopt;
        }
    }
    // Sections go out in order while present: one left out blocks the rest
    // for a reader anyway.
    if (d.hasIdFeed) {
        w.i32(d.idFeed);
        if (d.hasEnvelopeReverb) {
            w.i32(kTagEnvelopeReverb);
            w.i32(d.envelope.attack);
            w.i32(d.envelope.decay);
            w.f32(d.envelope.sustain);
            w.i32(d.envelope.release);
            w.f32(d.reverb.roomSize);
            w.f32(d.reverb.damp);
            w.f32(d.reverb.width);
            w.f32(d.reverb.mix);
            if (d.hasVolumes) {
                w.i32(kTagVolumes);
                // Exactly one value goes out per sample, as the reader expects. With five samples
                // and three volumes, the last two come from the sample records.
                for (size_t i = 0; i < d.samples.size(); ++i)
                    w.f32(i < d.volumes.size() ? d.volumes[i] : d.samples[i].volume);
                if (d.hasWheelMode) {
                    w.i32(kTagWheelMode);
                    w.i32(d.wheelMode);
                    w.bytes(d.trailing);
                }
            }
        }
    }
    return std::move(w.data());
}

InstrumentCodec::SaveResult InstrumentCodec::writeFile(const QString& path, const InstrumentData& data,
                                                       InstrumentForm form, QString* error,
                                                       const vtracks::EncoderFactory& makeEncoder)
{
    std::optional<std::vector<uint8_t>> bytes = write(data, form, makeEncoder);
    if (!bytes) {
        // write() reports no reason, so the text is set here.
        if (error)
            *error = QStringLiteral("encoding failed");
        return SaveResult::EncodeFailed;
    }
    return vplat::writeFileAtomically(path, *bytes, error) ? SaveResult::Saved : SaveResult::WriteFailed;
}

namespace {

// What a prefetch read and made of it.
struct Prefetched {
    // Without bytes the file could not be read; with bytes but no data it was refused, and why
    // says so. The bytes are kept so that readFile() can compare them with the file as it is
    // later.
    std::optional<std::vector<uint8_t>> bytes;
    std::optional<InstrumentData> data;
    QString why;
};

// The one slot, touched only under prefetchMutex(). path and form describe the result only while
// the future is valid.
struct PendingPrefetch {
    QString path;
    InstrumentForm form = InstrumentForm::Opus;
    std::future<Prefetched> result;
};

std::mutex& prefetchMutex()
{
    static std::mutex m;
    return m;
}

PendingPrefetch& pendingPrefetch()
{
    static PendingPrefetch p;
    return p;
}

// The prefetch of this path and form, waited for; nothing when there is none.
std::optional<Prefetched> takePrefetch(const QString& path, InstrumentForm form)
{
    std::future<Prefetched> result;
    {
        const std::lock_guard<std::mutex> lock(prefetchMutex());
        PendingPrefetch& p = pendingPrefetch();
        // A request for another path or form leaves the pending result in its slot for a later
        // call.
        if (!p.result.valid() || p.path != path || p.form != form)
            return std::nullopt;
        // Moving the future out makes the slot's copy invalid, so a result can be taken only once.
        result = std::move(p.result);
        p.path.clear();
    }
    // Waits with the mutex released, so other threads can use the slot meanwhile. An exception
    // thrown in the worker comes out here.
    return result.get();
}

} // namespace

void InstrumentCodec::prefetch(const QString& path, InstrumentForm form)
{
    // Must be declared before the lock. Locals are destroyed in reverse order, so the mutex is
    // free by the time this future's destructor blocks until the old worker has finished.
    std::future<Prefetched> dropped;
    const std::lock_guard<std::mutex> lock(prefetchMutex());
    PendingPrefetch& p = pendingPrefetch();
    dropped = std::move(p.result); // waited for once the lock is released
    p.path.clear();
    try {
        // The path is captured by value because the caller's string may be gone while the worker
        // runs.
        p.result = std::async(std::launch::async, [path, form] {
            Prefetched done;
            done.bytes = vplat::readWholeFile(path, kMaxFileBytes);
            if (done.bytes)
                done.data = read(*done.bytes, form, &done.why);
            return done;
        });
    } catch (const std::system_error&) {
        return; // no thread to spare: readFile does the work itself
    }
    // Set only once the worker has started. After a failed start the path stays empty and the
    // future invalid, so takePrefetch() finds nothing.
    p.path = path;
    p.form = form;
}

InstrumentCodec::LoadResult InstrumentCodec::readFile(const QString& path, InstrumentForm form, InstrumentData* out,
                                                      QString* why)
{
    // Taken before the file is read, so the worker has finished by then and the slot is emptied
    // even if the file no longer opens.
    std::optional<Prefetched> early = takePrefetch(path, form);
    std::optional<std::vector<uint8_t>> bytes = vplat::readWholeFile(path, kMaxFileBytes);
    if (!bytes)
        return LoadResult::NotOpened;
    std::optional<InstrumentData> d;
    // The file is read again in any case; a match saves only the parsing and decoding. A refusal
    // is reused as well, together with its reason.
    if (early && early->bytes && *early->bytes == *bytes) {
        d = std::move(early->data);
        if (!d && why)
            *why = early->why;
    } else {
        d = read(*bytes, form, why);
    }
    if (!d)
        return LoadResult::Refused;
    if (out)
        *out = std::move(*d);
    return LoadResult::Loaded;
}
