// The note road through the real engines: device notes sounding in the
// rendered output, the band mode's stem mutes and transpose, touched notes,
// controller changes, action recording and the flush sequences.

#include "CoreRelaySupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

using namespace coretest;

namespace {

} // namespace

// Pitches follow equal temperament from the bank's 440 Hz sine at note 69: note 81 is twelve
// semitones up, so 880 Hz, and note 64 is five down, 440 * 2^(-5/12) = 329.63 Hz. The 1 %
// tolerance is well under a semitone (about 6 %), so a neighbouring note would fail.
TEST(CoreNotes, DeviceNoteSoundsThroughTheSamplerAtItsPitch)
{
    CoreRig r;
    loadSineBank(r);
    r.sig->clear();
    for (const auto& [note, hz] : std::vector<std::pair<int, double>>{{81, 880.0}, {57, 220.0}, {64, 329.63}}) {
        r.device.sendNoteOn(0, note, 100);
        EXPECT_EQ(r.sig->startingWith("trigger").last(), QString("trigger %1 1 100 0").arg(note));
        const std::vector<float> out = r.render(16384);
        EXPECT_GT(rms(out, 4096), 0.01) << note;
        EXPECT_NEAR(zeroCrossingFrequency(out, 44100.0), hz, hz * 0.01) << note;
        r.device.sendNoteOff(0, note, 0);
        EXPECT_EQ(r.sig->startingWith("trigger").last(), QString("trigger %1 0 0 0").arg(note));
        // One second is rendered and thrown away so that the release has faded before the next
        // block is measured. It also keeps the old note out of the next pass's frequency count.
        r.render(44100);
        EXPECT_LT(rms(r.render(2048)), 1e-4) << "released " << note;
    }
}

TEST(CoreNotes, BandModeMutesStemsAndTransposes)
{
    CoreRig r;
    loadSineBank(r);
    r.core->loadMultritrackFolder(fiveStemSong(r.home.root()));
    MultitrackPlayer* player = r.audio().getPlayer();
    ASSERT_EQ(player->trackCount(), 5);
    r.core->setBandMode(true);
    r.sig->clear();

    // Stem notes: a trigger on, no sound, the mute toggled; their note-off
    // lights nothing.
    const int stemNotes[] = {12, 14, 16, 17, 19};
    for (int i = 0; i < 5; ++i) {
        // The toggle is compared with the state just before the press, so the loop does not depend
        // on whether a freshly loaded song starts muted.
        const bool before = player->track(i)->isMuted();
        r.core->MidiPlay(0, stemNotes[i], 90);
        EXPECT_EQ(player->track(i)->isMuted(), !before) << stemNotes[i];
        EXPECT_TRUE(soundingNotes(r).empty()) << stemNotes[i];
        EXPECT_EQ(r.sig->startingWith("trigger").last(), QString("trigger %1 1 90 0").arg(stemNotes[i]));
        // Without this clear the trigger from the press would still be in the list and the
        // note-off check could not pass.
        r.sig->clear();
        r.core->MidiStop(0, stemNotes[i], 0);
        EXPECT_TRUE(r.sig->startingWith("trigger").isEmpty()) << stemNotes[i];
    }

    r.core->MidiPlay(0, 60, 90);
    EXPECT_EQ(soundingNotes(r), std::vector<int>{60});
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 60 1 90 0");

    // Note 21 toggles +24: offset first, then the panic and the reset.
    r.sig->clear();
    r.core->MidiPlay(0, 21, 90);
    EXPECT_EQ(r.sig->signalsOnly(), (QStringList{"SendTemporalOffset 24", "ResetBandSamples"}));
    EXPECT_TRUE(soundingNotes(r).empty()) << "the held note is silenced";
    EXPECT_EQ(r.core->getBandTranspose(), 24);
    // 13, 15, 18, 20 and 22 are neighbours of the stem notes and of the transpose key; they must
    // still play as ordinary notes. With +24 in force 13 comes out as 37 and 60 as 84.
    for (int note : {60, 13, 15, 18, 20, 22}) {
        r.sig->clear();
        r.core->MidiPlay(0, note, 80);
        EXPECT_EQ(r.sig->startingWith("trigger"), QStringList{QString("trigger %1 1 80 0").arg(note + 24)});
        EXPECT_EQ(soundingNotes(r), std::vector<int>{note + 24}) << note;
        r.core->MidiStop(0, note, 0);
        EXPECT_EQ(r.sig->startingWith("trigger").last(), QString("trigger %1 0 0 0").arg(note + 24));
        // Cuts the release tail; otherwise this note could still be playing when soundingNotes
        // expects the next one alone.
        r.core->Panic();
    }
    r.sig->clear();
    r.core->MidiStop(0, 21, 0);
    EXPECT_TRUE(r.sig->signalsOnly().isEmpty());
    // The second press takes the transpose from 24 back to 0. The bend checks below rely on that:
    // note 69 has to sound as 69 for the lambda to find its voice.
    r.core->MidiPlay(0, 21, 90);
    EXPECT_EQ(r.sig->signalsOnly(), (QStringList{"SendTemporalOffset 0", "ResetBandSamples"}));

    // Controllers are dropped in band mode and pass otherwise.
    r.core->MidiPlay(0, 69, 100);
    r.render(256);
    VelmoraSampler* s = r.audio().getSampler();
    // Gives the target frequency of the voice playing note 69, or 0 when there is none, so 0
    // doubles as the sign of silence. The short render runs the queued commands first.
    auto frequencyOf69 = [&] {
        r.render(64);
        for (int k = 0; k < s->voiceAmount(); ++k)
            if (s->voice(k).isPlaying() && s->voice(k).note() == 69)
                return s->voice(k).targetFrequencyValue();
        return 0.0f;
    };
    const float straight = frequencyOf69();
    // 16383 is the top of the 14-bit range. The check after it uses exact equality, because a
    // dropped message must leave the voice's target untouched.
    r.core->MidiChange(0, 0, 7, 16383);
    r.render(256);
    EXPECT_EQ(frequencyOf69(), straight) << "band mode ignores bends";
    r.core->setBandMode(false);
    EXPECT_EQ(frequencyOf69(), 0.0f) << "leaving band mode panics";
    // The mode change silenced the old voice, so the note is played again before the same bend is
    // sent.
    r.core->MidiPlay(0, 69, 100);
    r.core->MidiChange(0, 0, 7, 16383);
    r.render(256);
    EXPECT_GT(frequencyOf69(), straight * 1.05f);

    // A new song resets the transpose.
    r.core->setBandMode(true);
    // Moves the transpose to 24 first, so that the 0 after loading is a change and not merely the
    // starting value.
    r.core->MidiPlay(0, 21, 90);
    r.sig->clear();
    r.core->loadMultritrackFolder(fiveStemSong(r.home.root()));
    EXPECT_EQ(r.core->getBandTranspose(), 0);
    EXPECT_EQ(r.sig->signalsOnly().first(), "SendTemporalOffset 0");
}

// Entering band mode sets the hand view back to offset 0 right after
// setBandMode(true), while the band transpose stays: once events run, the
// core tells the view the transpose in force, only if band mode is still on.
TEST(CoreNotes, BandEntryTellsTheViewTheTransposeOnceEventsRun)
{
    CoreRig r;
    loadSineBank(r);
    auto offsets = [&] { return r.sig->startingWith("SendTemporalOffset"); };
    // Runs whatever setup posted, so that a late event from it is not counted below.
    QCoreApplication::processEvents();

    r.sig->clear();
    r.core->setBandMode(true);
    EXPECT_TRUE(offsets().isEmpty()) << "the re-emission is posted, not immediate";
    QCoreApplication::processEvents();
    EXPECT_EQ(offsets(), QStringList{"SendTemporalOffset 0"});

    // This press emits a SendTemporalOffset of its own, which is why the list is cleared again
    // before the check on leaving band mode.
    r.core->MidiPlay(0, 21, 90);
    ASSERT_EQ(r.core->getBandTranspose(), 24);
    r.core->setBandMode(false);
    QCoreApplication::processEvents();
    r.sig->clear();
    r.core->setBandMode(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(offsets().isEmpty()) << "leaving band mode emits nothing";

    r.core->setBandMode(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(offsets(), QStringList{"SendTemporalOffset 24"}) << "the transpose still in force";

    r.sig->clear();
    // Both calls happen before events run, so the posted emission has to look at the mode when it
    // runs, not when it was posted.
    r.core->setBandMode(true);
    r.core->setBandMode(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(offsets().isEmpty()) << "band mode was left before the posted emission ran";
}

TEST(CoreNotes, TouchedNotesUseTheCalibrationChannelAndVelocity100)
{
    CoreRig r;
    loadSineBank(r);
    r.core->calibrationRecord().midiChannel = 3;
    r.sig->clear();
    r.core->TouchPlay(64, true);
    EXPECT_EQ(r.sig->startingWith("trigger"), QStringList{"trigger 64 1 100 0"});
    EXPECT_EQ(soundingNotes(r), std::vector<int>{64});
    r.core->TouchPlay(64, false);
    // A touch release reports velocity 100 with the on flag at 0, whereas the device note-offs
    // above report 0.
    EXPECT_EQ(r.sig->startingWith("trigger").last(), "trigger 64 0 100 0");
    r.core->setBandMode(true);
    r.sig->clear();
    r.core->TouchPlay(12, true);
    EXPECT_EQ(r.sig->startingWith("trigger"), QStringList{"trigger 12 1 100 0"});
    // The empty list also means that note 64, released just before the mode change, has no voice
    // left.
    EXPECT_TRUE(soundingNotes(r).empty()) << "band rules apply to touches";
}

TEST(CoreNotes, ActionRecordingFlagsTriggersAndNamesTheIndicatorNode)
{
    CoreRig r;
    loadSineBank(r);
    r.sig->clear();
    r.core->getRecordIndicator(0.25f);
    EXPECT_EQ(r.sig->signalsOnly(), QStringList{"SendRecNodeIndicator -1"}) << "no action recording yet";

    r.sig->clear();
    // The last field of a trigger is the recording flag: it is 1 for the notes between this call
    // and ActionEndRecord and 0 for note 62 after it.
    r.core->ActionStartRecord(9);
    EXPECT_TRUE(r.core->isActionRecording());
    r.core->MidiPlay(0, 60, 50);
    r.core->MidiStop(0, 60, 0);
    r.core->getRecordIndicator(0.5f);
    r.core->ActionEndRecord();
    r.core->MidiPlay(0, 62, 50);
    EXPECT_EQ(r.sig->signalsOnly(), (QStringList{"SendRecNodeReset 9", "trigger 60 1 50 1", "trigger 60 0 0 1",
                                          "SendRecNodeIndicator 9", "SendLayerView", "RecEnded",
                                          "trigger 62 1 50 0"}));
    r.sig->clear();
    r.core->getRecordIndicator(0.5f);
    EXPECT_EQ(r.sig->signalsOnly(), QStringList{"SendRecNodeIndicator 9"}) << "the last action node stays";
}

TEST(CoreNotes, FlushesEmitOneLayerViewExceptByNote)
{
    CoreRig r;
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModeOneShot);
    for (int n : {40, 41, 42, 43, 44}) {
        VelmoraSampleMemory s = sineSample(440.0);
        s.note = n;
        r.audio().AddSampleMemory(s, true);
    }
    // The cases run in the listed order on one bank, and samplesLeft is a running total: 5 samples
    // become 4, 4, 3, 2 and 0. Moving or inserting a case changes the counts expected after it.
    struct Case {
        const char* name;
        std::function<void()> flush;
        int layerViews;
        int samplesLeft;
    };
    const std::vector<Case> cases = {
        {"by note", [&] { r.core->FlushByNote(44); }, 0, 4},
        {"selected row out of the bank", [&] { r.core->FlushSelected(99); }, 1, 4},
        {"selected", [&] { r.core->FlushSelected(0); }, 1, 3},
        {"previous", [&] { r.core->FlushPrevious(); }, 1, 2},
        {"all", [&] { r.core->FlushMemory(); }, 1, 0},
    };
    for (const Case& c : cases) {
        r.sig->clear();
        c.flush();
        r.render(256);
        EXPECT_EQ(r.sig->count("SendLayerView"), c.layerViews) << c.name;
        EXPECT_EQ(r.audio().getSampleAmount(), c.samplesLeft) << c.name;
    }
    // The sampler's output is on again after every flush.
    VelmoraSampleMemory s = sineSample(440.0);
    // The sampler was put in one-shot mode, where a sample answers to its own note, so this has to
    // match the note played below.
    s.note = 60;
    r.audio().AddSampleMemory(s, true);
    r.core->MidiPlay(0, 60, 127);
    EXPECT_GT(rms(r.render(4096), 1024), 0.01);
}
