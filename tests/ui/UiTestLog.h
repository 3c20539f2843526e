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

namespace uitestlog {

namespace detail {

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

// Set once by install(), before any message can arrive.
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

} // namespace detail

// Keeps every message from now on; a warning (or worse) that contains one of
// `faults` fails the running test. Call before the application is built.
inline void install(std::initializer_list<const char*> faults)
{
    for (const char* f : faults)
        detail::faults().emplace_back(f);
    qInstallMessageHandler(&detail::handler);
}

// Every message since the last clear().
inline QStringList lines()
{
    std::lock_guard<std::mutex> lock(detail::mutex());
    return detail::lines();
}

inline void clear()
{
    std::lock_guard<std::mutex> lock(detail::mutex());
    detail::lines().clear();
}

} // namespace uitestlog
