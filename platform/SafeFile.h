#pragma once
// Whole-file reading with a size bound, and saving that never destroys the
// old file before the new one is complete (the new content goes to a
// temporary file that replaces the old one only after it was written in full).
//
// Every file taken from a user's folder is read through here: only regular
// files are read (a symbolic link to one is followed), never a FIFO, a
// device or a socket, and never more than the reader's bound. Opening never
// waits for a FIFO's writer.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vplat {

enum class FileReadStatus {
    Ok,
    OpenFailed, // missing, unreadable or a dangling link
    NotRegular, // a folder, FIFO, device or socket
    TooLarge,   // more than the bound (also when it grows while read)
    ReadFailed,
};

// A short word for log lines ("not a regular file", ...).
const char* describe(FileReadStatus status);

struct FileReadResult {
    FileReadStatus status = FileReadStatus::OpenFailed;
    std::vector<uint8_t> bytes;
    bool ok() const { return status == FileReadStatus::Ok; }
};

// Reads the whole regular file, at most maxBytes of it. A path starting
// with ':' names one of the program's compiled-in resources.
FileReadResult readRegularFile(const QString& path, qint64 maxBytes);

// The same, as the bytes or nothing.
std::optional<std::vector<uint8_t>> readWholeFile(const QString& path, qint64 maxBytes = qint64(1) << 31);

// For readers that stream a file themselves: a read-only, close-on-exec
// descriptor of the regular file at path when it holds at most maxBytes,
// in blocking mode; -1 otherwise, with the reason in *status when given.
// The caller closes it.
int openRegularFile(const QString& path, qint64 maxBytes, FileReadStatus* status = nullptr);

// Writes bytes to path through a temporary file in the same folder. On any
// failure the old file is left as it was and false is returned (with the
// reason in *error when given).
bool writeFileAtomically(const QString& path, const std::vector<uint8_t>& bytes, QString* error = nullptr);

// The same replacement without waiting for the disk: for copies that are
// rebuilt from their source whenever they differ from it, so a copy torn by a
// power cut is mended at the next start. The old file stays until the new one
// is complete.
bool replaceFileUnsynced(const QString& path, const std::vector<uint8_t>& bytes, QString* error = nullptr);

} // namespace vplat
