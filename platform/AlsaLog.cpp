/*
 * Formats each ALSA error message into one debug-log line, through a handler that is registered
 * with the library at most once per process.
 */
#include "platform/AlsaLog.h"

#include <alsa/asoundlib.h>

#include <QDebug>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace vplat {

namespace {

void alsaError(const char* file, int line, const char* function, int, const char* fmt, ...)
{
    // vsnprintf cuts a longer message to 511 characters and still terminates it.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    qDebug().noquote() << "ALSA:" << text << "(" << (function ? function : "") << (file ? file : "") << line
                       << ")";
}

} // namespace

void routeAlsaErrorsToLog()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&alsaError); });
}

} // namespace vplat
