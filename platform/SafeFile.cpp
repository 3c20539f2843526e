/*
 * Reads whole files up to a size limit, and replaces files so that the old content stays until the
 * new is complete. readRegularFile() takes Qt resource paths from memory and sends the others
 * through openRegularFile(), which judges the file by its open descriptor; readWholeFile() reduces
 * the outcome to data or nothing. Both writers fill a temporary file and rename it over the
 * target, but replaceFileUnsynced() does not wait for the disk.
 */
#include "SafeFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vplat {

const char* describe(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::Ok: return "read";
    case FileReadStatus::OpenFailed: return "cannot be opened";
    case FileReadStatus::NotRegular: return "not a regular file";
    case FileReadStatus::TooLarge: return "too large";
    case FileReadStatus::ReadFailed: return "read failed";
    }
    return "read failed";
}

// Returns a descriptor in blocking mode that the caller must close, or -1. The reason goes to
// status when that is not null.
int openRegularFile(const QString& path, qint64 maxBytes, FileReadStatus* status)
{
    FileReadStatus why = FileReadStatus::Ok;
    // Non-blocking, so that a FIFO without a writer opens at once and is
    // then refused; no controlling terminal from a terminal device.
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do
        fd = native.isEmpty() ? -1 : ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    // Type and size are taken from the descriptor, not the path, so they describe the very file
    // that will be read even if the path is replaced meanwhile.
    struct stat st {};
    if (fd < 0) {
        why = FileReadStatus::OpenFailed;
    } else if (::fstat(fd, &st) != 0) {
        why = FileReadStatus::ReadFailed;
    } else if (!S_ISREG(st.st_mode)) {
        why = FileReadStatus::NotRegular;
    } else if (st.st_size < 0 || st.st_size > maxBytes) {
        why = FileReadStatus::TooLarge;
    } else {
        // Only the non-blocking flag is taken away; the others are written back as they were.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            why = FileReadStatus::ReadFailed;
    }
    if (why != FileReadStatus::Ok && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (status)
        *status = why;
    return fd;
}

namespace {

// The program's own resources are compiled in and no user's file: Qt
// reads them from memory.
FileReadResult readResource(const QString& path, qint64 maxBytes)
{
    FileReadResult result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const qint64 size = f.size();
    if (size < 0 || size > maxBytes) {
        result.status = FileReadStatus::TooLarge;
        return result;
    }
    const QByteArray bytes = f.readAll();
    // A short read is refused rather than passed on as the whole resource.
    if (bytes.size() != size) {
        result.status = FileReadStatus::ReadFailed;
        return result;
    }
    result.bytes.assign(bytes.begin(), bytes.end());
    result.status = FileReadStatus::Ok;
    return result;
}

bool isResource(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}

} // namespace

FileReadResult readRegularFile(const QString& path, qint64 maxBytes)
{
    // A negative limit acts as 0, which lets only an empty file through.
    if (maxBytes < 0)
        maxBytes = 0;
    if (isResource(path))
        return readResource(path, maxBytes);
    FileReadResult result;
    const int fd = openRegularFile(path, maxBytes, &result.status);
    if (fd < 0)
        return result;
    struct stat st {};
    const qint64 announced = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    // The size is where the reading starts, not a promise: a file that
    // grows while it is read is read only up to the bound, one that
    // shrinks ends where it ends.
    std::vector<uint8_t>& bytes = result.bytes;
    // The spare byte lets the end be found without growing: for 100 bytes the buffer is 101, one
    // read can take 100 and the next returns 0.
    bytes.resize(size_t(announced) + 1);
    qint64 got = 0;
    for (;;) {
        if (size_t(got) == bytes.size()) {
            if (got > maxBytes)
                break;
            // Doubles, adding at least 4096, up to one byte past the limit. With a limit of 10000
            // and a first buffer of 1, the sizes are 4097, 8194 and 10001; filling the last proves
            // the file too large, while exactly 10000 bytes still pass.
            bytes.resize(size_t(std::min<qint64>(maxBytes + 1, got + std::max<qint64>(got, 4096))));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - size_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = FileReadStatus::ReadFailed;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (result.status == FileReadStatus::Ok && got > maxBytes)
        result.status = FileReadStatus::TooLarge;
    if (result.status != FileReadStatus::Ok) {
        // A new vector, unlike clear(), also gives the memory back; no partial data is returned.
        bytes = std::vector<uint8_t>();
        return result;
    }
    bytes.resize(size_t(got));
    return result;
}

// An empty file gives an empty vector; nullopt means the read failed.
std::optional<std::vector<uint8_t>> readWholeFile(const QString& path, qint64 maxBytes)
{
    FileReadResult r = readRegularFile(path, maxBytes);
    if (!r.ok())
        return std::nullopt;
    return std::move(r.bytes);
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
        // Zero counts as failure too, or the loop could go on without progress. The message is
        // taken before the writing is cancelled.
        if (n <= 0) {
            if (error) *error = f.errorString();
            f.cancelWriting();
            return false;
        }
        p += n;
        left -= n;
    }
    // The target keeps its old content until this succeeds.
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool replaceFileUnsynced(const QString& path, const std::vector<uint8_t>& bytes, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    // Beside the target, because rename() works only within one file system. The process id keeps
    // programs apart: "a.cfg" in process 1234 uses "a.cfg.new-1234".
    const QByteArray temp = target + ".new-" + QByteArray::number(qint64(::getpid()));
    auto fail = [&](int fd) {
        // Saved first, since close() and unlink() may change errno.
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        if (error) *error = QString::fromLocal8Bit(std::strerror(e));
        return false;
    };
    // A leftover temporary file is emptied and reused, but a symbolic link in its place is
    // refused.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char* p = reinterpret_cast<const char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the message.
            if (n == 0) errno = EIO;
            return fail(fd);
        }
        p += n;
        left -= size_t(n);
    }
    // close() can report a late write error. The descriptor is not closed a second time, hence the
    // -1.
    if (::close(fd) != 0)
        return fail(-1);
    // Readers of the path see either the old file or the new one, never a half-written one.
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(-1);
    return true;
}

} // namespace vplat
