#pragma once
// The one check of a bank name typed by the player: the name becomes the
// file names <name>.vl2 and <name>.colors in the bank folder, so it must name
// a file there and nothing else.

#include <QChar>
#include <QString>

namespace banknames {

// The longest file name the file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

// True for a name that makes two plain files in the bank folder: not empty,
// not "." or "..", no '/' or '\\', no NUL or other control character, and
// "<name>.colors" (the longer of the two) at most 255 bytes in UTF-8.
// Blanks and dots are allowed ("Bass.lines", " lead ", ".x").
inline bool isValidBankName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return (name + QStringLiteral(".colors")).toUtf8().size() <= kMaxFileNameBytes;
}

} // namespace banknames
