// velmora_contentgen: writes the built-in instruments and songs.
//
//   velmora_contentgen [--out DIR] [--only NAME] [--soundfont FILE]
//   velmora_contentgen --report NAME|songs
//
// DIR (default "resources") receives sounds/presets/<preset>.vl2 and
// music/<song>/ with the song's stems, MIDI file, instruments, mappings and
// info.txt. --only writes just the preset or song of that name. The sounds
// of General MIDI programs come from FILE (default the fluid-soundfont-gm
// SoundFont). The same inputs always give the same bytes.

#include "tools/contentgen/ContentWriter.h"
#include "tools/contentgen/FluidRenderer.h"
#include "tools/contentgen/Instruments.h"
#include "tools/contentgen/Songs.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace contentgen;

namespace {

void report(const std::string& only, FluidRenderer& fluid)
{
    for (const InstrumentRecipe& r : presetRecipes()) {
        if (!only.empty() && r.name != only)
            continue;
        GenInstrument inst = buildInstrument(r, &fluid);
        for (const GenSample& s : inst.samples) {
            const float seam = s.looped ? seamStep(s.frames, s.loop) : 0.0f;
            const float step = s.looped ? largestStep(s.frames, s.loop.start, s.loop.end) : 0.0f;
            std::printf("%-24s note %3d f0 %9.3f (%+6.1f c) frames %7zu loop %zu..%zu seam %.4f step %.4f peak %.3f\n",
                        s.name.c_str(), s.note, s.baseFrequency, centsBetween(s.baseFrequency, noteFrequency(s.note)),
                        s.frames.size(), s.loop.start, s.loop.end, seam, step, peakOf(s.frames));
        }
    }
}

void reportSongs()
{
    for (const Song& s : builtInSongs()) {
        std::printf("%-14s %6.2f bpm (%06x) %3d bars %5.1f s\n", s.folder.c_str(), s.bpm(), s.microsPerQuarter, s.bars,
                    double(s.lengthFrames()) / kRate);
        for (const SongPart& p : s.parts)
            std::printf("    %-14s %-20s notes %4zu\n", p.stem.c_str(), p.instrument.c_str(), p.notes.size());
    }
}

bool writePresets(const QString& dir, const std::string& only, NoteSource& source)
{
    bool ok = true;
    for (const InstrumentRecipe& r : presetRecipes()) {
        if (!only.empty() && r.name != only)
            continue;
        std::printf("preset %s\n", r.name.c_str());
        const GenInstrument inst = buildInstrument(r, &source);
        ok &= writeBytes(dir + "/" + QString::fromStdString(r.name) + ".vl2", instrumentBytes(inst, InstrumentStyle::Preset));
    }
    if (only.empty() || only == "userbank")
        ok &= writeBytes(dir + "/userbank.vl2", userBankBytes());
    return ok;
}

bool writeSong(const QString& root, const Song& song, NoteSource& source)
{
    std::printf("song %s\n", song.folder.c_str());
    const QString dir = root + "/" + QString::fromStdString(song.folder);
    bool ok = true;
    GenInstrument band = buildInstrument(song.bandRecipe, &source);
    ok &= writeBytes(dir + "/" + QString::fromStdString(song.bandInstrument) + ".vl2", instrumentBytes(band, InstrumentStyle::Song));

    std::vector<Frames> stems;
    for (const SongPart& p : song.parts) {
        GenInstrument inst = buildInstrument(p.recipe, &source);
        inst.name = p.instrument;
        ok &= writeBytes(dir + "/" + QString::fromStdString(p.instrument) + ".vl2", instrumentBytes(inst, InstrumentStyle::Song));
        stems.push_back(renderPart(song, p, inst));
    }
    // One gain for the whole song: the loudest stem stays clear of clipping,
    // and so does the band with every stem on at the player's half volume.
    float loudest = 0.0f, mixPeak = 0.0f;
    for (std::size_t i = 0; i < stems[0].size(); ++i) {
        float l = 0.0f, r = 0.0f;
        for (const Frames& s : stems) {
            loudest = std::max({loudest, std::fabs(s[i].first), std::fabs(s[i].second)});
            l += 0.5f * s[i].second;
            r += 0.5f * s[i].first;
        }
        mixPeak = std::max({mixPeak, std::fabs(l), std::fabs(r)});
    }
    const float gain = std::min(0.85f / std::max(loudest, 1e-6f), 0.9f / std::max(mixPeak, 1e-6f));
    for (std::size_t k = 0; k < stems.size(); ++k)
        std::printf("    %-14s peak %.3f\n", song.parts[k].stem.c_str(), peakOf(stems[k]));
    std::printf("    gain %.3f\n", gain);
    for (std::size_t k = 0; k < stems.size(); ++k) {
        scale(stems[k], gain);
        ok &= writeBytes(dir + "/" + QString::fromStdString(song.parts[k].stem) + ".VTRACK", stemBytes(stems[k]));
    }
    ok &= writeBytes(dir + "/" + QString::fromStdString(song.folder) + ".mid", midiBytes(song));
    for (const SongMap& m : song.maps)
        ok &= writeBytes(dir + "/" + QString::fromStdString(m.file) + ".vls", mapBytes(m));
    ok &= writeBytes(dir + "/info.txt", infoBytes(song));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::string only, reportName;
    QString out = "resources";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--soundfont") && i + 1 < argc)
            soundFont = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
            out = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--report") && i + 1 < argc)
            reportName = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--out DIR] [--only NAME] [--soundfont FILE] | --report NAME|songs\n", argv[0]);
            return 2;
        }
    }
    if (reportName == "songs") {
        reportSongs();
        return 0;
    }
    FluidRenderer fluid(soundFont);
    if (!fluid.ok()) {
        std::fprintf(stderr, "contentgen: cannot load the SoundFont %s\n", soundFont.c_str());
        return 1;
    }
    try {
        if (!reportName.empty()) {
            report(reportName == "all" ? std::string() : reportName, fluid);
            return 0;
        }
        bool ok = true;
        bool matched = only.empty();
        for (const InstrumentRecipe& r : presetRecipes())
            matched |= r.name == only;
        matched |= only == "userbank";
        if (only.empty() || matched)
            ok &= writePresets(out + "/sounds/presets", only, fluid);
        for (const Song& s : builtInSongs())
            if (only.empty() || s.folder == only) {
                ok &= writeSong(out + "/music", s, fluid);
                matched = true;
            }
        if (!matched) {
            std::fprintf(stderr, "contentgen: no preset or song named %s\n", only.c_str());
            return 2;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contentgen: %s\n", e.what());
        return 1;
    }
}
