#pragma once
// The ALSA library prints its own errors to standard error, for instance
// every failed look for a sequencer or a sound card on a machine without
// them. Routed here, they go to the debug log like the program's other
// platform messages.

namespace vplat {

// Installs the route once for the whole process; later calls do nothing.
void routeAlsaErrorsToLog();

} // namespace vplat
