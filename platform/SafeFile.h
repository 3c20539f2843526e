#pragma once
// Whole-file reading with a size bound, and saving that never destroys the
// old file before the new one is complete (the new content goes to a
// temporary file that replaces the old one only after it was written in full).

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vplat {

// Reads the whole file. Returns nothing when it cannot be opened, is not a
// regular file, is larger than maxBytes, or a read fails.
std::optional<std::vector<uint8_t>> readWholeFile(const QString& path, qint64 maxBytes = qint64(1) << 31);

// Writes bytes to path through a temporary file in the same folder. On any
// failure the old file is left as it was and false is returned (with the
// reason in *error when given).
bool writeFileAtomically(const QString& path, const std::vector<uint8_t>& bytes, QString* error = nullptr);

} // namespace vplat
