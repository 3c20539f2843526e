// The learn core fed from MidiFile: whatever the file, the note lists are
// sorted and the windows agree with a brute-force reading of the lists.

#include "learn/LearnCore.h"
#include "midifile/MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A null buffer puts the stream in a bad state, so anything printed to it is dropped.
    std::cerr.rdbuf(nullptr);
    return 0;
}

namespace {

// Up to firstEnd + 7 the answer must be the first note. After that it is the first note in list
// order whose span, widened by 7 ticks, holds the tick: a note at 100 of length 50 answers for
// ticks 93 to 156.
bool referenceHas(const LearnCore::NoteList& l, uint32_t tick, const Note& got)
{
    // Signed 64-bit keeps ticks below 7 negative; in uint32_t they would wrap to huge values and
    // miss this branch.
    if (int64_t(tick) - 7 <= int64_t(l.firstEnd))
        return got.start == l.notes.front().start && got.length == l.notes.front().length;
    for (const Note& n : l.notes)
        if (uint64_t(n.start) <= uint64_t(tick) + 7 && uint64_t(n.start) + n.length + 7 > tick)
            return n.start == got.start && n.length == got.length && n.key == got.key;
    return false;
}

bool referenceEmpty(const LearnCore::NoteList& l, uint32_t tick)
{
    if (int64_t(tick) - 7 <= int64_t(l.firstEnd))
        return false;
    for (const Note& n : l.notes)
        if (uint64_t(n.start) <= uint64_t(tick) + 7 && uint64_t(n.start) + n.length + 7 > tick)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    MidiFile file;
    file.read(in);
    if (!file.status())
        return 0;
    LearnCore core;
    core.beginLoad();
    const bool tempo = core.load(file, nullptr);
    // The negated comparison makes a NaN tempo fail too. A load that returns false must leave 120.
    if (!(core.getTempo() > 0.0) || (!tempo && core.getTempo() != 120.0))
        __builtin_trap();

    for (int list = 0; list < LearnCore::kListCount; ++list) {
        const LearnCore::NoteList& l = core.list(list);
        for (size_t i = 1; i < l.notes.size(); ++i)
            if (l.notes[i - 1].start > l.notes[i].start)
                __builtin_trap();
        // The reference functions read front(), so an empty list must not reach them.
        if (l.notes.empty()) {
            if (!core.getCurrent(100, list).notes.empty())
                __builtin_trap();
            continue;
        }
        // Ticks around every note boundary, and a few beyond.
        std::vector<uint32_t> ticks = {0, 1, 7, 8, 0xFFFFFFFFu};
        for (const Note& n : l.notes) {
            for (int64_t d : {-8, -7, -1, 0, 1, 7, 8}) {
                // The cast may wrap: start 0 with -8 gives 0xFFFFFFF8, which is still a tick to
                // try.
                ticks.push_back(static_cast<uint32_t>(int64_t(n.start) + d));
                ticks.push_back(static_cast<uint32_t>(int64_t(n.start) + n.length + d));
            }
            // Each tick costs a scan of the list, so a long one stops after 143 notes (5 + 14 *
            // 143 = 2007 ticks).
            if (ticks.size() > 2000)
                break;
        }
        for (uint32_t tick : ticks) {
            const MidiWindow w = core.getCurrent(tick, list);
            if (w.notes.size() > 1)
                __builtin_trap();
            if (w.notes.empty() ? !referenceEmpty(l, tick) : !referenceHas(l, tick, w.notes[0]))
                __builtin_trap();
            // Wraps near the top: tick 0xFFFFFFFF gives 99, so the end can lie before the start.
            const uint32_t to = tick + 100u;
            const MidiWindow r = core.getWindow(tick, to, list);
            for (const Note& n : r.notes)
                if (!(n.start < to && uint64_t(n.start) + n.length >= tick))
                    __builtin_trap();
        }
    }
    return 0;
}
