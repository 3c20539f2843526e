#include "tools/contentgen/FluidRenderer.h"
#include "tools/contentgen/Instruments.h"
#include "tools/contentgen/Songs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace contentgen;

int main(int argc, char** argv)
{
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--soundfont") && i + 1 < argc)
            soundFont = argv[++i];
        else if (!std::strcmp(argv[i], "--report") && i + 1 < argc)
            only = argv[++i];
    }
    if (only == "songs") {
        for (const Song& s : builtInSongs()) {
            std::printf("%-14s %6.2f bpm (%06x) %3d bars %6.1f s frames %llu\n", s.folder.c_str(), s.bpm(), s.microsPerQuarter, s.bars,
                        double(s.lengthFrames()) / kRate, (unsigned long long)s.lengthFrames());
            for (const SongPart& p : s.parts)
                std::printf("    %-14s %-20s notes %4zu samples %zu\n", p.stem.c_str(), p.instrument.c_str(), p.notes.size(),
                            p.recipe.kind == SoundKind::DrumKit ? p.recipe.hits.size() : p.recipe.notes.size());
        }
        return 0;
    }
    FluidRenderer fluid(soundFont);
    if (!fluid.ok()) {
        std::fprintf(stderr, "contentgen: cannot load %s\n", soundFont.c_str());
        return 1;
    }
    for (const InstrumentRecipe& r : presetRecipes()) {
        if (!only.empty() && r.name != only)
            continue;
        GenInstrument inst;
        try {
            inst = buildInstrument(r, &fluid);
        } catch (const std::exception& e) {
            std::printf("%s FAILED: %s\n", r.name.c_str(), e.what());
            continue;
        }
        for (const GenSample& s : inst.samples) {
            const float seam = s.looped ? seamStep(s.frames, s.loop) : 0.0f;
            const float step = s.looped ? largestStep(s.frames, s.loop.start, s.loop.end) : 0.0f;
            std::printf("%-24s note %3d f0 %9.3f (%+6.1f c) frames %7zu loop %zu..%zu seam %.4f step %.4f peak %.3f dc %.5f\n",
                        s.name.c_str(), s.note, s.baseFrequency, centsBetween(s.baseFrequency, noteFrequency(s.note)),
                        s.frames.size(), s.loop.start, s.loop.end, seam, step, peakOf(s.frames), dcOffset(s.frames));
        }
    }
    return 0;
}
