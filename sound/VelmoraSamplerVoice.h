#pragma once
// One voice of the sampler: reads one sample's frames at a fractional
// position and speed (4-point Hermite), loops and reverses, glides its pitch,
// low-passes each channel with a cutoff that follows controllers, shapes the
// level with an ADSR envelope and the velocity, and queues a new note behind
// a short fade when the sampler steals it.
//
// Pitched form: speed = note frequency / the sample's base frequency,
// recomputed every frame. One-shot form: speed 1, changed only by the speed,
// reverse and scrub controls.
//
// A voice belongs to the render thread once the sampler is running; the
// sampler reaches it only through its command ring. Nothing here allocates,
// locks or throws.

#include "sound/VelmoraSamplerTypes.h"
#include "sound/dsp/Envelope.h"
#include "sound/dsp/Filters.h"

#include <cstdint>
#include <vector>

class VelmoraSamplerVoice {
public:
    explicit VelmoraSamplerVoice(int rate);

    // Pitched start.
    void Play(int note, int velocity, double baseFrequency, VelmoraSamplerLoopInfo loop, int start,
              int bend);
    // Pitched start at a frequency instead of a note.
    void Play(float frequency, int velocity, double baseFrequency, VelmoraSamplerLoopInfo loop,
              int start, int bend);
    // One-shot restart from restartPosition (gains from the velocity, note
    // frequency = base frequency, speed 1, forward).
    void Play(int velocity, double unused);
    // One-shot start at speed 1.
    void TriggerSingle(int velocity, VelmoraSamplerLoopInfo loop, int start);

    // Fade the sounding note out and queue the new one behind it.
    void VoiceStealStart(int note, int velocity, double baseFrequency, VelmoraSamplerLoopInfo loop,
                         int start, int bend);
    void VoiceStealStart(int velocity, VelmoraSamplerLoopInfo loop, int start, int bend);

    // One frame of the voice over the frames of the sample it plays now
    // (the old sample while a steal fade runs).
    StereoFrame output(const std::vector<StereoFrame>* frames);
    StereoFrame output(const StereoFrame* frames, int frameCount);

    // What a voice reads from: a sample's frames and its volume squared;
    // `present` is false when the voice's identifier matches no sample.
    struct Source {
        const StereoFrame* frames;
        int frameCount;
        double volume2;
        bool present;
    };
    // Up to `count` frames of output(), each times its source's volume
    // squared, added to the accumulator (first and second value of frame i
    // at acc[2 i] and acc[2 i + 1]); the current source while no steal
    // is pending, else the previous one. Stops where the voice falls silent
    // or its source is missing, as frame-by-frame rendering would.
    void accumulate(const Source& current, const Source& previous, int count, double* acc);
    // accumulate() for this voice and `other`, the next sounding voice of the
    // same sampler, when both are at rest (no steal fade, gain, pitch and
    // cutoff at their targets, forward, no release) and clear of loop and
    // sample ends for a run of frames: both voices' frames then run side by
    // side, their filters in one vector. The output is the same as this
    // voice's accumulate() followed by the other's. Returns false, having done
    // nothing, where they cannot; the caller then takes them one at a time.
    bool accumulatePair(VelmoraSamplerVoice& other, const Source& current, const Source& previous,
                        const Source& otherCurrent, const Source& otherPrevious, int count,
                        double* acc);

    // A controller for this voice: 1 control change (number = controller),
    // 2 aftertouch, 4/5 speed up/down, 7 pitch bend, 8 reverse, 9 scrub.
    void Change(int kind, int number, int value);

    // The note shown for this voice's play head: the sounding note's, or,
    // while a steal fade runs, the queued note's once it starts. One-shot
    // starts carry no note of their own, so the sampler gives it here.
    void setPlayHeadNote(int note);

    void setEnvelope(VelmoraEnvelope e);
    void setWheelMode(VelmoraSamplerModwheelMode m) { wheelMode = m; }
    bool isPlaying() const { return playing; }
    // Note-off: the envelope enters release, the voice plays on until it ends.
    void Stop();
    // Silence at once; a queued start is dropped too.
    void KillVoice();
    // The low-pass memories back to rest (a value that is not finite would
    // otherwise stay in them through every later note of this voice).
    void clearFilterMemory();
    // Play position relative to the loop bounds (0 when they coincide).
    float getPlayNormal() const;

    // The read-out of output(): frames first .. first + 3, each index clamped
    // into the sample (the first one from below, the others at the end).
    static StereoFrame Interpolate4PointHermite(const std::vector<StereoFrame>* frames, int first,
                                                float fraction);
    static float MidiToFreq(int note);
    static float BendFactor(int bend);

    // Read-only views for the sampler and the tests.
    bool stealIsPending() const { return stealPending; }
    int note() const { return currentNote; }
    int oneShotForm() const { return oneShot; }
    double playPosition() const { return position; }
    double playSpeed() const { return speed; }
    bool playsBackward() const { return backward; }
    float gain() const { return currentGain; }
    float targetGainValue() const { return targetGain; }
    float frequency() const { return currentFrequency; }
    float targetFrequencyValue() const { return targetFrequency; }
    float cutoffValue() const { return cutoff; }
    const Envelope& amplitudeEnvelope() const { return amp; }
    const ButterworthLopass& lowpass(int channel) const { return lowpasses[channel & 1]; }

    // Identifier of the sample played before a steal; kept by the sampler.
    int32_t previousId = 0;

private:
    void startPitched(float noteFrequency, int velocity, double baseFrequency,
                      VelmoraSamplerLoopInfo loop, int start, int bend);
    void startOneShot(int velocity, VelmoraSamplerLoopInfo loop, int start);
    void startPending();
    void endPlayback();
    void clearPending();
    void mirrorLowpass(bool coefficients);
    // cutoffHz for the current cutoff.
    void refreshCutoffHz();
    // True when the low-pass targets and stands at the cutoff in Hz, at the
    // voice's resonance.
    bool lowpassAtCutoff() const;
    // Step 9's check of the low-pass target against the cutoff in Hz and the
    // resonance.
    void followCutoff();
    bool advanceLowpass();
    static inline StereoFrame readOut(const StereoFrame* frames, int n, int64_t first, float t);
    // Frames first .. count - 1 of accumulate() from one source, the voice's
    // running state held in locals; returns the frame after the last one
    // done. It hands a frame that starts a queued note or ends the sample to
    // output() and returns after it, as it does when the voice falls silent.
    int renderRun(const Source& src, int first, int count, double* acc);
    void accumulateFrom(const Source& current, const Source& previous, int first, int count,
                        double* acc);
    // True when this voice can take frames side by side with another one
    // from `src` (see accumulatePair).
    bool restsForPair(const Source& src);
    template <bool BothHold>
    void renderPair(VelmoraSamplerVoice& other, const Source& src, const Source& otherSrc,
                    int count, double* acc);
    // renderRun() for one steal-fade state, direction and loop setting,
    // fixed for the whole run, so the frame loop carries no test of them.
    template <bool Fading, bool Backward, bool Loops>
    int renderRunAs(const Source& src, int first, int count, double* acc);

    double rate;
    VelmoraSamplerModwheelMode wheelMode = VelmoraModwheelNone;
    VelmoraSamplerLoopInfo loop{0, 0, 1};
    float resonance = 0.001f;
    VelmoraEnvelope envelope{2, 20, 0.9f, 20};
    int32_t oneShot = 0;
    bool playing = false;
    float baseFrequency = 261.63f;
    float velocityGain = 0.75f;
    float targetGain = 0.75f;
    float currentGain = 0.75f;
    float gainStep = 0.001f;
    float noteFrequency = 220.0f;
    float targetFrequency = 220.0f;
    float currentFrequency = 220.0f;
    float frequencyStep = 0.01f;
    float baseCutoff = 1.0f;
    float cutoff = 1.0f;
    double position = 0.0;
    double speed = 0.0;
    bool backward = false;
    Envelope amp;
    ButterworthLopass lowpasses[2];

    // The start queued by a steal. It keeps its own form, so a one-shot
    // request queued on a pitched voice starts one-shot, and the reverse.
    int32_t pendingNote = 0;
    int32_t pendingVelocity = 0;
    int32_t pendingBend = 8192;
    double pendingBaseFrequency = 0.0;
    VelmoraSamplerLoopInfo pendingLoop{0, 0, 1};
    int32_t pendingStart = 0;
    bool pendingOneShot = false;
    bool stealPending = false;
    // A note-off arrived during the fade: the queued note starts and
    // releases at once.
    bool releasePending = false;

    int32_t currentNote = -1;
    // The filter cutoff in Hz for `lastCutoff` (exp2 only when it changes).
    float lastCutoff = -1.0f;
    float cutoffHz = 0.0f;
    int32_t restartPosition = 0;
};
