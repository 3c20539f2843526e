// velmora_contentgen: writes the built-in instruments and songs.
//
//   velmora_contentgen [--out DIR] [--only NAME] [--soundfont FILE]
//   velmora_contentgen [--out DIR] --report NAME|presets|songs|all
//
// DIR (default "resources") receives sounds/presets/<preset>.vl2 and
// music/<song>/ with the song's stems, MIDI file, instruments, mappings and
// info.txt. --only writes just the preset or song of that name. --report
// prints what the player hears of the content in DIR: the loudness of each
// preset and song, the band instrument played live against its song, key
// steps, sample ends, loop seams and pitch, stem joins and held parts; a
// preset named on its own also gets a line for each sample. The sounds
// of General MIDI programs come from FILE (default the fluid-soundfont-gm
// SoundFont). The same inputs always give the same bytes.

#include "tools/contentgen/ContentReport.h"
#include "tools/contentgen/ContentWriter.h"
#include "tools/contentgen/FluidRenderer.h"
#include "tools/contentgen/Instruments.h"
#include "tools/contentgen/Loudness.h"
#include "tools/contentgen/Songs.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace contentgen;

namespace {

// The figures of the written content under `dir`: the presets and songs
// named `only`, or all of them when it is "all".
void report(const QString& dir, const std::string& only)
{
    bool header = false;
    for (const InstrumentRecipe& r : presetRecipes()) {
        if (only != "all" && only != "presets" && r.name != only)
            continue;
        if (!header) {
            std::printf("%-22s %9s %7s %14s %22s %22s %20s %8s\n", "preset", "LUFS", "hits", "key step", "end (dB of peak)",
                        "seam >5k (dB)", "loop pitch (c)", "crash");
            header = true;
        }
        // One preset asked for by name: each of its samples too.
        const bool eachSample = only == r.name;
        const PresetFigures f =
            presetFigures(dir + "/sounds/presets/" + QString::fromStdString(r.name) + ".vl2", r.name, eachSample);
        char step[32] = "-", hits[16] = "-", crash[16] = "-";
        if (f.kit) {
            std::snprintf(hits, sizeof hits, "%.1f", f.hitSpread);
            if (f.shortestCrash > 0.0)
                std::snprintf(crash, sizeof crash, "%.1f s", f.shortestCrash);
        } else {
            std::snprintf(step, sizeof step, "%.1f at %s", f.keyStep, noteName(f.keyStepAt).c_str());
        }
        std::printf("%-22s %9.1f %7s %14s %8.1f %-13s %8.1f %-13s %6.1f %-13s %8s\n", f.name.c_str(), f.loudness, hits, step,
                    f.endLevel, f.endSample.c_str(), f.seamBurst, f.seamSample.c_str(), f.loopCents, f.centsSample.c_str(), crash);
        if (eachSample) {
            std::printf("    %-22s %8s %18s %16s\n", "sample", "length", "end (dB of peak)", f.kit ? "LU from median" : "LUFS");
            for (const SampleFigures& s : f.samples) {
                char end[16] = "loop";
                if (s.endLevel > -200.0)
                    std::snprintf(end, sizeof end, "%.1f", s.endLevel);
                std::printf("    %-22s %6.2f s %18s %16.1f\n", s.name.c_str(), s.seconds, end, s.loudness);
            }
        }
    }
    header = false;
    for (const Song& s : builtInSongs()) {
        if (only != "all" && only != "songs" && s.folder != only)
            continue;
        if (!header) {
            std::printf("%-14s %7s %6s %8s %9s %6s %10s %20s\n", "song", "bpm", "LUFS", "live dB", "full peak", "join",
                        "first note", "held drop (dB)");
            header = true;
        }
        const SongFigures f = songFigures(dir + "/music/" + QString::fromStdString(s.folder), s);
        std::printf("%-14s %7.2f %6.1f %+8.1f %9.3f %6.2f %10.0f %8.1f %s\n", f.folder.c_str(), s.bpm(), f.loudness, f.liveOffset,
                    f.fullPeak, f.joinRatio, f.firstNoteFrame, f.heldDrop, f.heldDropPart.c_str());
    }
}

bool writePresets(const QString& dir, const std::string& only, NoteSource& source)
{
    bool ok = true;
    for (const InstrumentRecipe& r : presetRecipes()) {
        if (!only.empty() && r.name != only)
            continue;
        std::printf("preset %s\n", r.name.c_str());
        GenInstrument inst = buildInstrument(r, &source);
        matchKeysLive(inst);
        ok &= writeBytes(dir + "/" + QString::fromStdString(r.name) + ".vl2", instrumentBytes(inst, InstrumentStyle::Preset));
    }
    if (only.empty() || only == "userbank")
        ok &= writeBytes(dir + "/userbank.vl2", userBankBytes());
    return ok;
}

// The song's mix as the player first hears it: every stem at volume 1.0,
// the main volume where the program starts.
Frames startMix(const std::vector<Frames>& stems, float gain)
{
    Frames mix(stems.empty() ? 0 : stems[0].size());
    for (const Frames& s : stems)
        for (std::size_t i = 0; i < mix.size() && i < s.size(); ++i) {
            mix[i].first += s[i].first * gain * kStartSongVolume;
            mix[i].second += s[i].second * gain * kStartSongVolume;
        }
    return mix;
}

// One gain for the whole song: its mix at the player's start volumes at
// kSongLoudness, where the band's instrument played live sits just above
// it, unless the mix with the main volume at full would clip.
float songGain(const std::vector<Frames>& stems)
{
    float gain = gainToward(integratedLoudness(startMix(stems, 1.0f)), kSongLoudness);
    const float fullPeak = peakOf(startMix(stems, gain)) / kStartSongVolume;
    if (fullPeak > kPeakCeiling)
        gain *= kPeakCeiling / fullPeak;
    return gain;
}

bool writeSong(const QString& root, const Song& song, NoteSource& source)
{
    std::printf("song %s\n", song.folder.c_str());
    const QString dir = root + "/" + QString::fromStdString(song.folder);
    bool ok = true;
    GenInstrument band = buildInstrument(song.bandRecipe, &source);
    matchKeysLive(band);
    ok &= writeBytes(dir + "/" + QString::fromStdString(song.bandInstrument) + ".vl2", instrumentBytes(band, InstrumentStyle::Song));

    std::vector<Frames> stems;
    for (const SongPart& p : song.parts) {
        GenInstrument inst = buildInstrument(p.recipe, &source);
        matchKeysLive(inst);
        inst.name = p.instrument;
        ok &= writeBytes(dir + "/" + QString::fromStdString(p.instrument) + ".vl2", instrumentBytes(inst, InstrumentStyle::Song));
        stems.push_back(renderPart(song, p, inst));
    }
    const float gain = songGain(stems);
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
    // The engine's own log lines tell nothing about the content.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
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
            std::fprintf(stderr, "usage: %s [--out DIR] [--only NAME] [--soundfont FILE] | [--out DIR] --report NAME|presets|songs|all\n", argv[0]);
            return 2;
        }
    }
    try {
        if (!reportName.empty()) {
            report(out, reportName);
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contentgen: %s\n", e.what());
        return 1;
    }
    FluidRenderer fluid(soundFont);
    if (!fluid.ok()) {
        std::fprintf(stderr, "contentgen: cannot load the SoundFont %s\n", soundFont.c_str());
        return 1;
    }
    try {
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
