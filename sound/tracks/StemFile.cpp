/*
 * Turns the bytes of a stem file into stereo frames and back. Reading checks the header, then
 * decodes packet after packet until the declared count is covered or the data runs out, and fills
 * what is still owed by concealment. Writing builds the complete byte image first, so a failed
 * encode never touches the file on disk. One decoder serves the whole stem, because the codec
 * carries state from packet to packet.
 */
#include "sound/tracks/StemFile.h"

#include "platform/SafeFile.h"
#include "sound/tracks/OpusPacketStream.h"

#include <QDebug>
#include <algorithm>

namespace vtracks {

namespace {
// A stem at the cap is about 270 MB of packets at the largest packet size.
constexpr qint64 kMaxStemFileBytes = qint64(600) << 20;
}

StemData decodeStem(const std::vector<uint8_t>& file, int64_t maxFrames)
{
    StemData d;
    vplat::LeReader in(file);
    const int32_t version = in.i32();
    if (!in.ok() || version != kStemVersion) {
        d.status = StemStatus::WrongVersion;
        return d;
    }
    const int32_t n = in.i32();
    d.declaredFrames = n;
    // declaredFrames is already set here, so a caller can still report the count of a stem that is
    // turned down below.
    if (!in.ok() || n <= 0) {
        d.status = StemStatus::Empty;
        return d;
    }
    if (int64_t(n) > kMaxStemFrames) {
        d.status = StemStatus::Refused;
        return d;
    }
    OpusPacketStream stream;
    if (!stream.valid()) {
        d.status = StemStatus::Empty;
        return d;
    }
    // What the packets present can give, plus one packet of slack; a
    // truncated file grows past this only through the concealment fill.
    const size_t byPackets = (in.remaining() / 4 + 1) * size_t(kBlockFrames);
    const int64_t frameLimit = std::max<int64_t>(0, maxFrames);
    // The smallest bound wins, so a large N alone reserves little: N = 60000000 with 40 bytes left
    // gives (40 / 4 + 1) * 960 = 10560, plus 5760, so 16320 frames. Dividing by 4 fits because
    // each packet costs at least its length word.
    d.frames.reserve(std::min({size_t(n) + kMaxDecodeFrames, byPackets + kMaxDecodeFrames, size_t(frameLimit)}));
    int64_t remaining = n;
    bool ended = false;
    int64_t concealFrom = -1;
    while (remaining > 0) {
        int got = 0;
        if (!ended) {
            const uint8_t* packet = nullptr;
            int length = 0;
            switch (stream.nextPacket(in, &packet, &length)) {
            case OpusPacketStream::Next::Bad:
                d.frames.clear();
                d.frames.shrink_to_fit();
                d.status = StemStatus::Refused;
                return d;
            case OpusPacketStream::Next::End:
                ended = true;
                // This continues the while loop, not the switch: remaining is unchanged and the
                // next pass conceals.
                continue;
            case OpusPacketStream::Next::Packet:
                // A negative result appends nothing and leaves remaining as it was, so a packet
                // the codec rejects is passed over and its frames stay owed.
                got = stream.decode(packet, length, d.frames);
                break;
            }
        } else {
            // Past the end the stem is filled towards N with concealment
            // audio, which fades to silence: at most a second beyond what the
            // packets gave, so a tiny file cannot claim gigabytes.
            if (concealFrom < 0)
                concealFrom = int64_t(d.frames.size());
            // The limit stays put while frames grow. With N = 480000 and packets for 96000 frames,
            // it is 144000, and the stem ends there, short of N.
            const int64_t limit = std::min<int64_t>(kMaxStemFrames, concealFrom + kMaxConcealFrames);
            const int64_t room = limit - int64_t(d.frames.size());
            if (room <= 0)
                break;
            got = stream.conceal(d.frames, int(std::min<int64_t>(kMaxDecodeFrames, room)));
            if (got <= 0)
                break; // the decoder cannot conceal: stop rather than spin
        }
        // This can go below zero, as whole packets are kept: N = 1000 takes two packets, 1920
        // frames, and ends at -920.
        if (got > 0)
            remaining -= got;
        // Checked after each append, so the vector passes the limit by one packet at most before
        // it is dropped.
        if (int64_t(d.frames.size()) > frameLimit) {
            d.frames.clear();
            d.frames.shrink_to_fit();
            d.status = StemStatus::TooLarge;
            return d;
        }
    }
    d.status = d.frames.empty() ? StemStatus::Empty : StemStatus::Loaded;
    return d;
}

StemData readStemFile(const QString& path, int64_t maxFrames)
{
    std::optional<std::vector<uint8_t>> bytes = vplat::readWholeFile(path, kMaxStemFileBytes);
    if (!bytes) {
        qDebug() << "failed to open file";
        StemData d;
        d.status = StemStatus::NotOpened;
        return d;
    }
    StemData d = decodeStem(*bytes, maxFrames);
    if (d.status == StemStatus::WrongVersion)
        qDebug() << "Track file in incompatible (old) velmora pack format";
    else if (d.status == StemStatus::Refused)
        qDebug().noquote() << "Track file refused: " + path;
    return d;
}

std::optional<std::vector<uint8_t>> encodeStem(const std::vector<StereoFrame>& frames)
{
    // The same cap as in decodeStem, and it keeps the cast to int32 below exact.
    if (frames.size() > size_t(kMaxStemFrames))
        return std::nullopt;
    std::unique_ptr<PacketEncoder> enc = makeOpusPacketEncoder();
    if (!enc)
        return std::nullopt;
    vplat::LeWriter out;
    out.i32(kStemVersion);
    out.i32(int32_t(frames.size()));
    if (!encodeFrames(*enc, frames.data(), frames.size(), out))
        return std::nullopt;
    return std::move(out.data());
}

bool writeStemFile(const QString& path, const std::vector<StereoFrame>& frames, QString* error)
{
    std::optional<std::vector<uint8_t>> bytes = encodeStem(frames);
    if (!bytes) {
        if (error)
            *error = QStringLiteral("encoding failed");
        return false;
    }
    return vplat::writeFileAtomically(path, *bytes, error);
}

} // namespace vtracks
