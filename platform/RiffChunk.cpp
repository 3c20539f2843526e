/*
 * Walks a RIFF WAVE file to the chosen chunk and copies out its data. An early return hands back
 * the result as filled so far: opened says that a regular file was opened, and bytes is set once
 * the chunk was found and its available data read.
 */
#include "platform/RiffChunk.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace vplat {

namespace {
uint32_t le32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
} // namespace

RiffChunk readRiffChunk(const std::string& utf8Path, const char id[4], int index)
{
    RiffChunk result;
    // Only a regular file is walked: a FIFO or a device is not waited on.
    const int fd = openRegularFile(QString::fromStdString(utf8Path), std::numeric_limits<qint64>::max());
    if (fd < 0)
        return result;
    QFile f;
    // On success QFile takes the descriptor over; on failure it is still ours to close.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return result;
    }
    result.opened = true;
    if (index < 0)
        return result;
    const qint64 fileSize = f.size();
    char header[12];
    if (fileSize < 12 || f.read(header, 12) != 12)
        return result;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return result;
    // The RIFF size bounds the walk as well as the file does.
    const qint64 riffEnd = std::min<qint64>(fileSize, qint64(8) + qint64(le32(header + 4)));
    qint64 pos = 12;
    int seen = 0;
    // Each step moves on by at least 8, in 64 bits, so the walk ends.
    while (pos + 8 <= riffEnd) {
        char ch[8];
        if (!f.seek(pos) || f.read(ch, 8) != 8)
            return result;
        const qint64 size = qint64(le32(ch + 4));
        // A chunk at 12 with size 5 has its data at 20 and the next chunk at 26.
        const qint64 dataPos = pos + 8;
        if (std::memcmp(ch, id, 4) == 0) {
            if (seen == index) {
                // An empty chunk gives an empty vector, not a missing one; the header read has
                // left the file at dataPos.
                const qint64 available = std::min<qint64>(size, fileSize - dataPos);
                std::vector<uint8_t> bytes(size_t(available > 0 ? available : 0));
                if (!bytes.empty() && f.read(reinterpret_cast<char*>(bytes.data()), available) != available)
                    return result;
                result.bytes = std::move(bytes);
                return result;
            }
            ++seen;
        }
        // Chunks are padded to an even length.
        pos = dataPos + size + (size & 1);
    }
    return result;
}

} // namespace vplat
