// Instrument files of any content: the reader refuses or parses, never reads
// out of bounds; what it parses writes back and reads again alike. A file
// it accepts is loaded into a sampler as the program loads it and played:
// the output stays finite, audio within the usual range never needs the
// render thread's last-line silencing, and a good bank played afterwards
// sounds again (nothing bad stays in the effects).

#include "sound/VelmoraSampler.h"
#include "sound/tracks/InstrumentCodec.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr unsigned kBlock = 256;

// Audio the program makes itself stays far below this; a file's frames
// beyond it may overflow the mix, which the silencing then catches.
constexpr float kUsualAudio = 4.0f;

void require(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Renders `blocks` blocks; false when any output is not finite.
bool renderFinite(VelmoraSampler& sampler, int blocks, double* energy = nullptr)
{
    static float left[kBlock], right[kBlock];
    bool finite = true;
    for (int b = 0; b < blocks; ++b) {
        sampler.ProcessCommands();
        sampler.RenderBlock(left, right, kBlock);
        for (unsigned i = 0; i < kBlock; ++i) {
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            if (energy)
                *energy += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
    }
    return finite;
}

// What the program does with an accepted file, in its order. False when
// it refuses the bank (too many samples).
bool apply(VelmoraSampler& s, InstrumentData& d)
{
    if (d.samples.size() > size_t(VelmoraSampler::kMaxSamples))
        return false;
    s.Panic();
    s.setReady(false);
    s.setMode(VelmoraSamplerMode(d.mode));
    for (size_t i = 0; i < d.samples.size(); ++i)
        d.samples[i].volume = d.hasVolumes && i < d.volumes.size() ? d.volumes[i] : 1.0f;
    require(s.ReplaceBank(std::move(d.samples)));
    if (d.hasIdFeed)
        s.setIdFeed(d.idFeed);
    if (d.endedBeforeEnvelope) {
        s.setEnvelopeParameters(InstrumentCodec::fallbackEnvelope());
    } else if (d.hasEnvelopeReverb) {
        s.setEnvelopeParameters(d.envelope);
        s.setReverbParameters(d.reverb);
    }
    if (d.hasWheelMode)
        s.setWheelMode(VelmoraSamplerModwheelMode(d.wheelMode));
    s.setReady(true);
    return true;
}

bool usualAudio(const InstrumentData& d)
{
    for (const VelmoraSampleMemory& s : d.samples)
        for (const StereoFrame& f : s.frames)
            if (!(std::fabs(f.first) <= kUsualAudio && std::fabs(f.second) <= kUsualAudio))
                return false;
    return true;
}

void play(const InstrumentData& parsed)
{
    InstrumentData d = parsed;
    const bool usual = usualAudio(d);
    std::vector<int32_t> notes;
    for (const VelmoraSampleMemory& s : d.samples)
        if (notes.size() < 4)
            notes.push_back(s.note);

    // One sampler takes every file in turn, as the program does: whatever
    // a file leaves behind meets the next one.
    static VelmoraSampler& sampler = *new VelmoraSampler(kRate);
    const uint32_t silencedAtStart = sampler.silencedBlocks();
    sampler.setDelayMix(0.5f);
    sampler.setReverbMix(0.5f);
    if (!apply(sampler, d))
        return;
    require(renderFinite(sampler, 1));
    // Both ways a note can sound: pitched over the range, one-shot by the
    // samples' own notes.
    for (int note : {36, 60, 84})
        sampler.Play(0, note, 127);
    for (int32_t note : notes)
        sampler.PlaySingle(0, note, 100);
    sampler.Change(0, 1, 1, 127);
    sampler.Change(0, 0, 7, 16383);
    require(renderFinite(sampler, 8));
    for (int note : {36, 60, 84})
        sampler.Stop(0, note);
    require(renderFinite(sampler, 4));
    if (usual)
        require(sampler.silencedBlocks() == silencedAtStart);

    // A good bank afterwards plays as on a fresh start.
    InstrumentData good;
    good.mode = VelmoraSamplerModePitched;
    VelmoraSampleMemory tone;
    tone.frames.resize(4410);
    for (size_t i = 0; i < tone.frames.size(); ++i) {
        const float v = float(0.5 * std::sin(2.0 * M_PI * 441.0 * double(i) / kRate));
        tone.frames[i] = StereoFrame{v, v};
    }
    tone.baseFrequency = 441.0;
    tone.loop = {1, 0, int32_t(tone.frames.size())};
    good.samples.push_back(tone);
    good.hasIdFeed = good.hasEnvelopeReverb = true;
    good.idFeed = 1;
    require(apply(sampler, good));
    sampler.setDelayMix(0.0f);
    sampler.setReverbMix(0.0f);
    const uint32_t silencedBefore = sampler.silencedBlocks();
    require(renderFinite(sampler, 2));
    sampler.Play(0, 69, 127);
    double energy = 0.0;
    require(renderFinite(sampler, 6, &energy));
    require(energy > 0.0);
    require(sampler.silencedBlocks() == silencedBefore);
    sampler.CollectRetired();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the form.
    const InstrumentForm form = data[0] & 1 ? InstrumentForm::Raw : InstrumentForm::Opus;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const auto parsed = InstrumentCodec::read(bytes, form);
    if (!parsed)
        return 0;
    play(*parsed);
    if (form != InstrumentForm::Raw)
        return 0;
    // The raw form is lossless: a second round gives the same bytes.
    const auto again = InstrumentCodec::write(*parsed, form);
    if (!again)
        __builtin_trap();
    const auto reparsed = InstrumentCodec::read(*again, form);
    if (!reparsed || InstrumentCodec::write(*reparsed, form) != again)
        __builtin_trap();
    return 0;
}
