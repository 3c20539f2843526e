#pragma once
// Reading the compiled-in content in the content tests.

#include "sound/tracks/InstrumentCodec.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace builtinfiles {

// The bytes of a resource; none when it is missing.
inline std::vector<uint8_t> resource(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

// An instrument file read as the program reads it; a failure fails the test.
inline InstrumentData instrument(const QString& path)
{
    QString why;
    const auto data = InstrumentCodec::read(resource(path), InstrumentForm::Opus, &why);
    EXPECT_TRUE(data.has_value()) << path.toStdString() << ": " << why.toStdString();
    return data ? *data : InstrumentData{};
}

} // namespace builtinfiles
