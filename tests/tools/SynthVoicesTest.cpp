/*
 * Renders sung syllables, plucks and effects and measures the frames themselves, with no stored
 * audio to compare against. A sung note is judged by its loop: the frames after the end must
 * repeat those after the start, and the pitch found there must agree with the stored one. Plucks
 * are checked for tuning and decay, effects for level, a quiet end and being distinct. The seeds
 * are fixed, so each run measures the same sound.
 */
#include "tools/contentgen/SynthVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace contentgen;

TEST(SungSyllables, RepeatExactlyOverTheLoopAtTheirStoredPitch)
{
    const struct { Syllable syllable; int note; } cases[] = {
        {Syllable::Aa, 40}, {Syllable::Ee, 64}, {Syllable::Uu, 76}, {Syllable::Haa, 57}, {Syllable::Dum, 100}};
    for (const auto& c : cases) {
        const SungNote sung = singSyllable(c.syllable, c.note, 7);
        ASSERT_GT(sung.loop.end, sung.loop.start);
        // The comparison below reads up to 255 frames past the loop's end, so the note must go on
        // beyond it.
        ASSERT_GT(sung.frames.size(), sung.loop.end + 512);
        // One loop later the voice is where it was: the jump is inaudible.
        float worst = 0.0f;
        for (std::size_t i = 0; i < 256; ++i) // the fade-out starts after these
            worst = std::max(worst, std::fabs(sung.frames[sung.loop.start + i].second - sung.frames[sung.loop.end + i].second));
        // The limit grows with the peak but not below 1e-4: a peak of 0.5 allows 1e-4, a peak of 2
        // allows 2e-4.
        EXPECT_LT(worst, 1e-4f * std::max(1.0f, peakOf(sung.frames))) << c.note;
        EXPECT_LE(seamStep(sung.frames, sung.loop), largestStep(sung.frames, sung.loop.start, sung.loop.end));
        // Its pitch over the loop is the stored one, close to the note's.
        const std::vector<float> mono = toMono(sung.frames);
        const double f = estimateFundamental(mono, sung.loop.start, sung.loop.end - sung.loop.start, kRate, noteFrequency(c.note));
        EXPECT_LT(std::fabs(centsBetween(f, sung.baseFrequency)), 5.0) << c.note << " " << f << " " << sung.baseFrequency;
        EXPECT_LT(std::fabs(centsBetween(sung.baseFrequency, noteFrequency(c.note))), 15.0) << c.note;
        EXPECT_LT(dcOffset(sung.frames), 1e-3f);
    }
}

TEST(SungSyllables, SameSeedSameVoice)
{
    const SungNote a = singSyllable(Syllable::Haa, 60, 3), b = singSyllable(Syllable::Haa, 60, 3);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    EXPECT_EQ(0, std::memcmp(a.frames.data(), b.frames.data(), a.frames.size() * sizeof(StereoFrame)));
}

TEST(Obokano, PluckIsInTuneAndDecays)
{
    for (int note : {40, 60, 88, 100}) {
        const Frames pluck = pluckObokano(note, 3);
        const std::vector<float> mono = toMono(pluck);
        // The estimate starts 2205 frames in, which leaves the attack out, and runs over the next
        // 15000.
        const double f = estimateFundamental(mono, 2205, 15000, kRate, noteFrequency(note));
        EXPECT_LT(std::fabs(centsBetween(f, noteFrequency(note))), 5.0) << note;
        float early = 0.0f, late = 0.0f;
        for (std::size_t i = 0; i < 4410; ++i) {
            early = std::max(early, std::fabs(pluck[i].first));
            late = std::max(late, std::fabs(pluck[pluck.size() - 4410 + i].first));
        }
        EXPECT_LT(late, early * 0.05f) << note;
    }
}

TEST(FunSounds, EveryEffectSoundsAndDiffers)
{
    std::vector<Frames> sounds;
    for (int i = 0; i < kFunSoundCount; ++i) {
        sounds.push_back(funSound(i, 5));
        const Frames& s = sounds.back();
        EXPECT_GT(s.size(), 2000u) << funSoundName(i);
        EXPECT_GT(peakOf(s), 0.05f) << funSoundName(i);
        // An infinite peak would pass the check above.
        EXPECT_TRUE(std::isfinite(peakOf(s))) << funSoundName(i);
        // Played as a note and let go: it is rendered until its release has
        // died away, never stopped while it still sounds.
        float end = 0.0f;
        for (std::size_t k = s.size() - 882; k < s.size(); ++k)
            end = std::max({end, std::fabs(s[k].first), std::fabs(s[k].second)});
        EXPECT_LT(end, peakOf(s) * 1e-3f) << funSoundName(i);
        // Compares the new sound with the earlier ones; the bytes are read only when both lengths
        // agree.
        for (int j = 0; j + 1 < int(sounds.size()); ++j)
            EXPECT_FALSE(sounds[j].size() == s.size() && !std::memcmp(sounds[j].data(), s.data(), s.size() * sizeof(StereoFrame)))
                << funSoundName(i) << " equals " << funSoundName(j);
    }
}
