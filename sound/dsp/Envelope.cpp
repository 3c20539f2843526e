/*
 * Turns segment lengths into the constants of a recursion, level = level * coef + base, that
 * FollowEnvelope runs once per sample. SetEnvelope must come before the first trigger; the two
 * trigger functions only switch the stage, so a segment starts from the present level.
 */
#include "sound/dsp/Envelope.h"

#include <cmath>

namespace {

// ln((1 + 0.05) / 0.05) and ln((1 + 0.0001) / 0.0001), as the envelope has
// always used them.
constexpr double kAttackLog = 3.044522423531841;
constexpr double kDecayReleaseLog = 9.210440392236116;

float segmentCoef(double logRatio, float length)
{
    // A zero-length segment jumps to its end in one sample (exp(-inf) = 0).
    if (!(length > 0.0f))
        return 0.0f;
    return float(std::exp(-logRatio / double(length)));
}

} // namespace

void SetEnvelope(Envelope* rec, std::uint32_t attack, std::uint32_t decay, std::uint32_t release,
                 float sustain)
{
    rec->attackLength = float(attack * 200u);
    rec->decayLength = float(decay * 200u);
    rec->releaseLength = float(release * 500u);
    rec->sustain = sustain;
    rec->attackRatio = 0.05f;
    rec->decayReleaseRatio = 0.0001f;
    rec->attackCoef = segmentCoef(kAttackLog, rec->attackLength);
    rec->decayCoef = segmentCoef(kDecayReleaseLog, rec->decayLength);
    rec->releaseCoef = segmentCoef(kDecayReleaseLog, rec->releaseLength);
    // The level heads for base / (1 - coef), here 1.05, so from 0 it crosses 1 after attackLength
    // samples instead of only nearing it.
    rec->attackBase = (1.0f + rec->attackRatio) * (1.0f - rec->attackCoef);
    // The length is that of a full fall from 1 to 0; from 1 to a sustain of 0.9 takes about three
    // quarters of it.
    rec->decayBase = (rec->sustain - rec->decayReleaseRatio) * (1.0f - rec->decayCoef);
    rec->releaseBase = -rec->decayReleaseRatio * (1.0f - rec->releaseCoef);
}

void TriggerEnvelope(Envelope* rec)
{
    rec->stage = kEnvelopeAttack;
}

void DeTriggerEnvelope(Envelope* rec)
{
    rec->stage = kEnvelopeRelease;
}

float FollowEnvelope(Envelope* rec)
{
    return followEnvelopeStep(*rec, rec->stage, rec->level);
}

float calcCoef(float length, float ratio)
{
    return float(std::exp(-std::log((1.0 + double(ratio)) / double(ratio)) / double(length)));
}
