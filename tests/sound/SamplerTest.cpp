#include "SoundFixtures.h"

#include "sound/VelmoraSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using soundtest::constant;
using soundtest::loopedSine;
using soundtest::ramp;
using soundtest::sine;

// One render call of `frames` frames, as the engine makes it.
std::vector<StereoFrame> render(VelmoraSampler& s, int frames)
{
    std::vector<StereoFrame> out;
    out.reserve(size_t(frames));
    s.ProcessCommands();
    for (int i = 0; i < frames; ++i)
        out.push_back(s.Output());
    s.PublishState();
    return out;
}

VelmoraSampleMemory withNote(VelmoraSampleMemory m, int note, double base)
{
    m.note = note;
    m.baseFrequency = base;
    return m;
}

TEST(SamplerVoiceAllocation, EleventhNoteStealsTheOldestAndRepeatsReuseTheirVoice)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    for (int k = 0; k < 10; ++k)
        s.Play(0, 60 + k, 100);
    render(s, 64);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(s.voiceNoteOf(k), 60 + k);
        EXPECT_EQ(s.voiceStampOf(k), k);
    }
    const QString before = s.getVoiceStatus();
    EXPECT_EQ(before, QStringLiteral("Note 69 to play sample 0 on voice 9"));

    s.Play(0, 80, 100); // eleventh: voice 0 holds the oldest stamp
    EXPECT_EQ(s.voiceNoteOf(0), 80);
    EXPECT_EQ(s.getVoiceStatus(), before); // second pass leaves the status alone
    s.Play(0, 81, 100); // then voice 1
    EXPECT_EQ(s.voiceNoteOf(1), 81);

    s.Play(0, 65, 100); // a repeated note reuses the voice that holds it
    EXPECT_EQ(s.voiceNoteOf(5), 65);
    EXPECT_EQ(s.voiceStampOf(5), 12);
    EXPECT_EQ(s.getVoiceStatus(), QStringLiteral("Note 65 to play sample 0 on voice 5"));

    render(s, 64); // the stolen voices fade out before their new notes
    EXPECT_TRUE(s.voice(0).stealIsPending());
    EXPECT_TRUE(s.voice(5).stealIsPending());
}

TEST(SamplerVoiceAllocation, ReleasedVoiceIsTakenBeforeAnIdleHigherOne)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    s.Play(0, 60, 100);
    s.Play(0, 62, 100);
    render(s, 64);
    s.Stop(0, 60); // slot 0 free, voice 0 still sounding its release
    render(s, 64);
    EXPECT_TRUE(s.voice(0).isPlaying());
    s.Play(0, 64, 100);
    EXPECT_EQ(s.voiceNoteOf(0), 64);
    render(s, 1);
    EXPECT_TRUE(s.voice(0).stealIsPending()); // it was still sounding, so it fades first
}

TEST(SamplerVoiceAllocation, SlotsFreeWhenTheRenderThreadReportsTheVoiceSilent)
{
    VelmoraSampler s(44100);
    s.AddSample(sine(441, 300), false); // ends after 300 frames
    s.Play(0, 60, 100);
    s.Play(0, 61, 100);
    s.syncVoiceSlots();
    EXPECT_EQ(s.voiceNoteOf(0), 60); // not started yet: the slot stays taken
    render(s, 1000);
    s.Play(0, 70, 100);
    EXPECT_EQ(s.voiceNoteOf(0), 70);
    EXPECT_EQ(s.voiceNoteOf(1), -1);
}

TEST(SamplerVoiceAllocation, PitchedPicksTheNearestBaseAndOneShotTheNotesOwnSample)
{
    VelmoraSampler s(44100);
    s.AddSample(withNote(ramp(100), 40, 220.0), false); // id 0
    s.AddSample(withNote(ramp(100), 41, 440.0), false); // id 1
    s.AddSample(withNote(ramp(100), 40, 880.0), false); // id 2, same note as id 0
    s.Play(0, 70, 100); // 466 Hz: nearest 440
    EXPECT_EQ(s.voiceIdOf(0), 1);
    s.Play(0, 83, 100); // 988 Hz: nearest 880
    EXPECT_EQ(s.voiceIdOf(1), 2);

    s.setMode(VelmoraSamplerModeOneShot);
    s.PlaySingle(0, 40, 100); // the last row with that note
    EXPECT_EQ(s.voiceIdOf(2), 2);
    EXPECT_EQ(s.getVoiceStatus(), QStringLiteral("Note 40 triggers sample 2 on voice 2"));
    s.PlaySingle(0, 99, 100); // no row: no sound
    EXPECT_EQ(s.voiceNoteOf(3), -1);
    render(s, 10);
    EXPECT_EQ(s.voice(2).oneShotForm(), 1);
    EXPECT_DOUBLE_EQ(s.voice(2).playSpeed(), 1.0);
}

TEST(SamplerVoiceAllocation, KindTwoReachesOnlyTheNotesVoiceAndBendCarriesOver)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    s.Play(0, 60, 100);
    s.Play(0, 64, 100);
    s.Change(0, 64, 2, 127);
    render(s, 1);
    EXPECT_FLOAT_EQ(s.voice(0).targetFrequencyValue(), VelmoraSamplerVoice::MidiToFreq(60));
    EXPECT_NEAR(s.voice(1).targetFrequencyValue(), 1.125f * VelmoraSamplerVoice::MidiToFreq(64), 1e-3);

    s.Change(0, 0, 7, 16383);
    s.Play(0, 67, 100); // starts at the last bend
    render(s, 1);
    EXPECT_NEAR(s.voice(2).frequency(), VelmoraSamplerVoice::BendFactor(16383) * VelmoraSamplerVoice::MidiToFreq(67), 1e-3);
}

TEST(SamplerEffects, NoteOffReturnsBothMixesToDryEvenForAnUnheldNote)
{
    VelmoraSampler s(44100);
    s.Stop(0, 60); // empty bank: nothing at all
    s.AddSample(loopedSine(), false);
    s.setDelayMix(1.0f);
    s.setReverbMix(1.0f);
    render(s, 2500);
    EXPECT_FLOAT_EQ(s.getReverbParameters().mix, 1.0f);
    EXPECT_FLOAT_EQ(s.delayMixNow(), 1.0f);
    s.Stop(0, 99);
    render(s, 2500); // 2000 frames from wet to dry
    EXPECT_FLOAT_EQ(s.getReverbParameters().mix, -1.0f);
    EXPECT_FLOAT_EQ(s.delayMixNow(), -1.0f);
}

// The same note through a sampler whose delay and reverb mixes were set
// before the note and had 2000 frames to reach their targets.
std::vector<StereoFrame> noteThrough(float delayMix, float reverbMix, int frames)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    s.setDelayMix(delayMix);
    s.setReverbMix(reverbMix);
    render(s, 2000);
    s.Play(0, 69, 110);
    return render(s, frames);
}

TEST(SamplerEffects, DryMixesPassTheVoicesUnchanged)
{
    // The reference: a lone voice, times the master level 0.5 squared.
    const auto sample = loopedSine();
    VelmoraSamplerVoice v(44100); // the sampler's envelope is not sent to its voices yet
    v.Play(69, 110, sample.baseFrequency, sample.loop, 0, 8192);
    const auto out = noteThrough(-1.0f, -1.0f, 3000);
    for (int i = 0; i < 3000; ++i) {
        const StereoFrame f = v.output(&sample.frames);
        ASSERT_EQ(out[size_t(i)].first, f.first * 0.25f) << i;
        ASSERT_EQ(out[size_t(i)].second, f.second * 0.25f) << i;
    }
}

TEST(SamplerEffects, ReverbMixSetsTheDryGain)
{
    // Before the shortest comb line (1116 frames) returns anything, the
    // reverb's output is its dry gain times the input: exactly -1 bypasses
    // the reverb, anything above runs it with dry gain 2 until the mix
    // passes 0, and a mix of 1 is wet only.
    struct Case {
        float mix;
        float dryFactor;
    };
    const Case cases[] = {{-1.0f, 1.0f}, {-0.999f, 2.0f}, {0.0f, 2.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
    const auto dry = noteThrough(-1.0f, -1.0f, 4000);
    for (const Case& c : cases) {
        const auto wet = noteThrough(-1.0f, c.mix, 4000);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(wet[size_t(i)].first, c.dryFactor * dry[size_t(i)].first) << c.mix << " " << i;
            ASSERT_EQ(wet[size_t(i)].second, c.dryFactor * dry[size_t(i)].second) << c.mix << " " << i;
        }
        // Later the tail arrives, except when the reverb is bypassed.
        bool tail = false;
        for (int i = 1200; i < 4000; ++i)
            tail = tail || wet[size_t(i)].first != c.dryFactor * dry[size_t(i)].first;
        EXPECT_EQ(tail, c.mix > -1.0f) << c.mix;
    }
}

TEST(SamplerEffects, DelayMixes)
{
    const int lag = 8820; // 200 ms at 44100 Hz
    const int frames = lag + 3000;
    const auto dry = noteThrough(-1.0f, -1.0f, frames);
    const auto both = noteThrough(0.0f, -1.0f, frames);
    const auto delayed = noteThrough(1.0f, -1.0f, frames);
    for (int i = 0; i < frames; ++i) {
        const float echo = i >= lag ? dry[size_t(i - lag)].first : 0.0f;
        ASSERT_EQ(both[size_t(i)].first, dry[size_t(i)].first + echo) << i;
        ASSERT_EQ(delayed[size_t(i)].first, echo) << i;
    }
}

void expectAligned(const VelmoraSampler& s)
{
    ASSERT_EQ(s.sampleMap().size(), size_t(s.getSampleAmount()));
    for (int i = 0; i < s.getSampleAmount(); ++i) {
        const VelmoraSampleMemory m = s.getMemory(i);
        EXPECT_EQ(s.sampleMap()[size_t(i)].id, m.id) << "row " << i;
        EXPECT_EQ(s.sampleMap()[size_t(i)].note, m.note) << "row " << i;
        EXPECT_EQ(s.sampleMap()[size_t(i)].baseFrequency, m.baseFrequency) << "row " << i;
    }
}

VelmoraSampler* fourSamples()
{
    auto* s = new VelmoraSampler(44100);
    for (int k = 0; k < 4; ++k)
        s->AddSample(withNote(ramp(10 + k), 40 + k, 100.0 * (k + 1)), false);
    return s;
}

TEST(SamplerBank, FlushesKeepRowsAndRecordsAligned)
{
    std::unique_ptr<VelmoraSampler> s(fourSamples());
    s->FlushPrevious(); // ids 0 1 2
    expectAligned(*s);
    s->FlushSelection(1); // ids 0 2
    expectAligned(*s);
    EXPECT_EQ(s->getMemory(1).id, 2);
    s->FlushSelection(99); // stale index: nothing
    s->FlushSelection(-1);
    EXPECT_EQ(s->getSampleAmount(), 2);
    s->FlushByNote(40); // ids 2
    expectAligned(*s);
    EXPECT_EQ(s->getMemory(0).id, 2);
    s->FlushByNote(77); // no such note
    EXPECT_EQ(s->getSampleAmount(), 1);
    s->FlushPrevious();
    EXPECT_FALSE(s->hasSampleData());
    EXPECT_EQ(s->getIdFeed(), 0);
    s->FlushPrevious(); // empty: nothing
    EXPECT_EQ(s->getSampleAmount(), 0);
}

TEST(SamplerBank, StaleLayerViewIdentifiersDoNotSplitRowsFromRecords)
{
    std::unique_ptr<VelmoraSampler> s(fourSamples());
    VelmoraLayerView stale = s->getLayerView();
    for (auto& e : stale.entries)
        e.id += 100; // a view from an earlier bank
    s->updateFromLayerView(stale);
    s->FlushSelection(1);
    EXPECT_EQ(s->getSampleAmount(), 3);
    EXPECT_EQ(s->sampleMap().size(), 3u);
    EXPECT_EQ(s->getMemory(1).note, 42); // record 1 went with row 1
    EXPECT_EQ(s->sampleMap()[1].note, 42);
}

TEST(SamplerBank, FlushMemorySilencesAtOnceAndRestartsIdentifiers)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    s.Play(0, 60, 127);
    render(s, 2000);
    s.FlushMemory();
    for (const StereoFrame& f : render(s, 512)) {
        ASSERT_EQ(f.first, 0.0f);
        ASSERT_EQ(f.second, 0.0f);
    }
    EXPECT_TRUE(s.voice(0).isPlaying()); // voices are left alone
    s.AddSample(constant(5000, 0.3f, 0.3f), false);
    EXPECT_EQ(s.getMemory(0).id, 0);
    EXPECT_EQ(s.getMemory(0).name, QStringLiteral("0 dc"));
    // The still-playing voice with id 0 continues on the new sample 0.
    const auto out = render(s, 2000);
    EXPECT_NE(out[1999].first, 0.0f);
}

TEST(SamplerBank, NamesVolumesAndMapChangesByIndex)
{
    std::unique_ptr<VelmoraSampler> s(fourSamples());
    EXPECT_EQ(s->getSampleName(2), QStringLiteral("2 ramp"));
    EXPECT_EQ(s->getSampleName(4), QStringLiteral("untitled"));
    EXPECT_EQ(s->getSampleName(-3), QStringLiteral("untitled"));
    s->setSampleVolume(1, 0.5f);
    s->setSampleVolume(9, 0.5f); // stale index: nothing
    EXPECT_EQ(s->getMemory(1).volume, 0.5f);
    EXPECT_EQ(s->sampleMap()[1].volume, 1.0f); // the row keeps its value
    s->ChangeSampleMap(3, 70);
    s->ChangeSampleMap(42, 70); // unknown id
    EXPECT_EQ(s->getMemory(3).note, 70);
    EXPECT_EQ(s->sampleMap()[3].note, 70);

    VelmoraSampleMemory keep = ramp(3);
    keep.name = QStringLiteral("kept");
    s->AddSample(keep, true);
    EXPECT_EQ(s->getMemory(4).name, QStringLiteral("kept"));
    EXPECT_EQ(s->getMemory(99).frames.size(), 0u);
    EXPECT_TRUE(s->getMemory(99).name.isEmpty());

    VelmoraSampler empty(44100);
    EXPECT_EQ(empty.getSampleName(0), QStringLiteral("untitled"));
}

TEST(SamplerBank, SampleVolumeIsAppliedSquared)
{
    auto level = [](float volume) {
        VelmoraSampler s(44100);
        s.AddSample(constant(20000, 0.5f, 0.5f), false);
        s.setSampleVolume(0, volume);
        s.Play(0, 69, 127);
        return render(s, 5000)[4999].first;
    };
    EXPECT_NEAR(level(0.5f) / level(1.0f), 0.25, 1e-5);
}

// The render side's view of the bank: every record the GUI half holds is
// found by its identifier with its own frames and volume, nothing else is.
void expectIndexMatchesBank(VelmoraSampler& s)
{
    s.ProcessCommands();
    const VelmoraBankSnapshot* bank = s.bankInUse();
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(int(bank->records.size()), s.getSampleAmount());
    for (int i = 0; i < s.getSampleAmount(); ++i) {
        const VelmoraSampleMemory m = s.getMemory(i);
        const VelmoraBankSnapshot::Record* r = bank->find(m.id);
        ASSERT_NE(r, nullptr) << "id " << m.id;
        EXPECT_EQ(r->id, m.id);
        EXPECT_EQ(size_t(r->frameCount), m.frames.size()) << "id " << m.id;
        EXPECT_EQ(r->volume, m.volume) << "id " << m.id;
    }
    EXPECT_EQ(bank->find(s.getIdFeed()), nullptr) << "the next id is nobody's yet";
}

TEST(SamplerBank, IdentifierIndexFindsTheFirstRecordOfEachId)
{
    const int32_t top = std::numeric_limits<int32_t>::max();
    const int32_t bottom = std::numeric_limits<int32_t>::min();
    const struct {
        const char* name;
        std::vector<int32_t> ids;
        std::vector<int32_t> absent;
    } table[] = {
        {"empty", {}, {0, 1, -1}},
        {"sequential", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, -1, 1024}},
        {"sparse and extreme", {7, 1 << 30, -3, top, bottom, 0}, {8, top - 1, bottom + 1}},
        // Multiples of a large power of two share their low bits: one chain.
        {"colliding", {0, 4096, 8192, 12288, 16384, 20480}, {24576, 4095, 1}},
        {"repeated", {5, 6, 5, 6, 7}, {8}},
    };
    for (const auto& row : table) {
        VelmoraBankSnapshot b;
        for (size_t k = 0; k < row.ids.size(); ++k)
            b.records.push_back({row.ids[k], float(k), nullptr, int32_t(k)});
        b.buildIndex();
        for (size_t k = 0; k < row.ids.size(); ++k) {
            const VelmoraBankSnapshot::Record* r = b.find(row.ids[k]);
            ASSERT_NE(r, nullptr) << row.name << " id " << row.ids[k];
            // The first record holding the id, as a scan in order finds it.
            size_t first = 0;
            while (row.ids[first] != row.ids[k])
                ++first;
            EXPECT_EQ(r, &b.records[first]) << row.name << " id " << row.ids[k];
        }
        for (int32_t id : row.absent)
            EXPECT_EQ(b.find(id), nullptr) << row.name << " id " << id;
    }
    EXPECT_EQ(VelmoraBankSnapshot().find(0), nullptr) << "a snapshot without an index finds nothing";
}

TEST(SamplerBank, LookupsByIdAfterLoadsImportsAndDeletes)
{
    VelmoraSampler s(44100);
    std::vector<VelmoraSampleMemory> bank;
    for (int k = 0; k < 300; ++k) { // each sample its own length
        VelmoraSampleMemory m = constant(10 + k, 0.1f, 0.1f);
        m.note = k % 128;
        m.volume = 0.5f + 0.001f * float(k);
        bank.push_back(m);
    }
    const uint64_t before = s.banksPublished();
    ASSERT_TRUE(s.ReplaceBank(bank));
    EXPECT_EQ(s.banksPublished(), before + 1) << "a whole bank is published once";
    EXPECT_EQ(s.getSampleAmount(), 300);
    EXPECT_EQ(s.getIdFeed(), 300);
    EXPECT_EQ(s.getMemory(299).volume, bank[299].volume) << "volumes come with the samples";
    expectIndexMatchesBank(s);

    s.AddSample(constant(5000, 0.2f, 0.2f), false); // an import: id 300
    expectIndexMatchesBank(s);
    s.setIdFeed(1 << 29); // a stored counter far above the bank
    s.AddSample(constant(5001, 0.2f, 0.2f), false);
    EXPECT_EQ(s.getMemory(s.getSampleAmount() - 1).id, 1 << 29);
    expectIndexMatchesBank(s);
    s.FlushSelection(0);
    s.FlushSelection(150);
    s.FlushByNote(77);
    s.FlushPrevious();
    expectIndexMatchesBank(s);
    EXPECT_EQ(s.bankInUse()->find(0), nullptr) << "a deleted sample is not found";

    // A note plays the sample its row names, found through the index.
    s.setMode(VelmoraSamplerModeOneShot);
    s.PlaySingle(0, 5, 127);
    s.ProcessCommands();
    EXPECT_TRUE(s.voice(0).isPlaying());
    EXPECT_GT(std::fabs(render(s, 8)[7].first), 0.0f);

    // Loading again replaces everything: identifiers restart at 0.
    ASSERT_TRUE(s.ReplaceBank(std::vector<VelmoraSampleMemory>(bank.begin(), bank.begin() + 3)));
    EXPECT_EQ(s.getSampleAmount(), 3);
    EXPECT_EQ(s.getMemory(2).id, 2);
    expectIndexMatchesBank(s);
    ASSERT_TRUE(s.ReplaceBank({}));
    EXPECT_FALSE(s.hasSampleData());
    expectIndexMatchesBank(s);
}

TEST(SamplerBank, BanksAboveTheCapAreRefusedWhole)
{
    VelmoraSampler s(44100);
    s.AddSample(constant(100, 0.3f, 0.3f), false);
    s.ProcessCommands();
    const uint64_t published = s.banksPublished();
    std::vector<VelmoraSampleMemory> many(size_t(VelmoraSampler::kMaxSamples) + 1);
    EXPECT_FALSE(s.ReplaceBank(many));
    EXPECT_EQ(s.getSampleAmount(), 1) << "the old bank stays";
    EXPECT_EQ(s.getIdFeed(), 1);
    EXPECT_EQ(s.banksPublished(), published);

    many.pop_back(); // exactly the cap is a bank
    ASSERT_TRUE(s.ReplaceBank(many));
    EXPECT_EQ(s.getSampleAmount(), VelmoraSampler::kMaxSamples);
    EXPECT_FALSE(s.AddSample(constant(100, 0.3f, 0.3f), false)) << "a full bank takes no import";
    EXPECT_EQ(s.getSampleAmount(), VelmoraSampler::kMaxSamples);
    EXPECT_EQ(s.banksPublished(), published + 1);
    expectIndexMatchesBank(s);
}

TEST(SamplerLayerView, RoundTripAndOverviews)
{
    VelmoraSampler empty(44100);
    empty.setMode(VelmoraSamplerModeOneShot);
    const VelmoraLayerView none = empty.getLayerView();
    EXPECT_EQ(none.valid, 1);
    EXPECT_EQ(none.mode, VelmoraSamplerModeOneShot);
    EXPECT_TRUE(none.entries.empty() && none.overviews.empty() && none.names.isEmpty() && none.ids.empty());

    VelmoraSampler s(44100);
    s.AddSample(ramp(100), false);
    s.AddSample(constant(3000, 0.2f, -0.6f), false);
    VelmoraLayerView v = s.getLayerView();
    ASSERT_EQ(v.overviews.size(), 2u);
    EXPECT_EQ(v.overviews[0].points.size(), 100u); // one point per frame under 300
    EXPECT_EQ(v.overviews[0].frameCount, 100);
    EXPECT_FLOAT_EQ(v.overviews[0].points[7], 0.0f); // |(7 + -7) / 2|
    EXPECT_EQ(v.overviews[1].points.size(), 300u);   // every 10th frame
    EXPECT_FLOAT_EQ(v.overviews[1].points[0], 0.2f);
    EXPECT_EQ(v.names, QStringList({QStringLiteral("0 ramp"), QStringLiteral("1 dc")}));
    EXPECT_EQ(v.ids, std::vector<int32_t>({0, 1}));

    v.entries[1].loop = {1, 10, 2000};
    v.entries[1].baseFrequency = 123.5;
    v.entries[1].note = 55;
    v.entries[1].start = 7;
    v.entries[1].volume = 0.8f;
    v.entries.push_back(v.entries[1]); // a row beyond the bank is ignored
    v.mode = VelmoraSamplerModeOneShot;
    s.updateFromLayerView(v);
    const VelmoraSampleMemory m = s.getMemory(1);
    EXPECT_EQ(m.loop.loopEnd, 2000);
    EXPECT_EQ(m.baseFrequency, 123.5);
    EXPECT_EQ(m.note, 55);
    EXPECT_EQ(m.start, 7);
    EXPECT_EQ(m.volume, 0.8f);
    EXPECT_EQ(s.sampleMap().size(), 2u);
    EXPECT_EQ(s.getMode(), VelmoraSamplerModeOneShot);
    const VelmoraLayerView back = s.getLayerView();
    EXPECT_EQ(back.entries[1].note, 55);
    EXPECT_EQ(back.entries[1].volume, 0.8f);

    VelmoraLayerView blank; // no rows: mode untouched
    blank.mode = VelmoraSamplerModePitched;
    s.updateFromLayerView(blank);
    EXPECT_EQ(s.getMode(), VelmoraSamplerModeOneShot);
}

TEST(SamplerPreview, PlaysExactlyTheSampleAndEndsOnItsOwn)
{
    VelmoraSampler s(44100);
    s.AddSample(ramp(10, 1.0f), false);  // id 0
    s.AddSample(constant(0, 0, 0), false); // id 1: no frames
    s.PreviewPlay(0);
    const auto out = render(s, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[size_t(i)].first, i < 10 ? (1.0f + float(i)) * 0.25f : 0.0f) << i;
    EXPECT_FALSE(s.previewPlaying());

    for (int id : {1, 57}) { // an empty sample and an unknown id end at once
        s.PreviewPlay(id);
        render(s, 1);
        EXPECT_FALSE(s.previewPlaying()) << id;
    }
    s.PreviewPlay(0);
    render(s, 3);
    s.PreviewStop();
    render(s, 1);
    EXPECT_FALSE(s.previewPlaying());
}

TEST(SamplerReady, ReadyOffSilencesInOrderWithTheOtherCommands)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    s.Play(0, 69, 127);
    render(s, 3000);
    // The core's sequence for a bank change: panic, ready off, flush, add, ready on.
    s.Panic();
    s.setReady(false);
    s.FlushMemory();
    s.AddSample(constant(10000, 0.4f, 0.4f), false);
    s.Play(0, 69, 127);
    for (const StereoFrame& f : render(s, 100))
        ASSERT_EQ(f.first, 0.0f);
    s.setReady(true);
    const auto out = render(s, 3000);
    EXPECT_GT(out[2999].first, 0.0f);
    EXPECT_EQ(s.voiceIdOf(0), 0);
}

TEST(SamplerStatus, PlayHeadsAndEnvelopeReachTheVoices)
{
    VelmoraSampler s(44100);
    s.AddSample(loopedSine(), false);
    s.setEnvelopeParameters({1, 1, 0.5f, 1});
    s.Play(0, 69, 100);
    s.Play(0, 72, 100);
    render(s, 512);
    const SamplerPlayHeads heads = s.getPlayHeads();
    ASSERT_EQ(heads.heads.size(), 2u);
    EXPECT_EQ(heads.heads[0].note, 69);
    EXPECT_EQ(heads.heads[1].note, 72);
    EXPECT_GT(heads.heads[0].position, 0.0f);
    EXPECT_LT(heads.heads[0].position, 1.0f);
    EXPECT_EQ(s.voice(0).amplitudeEnvelope().stage, 3); // attack 200 + decay < 512
    s.Panic();
    render(s, 1);
    EXPECT_TRUE(s.getPlayHeads().heads.empty());

    // One-shot voices show their own notes, a stolen one its new note once
    // the fade is over.
    s.setMode(VelmoraSamplerModeOneShot);
    s.ChangeSampleMap(0, 40);
    s.PlaySingle(0, 40, 100);
    render(s, 64);
    ASSERT_EQ(s.getPlayHeads().heads.size(), 1u);
    EXPECT_EQ(s.getPlayHeads().heads[0].note, 40);
    s.ChangeSampleMap(0, 41);
    s.Stop(0, 40);
    s.PlaySingle(0, 41, 100); // takes voice 0 while its release still sounds
    render(s, 64);
    EXPECT_TRUE(s.voice(0).stealIsPending());
    EXPECT_EQ(s.getPlayHeads().heads[0].note, 40);
    render(s, 2048);
    ASSERT_EQ(s.getPlayHeads().heads.size(), 1u);
    EXPECT_EQ(s.getPlayHeads().heads[0].note, 41);
}

} // namespace

namespace {

// The block renderer against frame-by-frame Output(), over steals, a missing
// sample, a preview, effect ramps and a bank change.
TEST(SamplerRenderBlock, MatchesFrameByFrameOutputBitForBit)
{
    auto script = [](VelmoraSampler& s, bool blocks) {
        std::vector<float> l, r;
        auto pull = [&](unsigned n) {
            std::vector<float> bl(n), br(n);
            s.ProcessCommands();
            if (blocks) {
                s.RenderBlock(bl.data(), br.data(), n);
            } else {
                for (unsigned i = 0; i < n; ++i) {
                    const StereoFrame f = s.Output();
                    bl[i] = f.second;
                    br[i] = f.first;
                }
            }
            s.PublishState();
            l.insert(l.end(), bl.begin(), bl.end());
            r.insert(r.end(), br.begin(), br.end());
        };
        s.AddSample(loopedSine(), false);
        s.AddSample(withNote(sine(300, 900), 50, 300), false);
        s.setDelayMix(0.0f);
        s.setReverbMix(-0.5f);
        for (int step = 0; step < 30; ++step) {
            for (int k = 0; k < 4; ++k)
                s.Play(0, 50 + (step * 5 + k * 7) % 30, 100);
            s.Change(0, 74, 1, (step * 11) % 128);
            if (step == 8)
                s.PreviewPlay(1);
            if (step == 12)
                s.FlushPrevious(); // voices on sample 1 lose their frames
            if (step == 14)
                s.AddSample(sine(200, 5000), false);
            pull(step % 2 ? 700 : 300);
        }
        pull(3000);
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };
    VelmoraSampler a(44100), b(44100);
    const std::vector<float> frameByFrame = script(a, false);
    const std::vector<float> blockwise = script(b, true);
    ASSERT_EQ(frameByFrame.size(), blockwise.size());
    EXPECT_EQ(std::memcmp(frameByFrame.data(), blockwise.data(), frameByFrame.size() * sizeof(float)), 0);
}

} // namespace

namespace {

// Blocks of 512 frames through RenderBlock, as the engine renders; true when
// every value came out finite. `energy` adds up the squares.
bool renderBlocks(VelmoraSampler& s, int blocks, double* energy = nullptr)
{
    std::vector<float> left(512), right(512);
    bool finite = true;
    for (int b = 0; b < blocks; ++b) {
        s.ProcessCommands();
        s.RenderBlock(left.data(), right.data(), 512);
        s.PublishState();
        for (size_t i = 0; i < left.size(); ++i) {
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
            if (energy)
                *energy += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
    }
    return finite;
}

// A value that is not a number never stays in the output: the block holding
// it is silenced, the delay line, the reverb tanks and the voices are
// cleared, and the next note sounds clean through both effects.
TEST(SamplerRenderGuard, ANonFiniteBlockIsSilencedAndLeavesNothingBehind)
{
    for (float poison : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        VelmoraSampler s(44100);
        VelmoraSampleMemory bad = loopedSine();
        bad.frames[300].first = poison;
        s.AddSample(bad, false);
        s.setDelayMix(0.0f);
        s.setReverbMix(0.0f);
        renderBlocks(s, 4);
        s.Play(0, 69, 110);
        EXPECT_TRUE(renderBlocks(s, 8)) << "a value that is not finite reached the output";
        EXPECT_GE(s.silencedBlocks(), 1u);
        const uint32_t silenced = s.silencedBlocks();

        s.FlushMemory();
        s.AddSample(loopedSine(), false);
        s.setDelayMix(0.0f);
        s.setReverbMix(0.0f);
        s.Play(0, 69, 110);
        double energy = 0.0;
        EXPECT_TRUE(renderBlocks(s, 40, &energy));
        EXPECT_EQ(s.silencedBlocks(), silenced) << "the poison stayed in the effects";
        EXPECT_GT(energy, 1.0) << "the clean note was silenced";
    }
}

} // namespace
