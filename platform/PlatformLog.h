#pragma once
// Log categories of the platform layer shared by more than one file.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMidiPlatform) // "velmora.midi"
Q_DECLARE_LOGGING_CATEGORY(lcJack)         // "velmora.jack"

namespace vplat {

// Sends libjack's error and information messages to the debug log.
void routeJackMessagesToLog();

} // namespace vplat
