#pragma once
// Exponential ADSR envelope: each segment aims past its end point by a
// target ratio, so it reaches the end point in its nominal length.

#include <cstdint>

enum EnvelopeStage : std::int32_t {
    kEnvelopeIdle = 0,
    kEnvelopeAttack = 1,
    kEnvelopeDecay = 2,
    kEnvelopeSustain = 3,
    kEnvelopeRelease = 4,
};

struct Envelope {
    std::int32_t stage = kEnvelopeIdle;
    float level = 0.0f; // 0 .. 1
    float attackLength = 0.0f;  // samples
    float decayLength = 0.0f;
    float releaseLength = 0.0f;
    float attackCoef = 0.0f;
    float decayCoef = 0.0f;
    float releaseCoef = 0.0f;
    float sustain = 0.0f;
    float attackRatio = 0.05f;
    float decayReleaseRatio = 0.0001f;
    float attackBase = 0.0f;
    float decayBase = 0.0f;
    float releaseBase = 0.0f;
};

// Attack and decay count in steps of 200 samples, release in steps of 500.
// Leaves the stage and the level alone.
void SetEnvelope(Envelope* rec, std::uint32_t attack, std::uint32_t decay, std::uint32_t release,
                 float sustain);
// Starts the attack from the present level.
void TriggerEnvelope(Envelope* rec);
// Enters the release from any stage.
void DeTriggerEnvelope(Envelope* rec);
// One sample of the envelope; returns the level.
float FollowEnvelope(Envelope* rec);

// FollowEnvelope over a stage and level held apart from the record (a
// voice's render loop keeps them in registers); the record gives the
// segment constants.
inline float followEnvelopeStep(const Envelope& rec, std::int32_t& stage, float& level)
{
    switch (stage) {
    case kEnvelopeAttack:
        level = level * rec.attackCoef + rec.attackBase;
        if (level >= 1.0f) {
            level = 1.0f;
            stage = kEnvelopeDecay;
        }
        break;
    case kEnvelopeDecay:
        level = level * rec.decayCoef + rec.decayBase;
        if (rec.sustain >= level) {
            level = rec.sustain;
            stage = kEnvelopeSustain;
        }
        break;
    case kEnvelopeRelease:
        level = level * rec.releaseCoef + rec.releaseBase;
        if (level <= 0.0f) {
            level = 0.0f;
            stage = kEnvelopeIdle;
        }
        break;
    default: // idle and sustain hold the level
        break;
    }
    return level;
}
// Coefficient of a segment of `length` samples that aims past its end by `ratio`.
float calcCoef(float length, float ratio);
