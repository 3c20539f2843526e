#pragma once
// The debug log the interface tests keep, and the message handler that
// fails the running test on the Qt warnings that mean a fault. One place for
// the mains of the desktop and the touch-view tests, which differ only in
// the warnings they fail on.
//
// Thread contract: the handler may run on any thread (Qt calls it where the
// message is written); the log is kept under a mutex.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <vector>

namespace uitest {

namespace logdetail {

inline std::mutex& mutex()
{
    static std::mutex m;
    return m;
}

inline QStringList& lines()
{
    static QStringList l;
    return l;
}

// Set once by installLog(), before any message can arrive.
inline std::vector<QLatin1String>& faults()
{
    static std::vector<QLatin1String> f;
    return f;
}

inline void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        for (const QLatin1String& fault : faults())
            if (msg.contains(fault))
                ADD_FAILURE() << "Qt warning: " << msg.toStdString();
    }
    std::lock_guard<std::mutex> lock(mutex());
    lines() << msg;
}

} // namespace logdetail

// Keeps every message from now on; a warning (or worse) that contains one of
// `faults` fails the running test. Call before the application is built.
inline void installLog(std::initializer_list<const char*> faults)
{
    for (const char* f : faults)
        logdetail::faults().emplace_back(f);
    qInstallMessageHandler(&logdetail::handler);
}

// Every message since the last clearLog().
inline QStringList log()
{
    std::lock_guard<std::mutex> lock(logdetail::mutex());
    return logdetail::lines();
}

inline void clearLog()
{
    std::lock_guard<std::mutex> lock(logdetail::mutex());
    logdetail::lines().clear();
}

} // namespace uitest
