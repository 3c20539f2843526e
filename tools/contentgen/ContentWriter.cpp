#include "tools/contentgen/ContentWriter.h"

#include "tools/contentgen/Loudness.h"

#include "core/MappingFile.h"
#ifndef VELMORA_CONTENTGEN_NO_MIDI_WRITE
#include "midifile/MidiFile.h"
#endif
#include "platform/ByteIO.h"
#include "platform/AudioBackends.h"
#include "platform/FakeAudioInput.h"
#include "platform/ManualAudioOutput.h"
#include "platform/SafeFile.h"
#include "sound/VelmoraAudioEngine.h"
#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/OpusPacketStream.h"
#include "sound/tracks/StemFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace contentgen {

namespace {

VelmoraEnvelope toEnvelope(const Envelope& e) { return VelmoraEnvelope{e.attack, e.decay, e.sustain, e.release}; }
VelmoraSamplerReverb toReverb(const Reverb& r) { return VelmoraSamplerReverb{r.roomSize, r.damp, r.width, r.mix}; }

InstrumentData toData(const GenInstrument& inst, InstrumentStyle style)
{
    InstrumentData d;
    d.mode = inst.mode;
    for (std::size_t i = 0; i < inst.samples.size(); ++i) {
        const GenSample& g = inst.samples[i];
        VelmoraSampleMemory m;
        m.frames = g.frames;
        m.baseFrequency = g.baseFrequency;
        m.loop = VelmoraSamplerLoopInfo{g.looped ? 1 : 0, int32_t(g.loop.start), int32_t(g.loop.end)};
        m.name = QString::fromStdString(g.name);
        m.note = g.note;
        m.start = 0;
        m.id = int32_t(i);
        m.volume = g.volume;
        d.samples.push_back(std::move(m));
        d.volumes.push_back(g.volume);
    }
    d.hasIdFeed = true;
    d.idFeed = int32_t(inst.samples.size());
    d.hasEnvelopeReverb = true;
    d.envelope = toEnvelope(inst.envelope);
    d.reverb = toReverb(inst.reverb);
    d.hasVolumes = true;
    if (style == InstrumentStyle::Song) {
        d.hasWheelMode = true;
        d.wheelMode = VelmoraModwheelNone;
        vplat::LeWriter w;
        w.f32(1.0f);
        d.trailing = w.data();
    }
    return d;
}

} // namespace

std::vector<uint8_t> instrumentBytes(const GenInstrument& source, InstrumentStyle style)
{
    // What the player hears is the decoded audio: its peaks may overshoot a
    // little, and its loop seams are where the coding noise differs. Both
    // are checked on a decoded copy and mended: the level by scaling before
    // encoding again, the loops by moving their points, which leaves the
    // audio bytes as they are.
    GenInstrument inst = source;
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto bytes = InstrumentCodec::write(toData(inst, style), InstrumentForm::Opus);
        if (!bytes)
            throw std::runtime_error("encoding " + inst.name + " failed");
        const auto decoded = InstrumentCodec::read(*bytes, InstrumentForm::Opus);
        if (!decoded || decoded->samples.size() != inst.samples.size())
            throw std::runtime_error("decoding " + inst.name + " failed");
        float peak = 0.0f;
        for (const VelmoraSampleMemory& m : decoded->samples)
            peak = std::max(peak, peakOf(m.frames));
        if (peak > 0.89f && attempt < 3) {
            for (GenSample& s : inst.samples)
                scale(s.frames, 0.85f / peak);
            continue;
        }
        bool moved = false;
        for (std::size_t i = 0; i < inst.samples.size(); ++i) {
            GenSample& s = inst.samples[i];
            if (!s.looped)
                continue;
            const LoopPoints better = refineLoop(decoded->samples[i].frames, s.loop, kRate / s.baseFrequency);
            if (better.start != s.loop.start || better.end != s.loop.end) {
                s.loop = better;
                moved = true;
            }
        }
        if (!moved)
            return *bytes;
        bytes = InstrumentCodec::write(toData(inst, style), InstrumentForm::Opus);
        if (!bytes)
            throw std::runtime_error("encoding " + inst.name + " failed");
        return *bytes;
    }
    throw std::runtime_error("levelling " + inst.name + " failed");
}

std::vector<uint8_t> userBankBytes()
{
    InstrumentData d;
    d.mode = VelmoraSamplerModeOneShot;
    d.hasIdFeed = true;
    d.idFeed = 0;
    d.hasEnvelopeReverb = true;
    d.envelope = VelmoraEnvelope{5, 20, 0.9f, 20};
    d.reverb = VelmoraSamplerReverb{0.3f, 0.7f, 0.5f, -1.0f};
    d.hasVolumes = true;
    auto bytes = InstrumentCodec::write(d, InstrumentForm::Opus);
    if (!bytes)
        throw std::runtime_error("encoding the user bank failed");
    return *bytes;
}

std::vector<uint8_t> mapBytes(const SongMap& map)
{
    VelmoraSensorsState state;
    state.stateIndex = map.header[1];
    state.key = map.header[2];
    state.headerWord = map.header[3];
    state.scaleSize = map.header[4];
    state.octave = map.header[5];
    state.scalePreset = VelmoraPresetScale(map.header[6]);
    for (int i = 0; i < 24; ++i) {
        const MapNode& n = map.nodes[std::size_t(i)];
        VelmoraSensorNode node;
        node.index = i;
        node.type = VelmoraSensorNodeType(n.type);
        node.action = n.action;
        node.control = n.control;
        node.note = n.note;
        node.extra = n.extra;
        state.nodes.push_back(node);
    }
    return MappingFile::encode(state, map.header[0]);
}

std::vector<uint8_t> midiBytes(const Song& song)
{
#ifdef VELMORA_CONTENTGEN_NO_MIDI_WRITE
    throw std::runtime_error("this build has no MIDI file writer: " + song.folder);
#else
    MidiFile midi;
    midi.setTicksPerQuarterNote(kTicksPerQuarter);
    midi.addTrack(5);
    midi.addTrackName(0, 0, song.title);
    // The tempo as its three bytes, so the file holds exactly the value whose
    // bytes were chosen small.
    std::vector<unsigned char> tempo = {(unsigned char)((song.microsPerQuarter >> 16) & 0xff),
                                        (unsigned char)((song.microsPerQuarter >> 8) & 0xff),
                                        (unsigned char)(song.microsPerQuarter & 0xff)};
    midi.addMetaEvent(0, 0, 0x51, tempo);
    std::vector<unsigned char> meter = {(unsigned char)song.beatsPerBar, 2, 24, 8};
    midi.addMetaEvent(0, 0, 0x58, meter);
    for (int t = 0; t < 5; ++t) {
        const SongPart& p = song.parts[std::size_t(t)];
        midi.addTrackName(t + 1, 0, p.stem.substr(p.stem.find('_') + 1));
        for (const SongNote& n : p.notes) {
            midi.addNoteOn(t + 1, int(n.tick), p.channel, n.key, n.velocity);
            midi.addNoteOff(t + 1, int(n.tick + n.length), p.channel, n.key);
        }
    }
    midi.sortTracks();
    std::ostringstream out;
    if (!midi.write(out))
        throw std::runtime_error("writing the MIDI file of " + song.folder + " failed");
    const std::string s = out.str();
    return std::vector<uint8_t>(s.begin(), s.end());
#endif
}

std::vector<uint8_t> infoBytes(const Song& song)
{
    const std::string text = song.title + "\n" + song.artist + "\n" + song.year + "\n" + song.genre + "\n" + song.link + "\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

namespace {

struct NoteEvent {
    uint64_t frame;
    bool on;
    int key, velocity;
};

// Plays `events` on `inst` through the program's sampler and returns the
// first `total` frames it renders.
Frames renderEvents(const GenInstrument& inst, int channel, std::vector<NoteEvent> events, uint64_t total)
{
    // The engine renders only when pulled: the manual output driver is its
    // output and a fake input its input, so no device or thread takes part.
    vplat::ManualAudioOutput* manual = new vplat::ManualAudioOutput;
    vplat::AudioBackends backends;
    backends.out.reset(manual);
    backends.in.reset(new vplat::FakeAudioInput);
    VelmoraAudioEngine engine(&backends);
    engine.Init(int(kRate));
    vplat::ManualAudioOutput& out = *manual; // owned by the engine
    engine.setSamplerMode(VelmoraSamplerMode(inst.mode));
    engine.FlushMemory();
    const InstrumentData data = toData(inst, InstrumentStyle::Song);
    for (const VelmoraSampleMemory& m : data.samples)
        engine.AddSampleMemory(m, true);
    engine.setSamplerIdFeed(data.idFeed);
    engine.setEnvelopeParameters(data.envelope);
    engine.setReverbParameters(data.reverb);
    for (std::size_t i = 0; i < data.volumes.size(); ++i)
        engine.setSampleVolume(int(i), data.volumes[i]);
    engine.setSamplerReady(true);

    // Offs before ons at the same frame, so a repeated note starts anew.
    std::stable_sort(events.begin(), events.end(), [](const NoteEvent& a, const NoteEvent& b) {
        return a.frame != b.frame ? a.frame < b.frame : (!a.on && b.on);
    });
    uint64_t done = 0;
    for (const NoteEvent& e : events) {
        if (e.frame > done) {
            out.pull(unsigned(e.frame - done), 256);
            done = e.frame;
        }
        if (e.on)
            engine.SamplerPlay(channel, e.key, e.velocity);
        else
            engine.SamplerStop(channel, e.key);
    }
    if (total > done)
        out.pull(unsigned(total - done), 256);
    Frames frames(total);
    for (uint64_t i = 0; i < total && i < out.left().size(); ++i)
        frames[std::size_t(i)] = {out.right()[std::size_t(i)], out.left()[std::size_t(i)]};
    return frames;
}

} // namespace

Frames renderPart(const Song& song, const SongPart& part, const GenInstrument& inst)
{
    std::vector<NoteEvent> events;
    for (const SongNote& n : part.notes) {
        events.push_back({song.frameOf(n.tick), true, n.key, n.velocity});
        events.push_back({song.frameOf(n.tick + n.length), false, n.key, 0});
    }
    const uint64_t length = song.lengthFrames();
    const Frames played = renderEvents(inst, part.channel, std::move(events), length + uint64_t(3.0 * kRate));
    Frames frames(length);
    for (std::size_t i = 0; i < played.size(); ++i) {
        StereoFrame& f = frames[i % length];
        f.first += played[i].first;
        f.second += played[i].second;
    }
    return frames;
}

void matchKeysLive(GenInstrument& inst)
{
    if (inst.mode != 0 || inst.samples.size() < 2)
        return;
    int low = 108, high = 21;
    for (const GenSample& s : inst.samples) {
        low = std::min(low, s.note - 2);
        high = std::max(high, s.note + 2);
    }
    // The sample the sampler plays a key from: the one whose base frequency
    // is nearest.
    std::vector<std::size_t> player;
    for (int key = std::max(21, low); key <= std::min(108, high); ++key) {
        const double hz = noteFrequency(key);
        std::size_t use = 0;
        for (std::size_t i = 1; i < inst.samples.size(); ++i)
            if (std::fabs(hz - inst.samples[i].baseFrequency) < std::fabs(hz - inst.samples[use].baseFrequency))
                use = i;
        player.push_back(use);
    }
    const GenSample* c4 = &inst.samples.front();
    for (const GenSample& s : inst.samples)
        if (std::abs(s.note - 60) < std::abs(c4->note - 60))
            c4 = &s;
    // Limiting the peaks takes some loudness off the sharpest sounds, so a
    // second round evens out what the first one's limiting left.
    for (int round = 0; round < 3; ++round) {
        std::vector<double> sum(inst.samples.size(), 0.0);
        std::vector<int> count(inst.samples.size(), 0);
        for (std::size_t k = 0; k < player.size(); ++k) {
            sum[player[k]] += loudestMoment(renderLiveNote(inst, std::max(21, low) + int(k), 100, 1.0, 0.3));
            count[player[k]] += 1;
        }
        double all = 0.0, lowest = 1e9, highest = -1e9;
        int served = 0;
        for (std::size_t i = 0; i < sum.size(); ++i)
            if (count[i]) {
                const double mean = sum[i] / count[i];
                all += mean;
                lowest = std::min(lowest, mean);
                highest = std::max(highest, mean);
                ++served;
            }
        if (!served || (round > 0 && highest - lowest < 0.5))
            break;
        for (std::size_t i = 0; i < sum.size(); ++i)
            if (count[i])
                scale(inst.samples[i].frames, gainToward(sum[i] / count[i], all / served));
        // C4 back where the presets stand; no peak over the ceiling.
        const float toC4 = gainToward(playedLoudness(*c4), kPresetLoudness);
        for (GenSample& s : inst.samples) {
            scale(s.frames, toC4);
            limitPeaks(s.frames, kPeakCeiling);
        }
    }
}

Frames renderLiveNote(const GenInstrument& inst, int key, int velocity, double holdSeconds, double tailSeconds)
{
    const uint64_t off = uint64_t(std::llround(holdSeconds * kRate));
    return renderEvents(inst, 0, {{0, true, key, velocity}, {off, false, key, 0}},
                        off + uint64_t(std::llround(tailSeconds * kRate)));
}

std::vector<uint8_t> stemBytes(const Frames& song)
{
    const std::size_t delay = std::size_t(vtracks::writerLookahead());
    // Decoded, a stem's first `delay` frames are the codec starting up from
    // silence. The song leaves them free of notes, and what rings over from
    // its end is faded out before the end and in again after them, so the
    // loop joins silence to silence.
    // The end is silent for as long as the fade, so the codec's own noise
    // around the join stays far below the sound.
    Frames frames = song;
    const std::size_t fade = kJoinFadeFrames, n = frames.size();
    if (n > 2 * (delay + 3 * fade)) {
        std::fill(frames.begin(), frames.begin() + std::ptrdiff_t(delay), StereoFrame{});
        std::fill(frames.end() - std::ptrdiff_t(fade), frames.end(), StereoFrame{});
        for (std::size_t i = 0; i < fade; ++i) {
            const float g = float(0.5 - 0.5 * std::cos(3.14159265358979323846 * double(i) / double(fade)));
            StereoFrame& in = frames[delay + i];
            in.first *= g;
            in.second *= g;
            StereoFrame& out = frames[n - fade - 1 - i];
            out.first *= g;
            out.second *= g;
        }
    }
    Frames advanced(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        advanced[i] = frames[(i + delay) % frames.size()];
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto bytes = vtracks::encodeStem(advanced);
        if (!bytes)
            throw std::runtime_error("encoding a stem failed");
        // Coding may lift a peak a little: keep the decoded stem clear of clipping.
        const float peak = peakOf(vtracks::decodeStem(*bytes).frames);
        if (peak <= 0.89f || attempt == 3)
            return *bytes;
        scale(advanced, 0.85f / peak);
    }
    throw std::runtime_error("levelling a stem failed");
}

bool writeBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!vplat::writeFileAtomically(path, bytes, &error)) {
        std::fprintf(stderr, "contentgen: cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

} // namespace contentgen
