// Feeds arbitrary bytes to MidiFile::read (binary, or the binasc text
// fallback), then works the result: join, link, tick conversions, copies.

#include "midifile/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::cerr.rdbuf(nullptr); // the reader's reports are not wanted here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MidiFile file;
    const int result = file.read(in);
    if (result != file.status())
        __builtin_trap();
    if (file.getNumTracks() < 1)
        __builtin_trap();

    // Writing what was read is stable: write(read(write(x))) == write(x).
    std::ostringstream first;
    if (file.write(first) == 1) {
        std::istringstream again(first.str());
        MidiFile reread;
        if (reread.read(again) != 1)
            __builtin_trap();
        std::ostringstream second;
        if (reread.write(second) != 1 || second.str() != first.str())
            __builtin_trap();
    }

    MidiFile copy(file);
    copy.deltaTicks();
    copy.joinTracks();
    copy.absoluteTicks();
    copy[0].linkNotePairs();

    file.joinTracks();
    const MidiEventList& joined = file[0];
    for (int i = 1; i < joined.size(); ++i)
        if (joined[i - 1].tick > joined[i].tick)
            __builtin_trap(); // the joined list is in time order
    file[0].linkNotePairs();
    for (int i = 0; i < file[0].size(); ++i) {
        const MidiEvent& e = file[0][i];
        if (e.isLinked() && e.getLinkedEvent()->getLinkedEvent() != &e)
            __builtin_trap();
        (void)e.getTickDuration();
    }
    return 0;
}
