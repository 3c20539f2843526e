#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vplat {

std::optional<std::vector<uint8_t>> readWholeFile(const QString& path, qint64 maxBytes)
{
    QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = f.size();
    if (size < 0 || size > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(reinterpret_cast<char*>(bytes.data()) + got, size - got);
        if (n <= 0)
            return std::nullopt;
        got += n;
    }
    return bytes;
}

bool writeFileAtomically(const QString& path, const std::vector<uint8_t>& bytes, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const char* p = reinterpret_cast<const char*>(bytes.data());
    qint64 left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 n = f.write(p, left);
        if (n <= 0) {
            if (error) *error = f.errorString();
            f.cancelWriting();
            return false;
        }
        p += n;
        left -= n;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace vplat
