// Sample import: an audio file becomes one new sample of the current
// instrument, with the unity note and first loop of a WAV sample chunk.

#include "core/VelmoraCore.h"

#include "platform/AudioFileDecoder.h"
#include "platform/ByteIO.h"
#include "platform/RiffChunk.h"
#include "platform/SafeFile.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/InstrumentCodec.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

// Offsets of the 'smpl' fields the import reads.
constexpr size_t kUnityNoteOffset = 12;
constexpr size_t kLoopCountOffset = 28;
constexpr size_t kFirstLoopStartOffset = 44;
constexpr size_t kFirstLoopEndOffset = 48;

constexpr int kDefaultNote = 48;
constexpr double kDefaultBaseFrequency = 523.26;
// The largest audio file imported: a sample at the instrument's frame
// limit in 32-bit float stereo is 512 MiB, room is left for wider files.
constexpr qint64 kMaxImportFileBytes = qint64(1) << 30;
// One-shot samples are fed to the first 18 sensors in turn.
constexpr int kOneShotSensors = 18;

// A field counts only when it lies wholly inside the chunk.
bool chunkField(const std::vector<uint8_t>& chunk, size_t offset, int32_t& out)
{
    if (chunk.size() < offset + 4)
        return false;
    vplat::LeReader r(chunk.data() + offset, 4);
    out = r.i32();
    return true;
}

} // namespace

void VelmoraCore::LoadExternalSample(QString path)
{
    qDebug().noquote() << "loading file: " << path;
    const QByteArray utf8 = path.toUtf8();
    LoadSampleFile(utf8.constData(), -1.0);
}

void VelmoraCore::LoadSampleFile(const char* path, double baseFrequency)
{
    const QString qpath = QString::fromUtf8(path);
    if (!QFileInfo::exists(qpath))
        return;
    qDebug().noquote().nospace() << " --------- Loading " << qpath << " -----------";

    // Only a regular file of bounded size is decoded: a FIFO or a device
    // is refused at once instead of being waited on or read without end.
    vplat::FileReadStatus status = vplat::FileReadStatus::Ok;
    const int probe = vplat::openRegularFile(qpath, kMaxImportFileBytes, &status);
    if (probe < 0) {
        qDebug().noquote() << "sample import refused:" << vplat::describe(status) << qpath;
        return;
    }
    ::close(probe);
    vplat::DecodeLimits limits;
    limits.maxFileBytes = kMaxImportFileBytes;
    limits.maxFrames = uint64_t(InstrumentCodec::kMaxSampleFrames);
    vplat::DecodedAudio audio = vplat::decodeAudioFile(path, sampleRate, limits);
    if (audio.tooLong) {
        qDebug().noquote() << "sample import refused: longer than an instrument's sample can be in" << qpath;
        return;
    }
    if (!audio.opened) {
        qDebug().noquote() << "sample import refused: not a readable audio file" << qpath;
        return;
    }
    if (audio.readError)
        qDebug() << "read error, keeping the frames read so far";

    const vplat::RiffChunk chunk = vplat::readRiffChunk(path, "smpl", 0);
    if (!chunk.opened) {
        qDebug() << "file open error";
        return;
    }

    int32_t note = kDefaultNote;
    double frequency = kDefaultBaseFrequency;
    bool hasLoop = false;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    if (chunk.bytes && !chunk.bytes->empty()) {
        const std::vector<uint8_t>& smpl = *chunk.bytes;
        if (chunkField(smpl, kUnityNoteOffset, note)) {
            qDebug() << "file has midinote : " << note;
            const float f = static_cast<float>(440.0 * std::pow(2.0, (double(note) - 69.0) / 12.0));
            if (f >= 20.0f && f <= 15000.0f)
                frequency = f;
        }
        int32_t loops = 0;
        if (chunkField(smpl, kLoopCountOffset, loops) && loops > 0 &&
            chunkField(smpl, kFirstLoopStartOffset, loopStart) && chunkField(smpl, kFirstLoopEndOffset, loopEnd)) {
            hasLoop = true;
            qDebug() << "file has loop points";
            qDebug().nospace() << "loop start: " << loopStart << " , end: " << loopEnd;
        }
    }

    VelmoraSampleMemory record;
    const int slash = qpath.lastIndexOf('/');
    record.name = slash < 0 ? qpath : qpath.mid(slash + 1);
    record.baseFrequency = frequency;

    if (audioEngine->getSamplerMode() == VelmoraSamplerModeOneShot) {
        const int c = audioEngine->getMidiNoteFeed() + 1;
        const VelmoraSensorsState& state = mapping.current();
        const size_t node = size_t(c % kOneShotSensors);
        // A state with fewer sensors (after a device answer) keeps the
        // chunk's note.
        record.note = node < state.nodes.size() ? state.nodes[node].note : note;
    } else {
        record.note = note;
    }
    record.start = 0;

    const size_t frames = audio.samples.size() / 2;
    // A sample that is not a number would sound as noise and stay in the
    // effects for good: such a file is refused as a whole.
    for (float v : audio.samples)
        if (!std::isfinite(v)) {
            qDebug().noquote() << "sample import refused: audio not finite in" << qpath;
            return;
        }
    record.frames.resize(frames);
    float peak = 0.0f;
    for (size_t i = 0; i < frames; ++i) {
        const float left = audio.samples[2 * i];
        const float right = audio.samples[2 * i + 1];
        record.frames[i].first = right;
        record.frames[i].second = left;
        peak = std::max(peak, (left + right) * 0.5f);
    }
    audio.samples = std::vector<float>();

    const int32_t frameCount = static_cast<int32_t>(std::min<size_t>(frames, size_t(INT32_MAX)));
    if (!hasLoop) {
        loopStart = 0;
        loopEnd = frameCount;
    }
    // Silence, or audio whose mean never rises above 0, stays as it is: a
    // gain of 1/0 would put inf and NaN into the effects for good.
    if (frames > 0 && peak > 0.0f) {
        const float gain = 1.0f / peak;
        for (StereoFrame& f : record.frames) {
            f.first *= gain;
            f.second *= gain;
        }
    }
    // A loop given end first is the same span: played reversed it would
    // hold the note on a single frame.
    if (loopStart > loopEnd)
        std::swap(loopStart, loopEnd);
    if (loopStart < 0 || loopStart >= frameCount)
        loopStart = 0;
    if (loopEnd < 0 || loopEnd > frameCount)
        loopEnd = frameCount;
    record.loop.loop = 1;
    record.loop.loopStart = loopStart;
    record.loop.loopEnd = loopEnd;

    qDebug().nospace() << "loaded sample: " << frames << " frames, " << record.baseFrequency << " Hz";
    if (frames == 0)
        return;
    audioEngine->AddSample(std::move(record), baseFrequency);
    emitLayerView();
}

short VelmoraCore::ToLE16(short v)
{
    const auto u = static_cast<uint16_t>(v);
    return static_cast<short>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

unsigned int VelmoraCore::ToLE32(unsigned int v)
{
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}

int VelmoraCore::IntToLE32(int v)
{
    return static_cast<int>(ToLE32(static_cast<unsigned int>(v)));
}

float VelmoraCore::ExtendedToFloat(char* bytes, int length)
{
    // Nothing to read without the sign byte; the exponent needs two bytes.
    if (!bytes || length < 1)
        return 0.0f;
    const auto byte = [bytes](int i) { return static_cast<unsigned char>(bytes[i]); };
    const bool negative = (byte(0) & 0x80) != 0;
    float result = 0.0f;
    if (length >= 2) {
        const int exponent = (byte(0) & 0x7F) * 256 + byte(1) - 16383;
        for (int i = 2; i < length; ++i) {
            for (int weight = 7; weight >= 0; --weight) {
                if (byte(i) & (1u << weight))
                    result = static_cast<float>(double(result) +
                                                std::ldexp(1.0, exponent - 8 * (i - 2) - (7 - weight)));
            }
        }
    }
    return negative ? -result : result;
}
