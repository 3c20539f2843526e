#pragma once
// The program's built-in content (":/maps/", ...) lives in a static library;
// call initResources() once before the first use of ":/" paths.

namespace velmora {

void initResources();

} // namespace velmora
