/*
 * Measures finished content by decoding the files again, so the figures include whatever encoding
 * did to the sound. Presets and songs take separate paths that share the file loading and level
 * helpers. A preset is judged from its stored samples and from notes rendered through the sampler;
 * a song is judged from its decoded stems, their sum and its note list. Most figures keep the
 * worst value met so far, often with the name of the sample or part behind it. An instrument or
 * stem that cannot be decoded ends the measurement with an exception.
 */
#include "tools/contentgen/ContentReport.h"

#include "tools/contentgen/ContentWriter.h"
#include "tools/contentgen/Loudness.h"
#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/OpusPacketStream.h"
#include "sound/tracks/StemFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>

namespace contentgen {

namespace {

// A file that cannot be opened gives the same empty vector as an empty file, so callers have only
// the decoder's verdict to go by.
std::vector<uint8_t> bytesOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

GenInstrument instrumentAt(const QString& path)
{
    const auto d = InstrumentCodec::read(bytesOf(path), InstrumentForm::Opus);
    if (!d)
        throw std::runtime_error("cannot read " + path.toStdString());
    GenInstrument inst;
    inst.mode = d->mode;
    inst.envelope = {d->envelope.attack, d->envelope.decay, d->envelope.sustain, d->envelope.release};
    inst.reverb = {d->reverb.roomSize, d->reverb.damp, d->reverb.width, d->reverb.mix};
    for (std::size_t i = 0; i < d->samples.size(); ++i) {
        const VelmoraSampleMemory& m = d->samples[i];
        GenSample s;
        s.frames = m.frames;
        s.baseFrequency = m.baseFrequency;
        s.looped = m.loop.loop != 0;
        // Negative loop points are raised to 0 first, since converting -1 to an unsigned size
        // would give a huge position.
        s.loop = {std::size_t(std::max(0, m.loop.loopStart)), std::size_t(std::max(0, m.loop.loopEnd))};
        s.note = m.note;
        s.name = m.name.toStdString();
        s.volume = i < d->volumes.size() ? d->volumes[i] : 1.0f;
        inst.samples.push_back(std::move(s));
    }
    return inst;
}

// Converts an amplitude ratio. The floor of 1e-10 makes silence come out as -200 dB, the value the
// figures also use for "nothing measured".
double db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-10)); }

// Sorts its own copy, so the caller's list keeps its order. With an even count the upper middle
// value is taken: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The level of the sample's end, before its last fade, against its peak.
double rawEndLevelOf(const Frames& f)
{
    // The window is 10 ms long: it opens 50 ms before the end and closes 40 ms before it.
    const std::size_t a = std::size_t(0.05 * kRate), b = std::size_t(0.04 * kRate);
    if (f.size() <= a)
        return -200.0;
    float level = 0.0f;
    for (std::size_t i = f.size() - a; i < f.size() - b; ++i)
        level = std::max({level, std::fabs(f[i].first), std::fabs(f[i].second)});
    return db(double(level) / std::max(1e-9f, peakOf(f)));
}

// As above, where it tells: a hit shorter than 0.3 s has died away within
// the shortest length a sample keeps.
double endLevelOf(const Frames& f)
{
    return f.size() < std::size_t(0.3 * kRate) ? -200.0 : rawEndLevelOf(f);
}

// Keys 0 to 6 go up from C4 and 7 to 11 go below it: 6 gives 66, 7 gives 60 + 7 - 12 = 55.
int tonicNearC4(int key) { return 60 + key - (key > 6 ? 12 : 0); }

double rmsOf(const std::vector<float>& m, long from, long to)
{
    // Windows around a note may reach past either end of the stem. They are cut to what exists,
    // and one with nothing left counts as silence.
    from = std::max(0L, from);
    to = std::min(long(m.size()), to);
    double e = 0.0;
    for (long i = from; i < to; ++i)
        e += double(m[std::size_t(i)]) * m[std::size_t(i)];
    return to > from ? std::sqrt(e / double(to - from)) : 0.0;
}

} // namespace

PresetFigures presetFigures(const QString& file, const std::string& name, bool eachSample)
{
    const GenInstrument inst = instrumentAt(file);
    PresetFigures f;
    f.name = name;
    f.kit = inst.mode == 1;
    // The code below takes the first and last sample, so an empty instrument must leave here with
    // default figures.
    if (inst.samples.empty())
        return f;
    std::vector<double> hits;
    if (f.kit) {
        for (const GenSample& s : inst.samples)
            hits.push_back(playedLoudness(s));
        f.loudness = median(hits);
        // Distance counts in both directions: hits at -20, -18 and -15 have the median -18 and a
        // spread of 3.
        for (double h : hits)
            f.hitSpread = std::max(f.hitSpread, std::fabs(h - f.loudness));
        f.shortestCrash = 1e9;
        for (const GenSample& s : inst.samples)
            if (s.name.find("crash") != std::string::npos)
                f.shortestCrash = std::min(f.shortestCrash, double(s.frames.size()) / kRate);
        if (f.shortestCrash == 1e9)
            f.shortestCrash = 0.0;
    } else {
        const GenSample* c4 = &inst.samples.front();
        for (const GenSample& s : inst.samples)
            if (std::abs(s.note - 60) < std::abs(c4->note - 60))
                c4 = &s;
        f.loudness = playedLoudness(*c4);
        // Tries two keys beyond the outer samples, within 21 to 108: samples from 48 to 72 give
        // keys 46 to 74. This relies on the samples being stored in rising note order.
        const int low = std::max(21, inst.samples.front().note - 2), high = std::min(108, inst.samples.back().note + 2);
        double previous = 0.0;
        for (int key = low; key <= high; ++key) {
            const double l = loudestMoment(renderLiveNote(inst, key, 100, 1.0, 0.3));
            if (std::getenv("VELMORA_CONTENT_KEYS"))
            {
                const double hz = noteFrequency(key);
                // Nearness is measured in Hz, not semitones: between samples at 220 and 440 Hz the
                // change comes at 330 Hz, above the musical middle. This only feeds the printed
                // line.
                const GenSample* use = &inst.samples.front();
                for (const GenSample& s : inst.samples)
                    if (std::fabs(hz - s.baseFrequency) < std::fabs(hz - use->baseFrequency))
                        use = &s;
                std::fprintf(stderr, "%s %s %.2f %s %.2f\n", name.c_str(), noteName(key).c_str(), l, use->name.c_str(), use->baseFrequency);
            }
            // The lowest key has no neighbour below it, and comparing it with the initial 0 would
            // report a false step.
            if (key > low && std::fabs(l - previous) > f.keyStep) {
                f.keyStep = std::fabs(l - previous);
                f.keyStepAt = key;
            }
            previous = l;
        }
    }
    if (eachSample)
        for (std::size_t i = 0; i < inst.samples.size(); ++i) {
            const GenSample& s = inst.samples[i];
            // Uses the raw end level, so hits under 0.3 s show their real value here although the
            // preset's worst figure passes over them. hits[i] belongs to sample i because both
            // lists were filled in the same order.
            f.samples.push_back({s.name, double(s.frames.size()) / kRate, s.looped ? -200.0 : rawEndLevelOf(s.frames),
                                 f.kit ? hits[i] - f.loudness : playedLoudness(s)});
        }
    for (const GenSample& s : inst.samples) {
        if (!s.looped) {
            const double e = endLevelOf(s.frames);
            if (e > f.endLevel) {
                f.endLevel = e;
                f.endSample = s.name;
            }
            continue;
        }
        const double burst = seamBurstDb(s.frames, s.loop, kRate / s.baseFrequency);
        if (burst > f.seamBurst) {
            f.seamBurst = burst;
            f.seamSample = s.name;
        }
        const std::vector<float> mono = toMono(s.frames);
        const double heard = estimateFundamental(mono, s.loop.start, s.loop.end - s.loop.start, kRate, s.baseFrequency);
        // A loop without a usable pitch counts as 1e9 cents, so it stands out as the worst instead
        // of passing as perfectly tuned.
        const double cents = heard > 0.0 ? std::fabs(centsBetween(heard, s.baseFrequency)) : 1e9;
        if (cents > f.loopCents) {
            f.loopCents = cents;
            f.centsSample = s.name;
        }
    }
    return f;
}

SongFigures songFigures(const QString& folder, const Song& song)
{
    SongFigures f;
    f.folder = song.folder;
    std::vector<Frames> stems;
    for (const SongPart& p : song.parts) {
        const vtracks::StemData d = vtracks::decodeStem(bytesOf(folder + "/" + QString::fromStdString(p.stem) + ".VTRACK"));
        if (d.status != vtracks::StemStatus::Loaded)
            throw std::runtime_error("cannot read the stem " + p.stem + " of " + song.folder);
        // Keeps no more than the declared length: 1000 decoded frames with 960 declared leave 960.
        Frames frames(d.frames.begin(), d.frames.begin() + std::min<std::ptrdiff_t>(d.declaredFrames, std::ptrdiff_t(d.frames.size())));
        stems.push_back(std::move(frames));
    }
    // The first stem sets the length of the mix, so a song needs at least one part. Longer stems
    // are cut and shorter ones add nothing after their end.
    Frames mix(stems[0].size());
    for (const Frames& s : stems)
        for (std::size_t i = 0; i < mix.size() && i < s.size(); ++i) {
            mix[i].first += s[i].first;
            mix[i].second += s[i].second;
        }
    // The peak must be taken before scaling, as it describes full volume; the loudness after it is
    // about 6 dB lower than at full.
    f.fullPeak = peakOf(mix);
    scale(mix, kStartSongVolume);
    f.loudness = integratedLoudness(mix);

    const GenInstrument band = instrumentAt(folder + "/" + QString::fromStdString(song.bandInstrument) + ".vl2");
    const Frames live = renderLiveNote(band, tonicNearC4(song.maps[0].header[2]), 100, 2.0, 1.0);
    f.liveOffset = integratedLoudness(live) - f.loudness;

    for (const Frames& s : stems) {
        const std::size_t n = s.size();
        const auto step = [&](std::size_t a, std::size_t b) {
            return std::max(std::fabs(s[a].first - s[b].first), std::fabs(s[a].second - s[b].second));
        };
        // Steps below -70 dBFS, the codec's own noise around silence, are no steps.
        const float join = step(n - 1, 0), around = std::max({step(n - 2, n - 1), step(0, 1), 3.2e-4f});
        // A loop step of 0.01 beside steps of 0.002 and 0.004 gives 2.5. Each stem needs at least
        // two frames for this.
        f.joinRatio = std::max(f.joinRatio, double(join / around));
    }

    f.firstNoteFrame = 1e18;
    for (const SongPart& p : song.parts)
        for (const SongNote& n : p.notes)
            f.firstNoteFrame = std::min(f.firstNoteFrame, double(song.frameOf(n.tick)));

    for (std::size_t k = 0; k < song.parts.size(); ++k) {
        const SongPart& p = song.parts[k];
        if (!p.held)
            continue;
        const std::vector<float> m = toMono(stems[k]);
        for (const SongNote& n : p.notes) {
            // A change: the new note starts while an earlier one still holds.
            bool bound = false;
            // One tick of gap still counts as bound: a note from tick 0 with length 479 binds one
            // at 480. Notes starting together do not bind each other.
            for (const SongNote& o : p.notes)
                bound |= o.tick < n.tick && o.tick + o.length + 1 >= n.tick;
            if (!bound)
                continue;
            const long at = long(song.frameOf(n.tick));
            const long ms = long(kRate / 1000.0);
            const double before = rmsOf(m, at - 60 * ms, at - 20 * ms), after = rmsOf(m, at + 60 * ms, at + 100 * ms);
            double lowest = 1e9;
            // Slides a 5 ms window in 1 ms steps across the change to find its quietest moment.
            for (long t = at - 20 * ms; t < at + 40 * ms; t += ms)
                lowest = std::min(lowest, rmsOf(m, t, t + 5 * ms));
            // Measures from the quieter side, so moving to a softer note is not itself a drop: 0.2
            // before, 0.1 after and 0.05 at the lowest give 6 dB. If the window after lies past
            // the stem's end, the result is -200 and is ignored.
            const double drop = db(std::min(before, after) / std::max(lowest, 1e-12));
            if (std::getenv("VELMORA_CONTENT_DROPS") && drop > 10.0)
                std::fprintf(stderr, "%s %s tick %u key %d: drop %.1f dB\n", song.folder.c_str(), p.stem.c_str(), n.tick, n.key, drop);
            if (drop > f.heldDrop) {
                f.heldDrop = drop;
                f.heldDropPart = p.stem;
            }
        }
    }
    return f;
}

} // namespace contentgen
