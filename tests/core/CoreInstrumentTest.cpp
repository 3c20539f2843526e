// Instruments through the core: save and load with the signals in order, the
// user bank, and bad files that leave the current instrument playing.

#include "CoreTestSupport.h"

#include "platform/ByteIO.h"
#include "sound/tracks/InstrumentCodec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace coretest;

namespace {

// Two looped sines in pitched mode with their own settings.
void makeBank(CoreRig& r)
{
    // The memory is emptied first so that the two sines land at index 0 and 1, also when an
    // earlier bank is still loaded. The volume call below and the tests count on these places.
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModePitched);
    // 220 Hz fails the test for more than 300 and becomes note 57, "low"; 440 Hz becomes note 69,
    // "high". Both notes are the MIDI keys of the sines' real pitches, twelve keys apart for the
    // octave, so key 69 has to sound at 440 Hz.
    for (double hz : {220.0, 440.0}) {
        VelmoraSampleMemory s = sineSample(hz);
        s.note = hz > 300 ? 69 : 57;
        s.name = hz > 300 ? "high" : "low";
        r.audio().AddSampleMemory(s, true);
    }
    // Index 1 is the 440 Hz sine. Sample 0 keeps its volume, so a later check of this 0.5 shows
    // that volumes are stored per sample.
    r.audio().setSampleVolume(1, 0.5f);
    r.core->setEnvelopeParameters(VelmoraEnvelope{3, 10, 0.7f, 30});
    r.core->setReverbParameters(VelmoraSamplerReverb{0.4f, 0.6f, 0.9f, -0.5f});
    r.audio().setSamplerWheelMode(VelmoraModwheelFilter);
}

// The QByteArray constructor copies the bytes, so the result stays valid after the vector is gone,
// as when the argument is a temporary.
QByteArray bytesOf(const std::vector<uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())); }

} // namespace

TEST(CoreInstruments, SaveAndLoadThroughTheCore)
{
    CoreRig r;
    makeBank(r);
    const QString path = r.home.root() + "/bank.vl2";
    r.sig->clear();
    EXPECT_TRUE(r.core->SaveSoundOpus(path));
    // The whole list is compared, so this fixes the order (the completion signal, then the status
    // text) and rules out further events during a save.
    EXPECT_EQ(r.sig->events, (QStringList{"SoundSaveComplete", "status Saved with 2 samples"}));
    EXPECT_EQ(r.core->getCurrentSoundName(), "bank.vl2");

    // The samples are dropped and the mode and wheel mode moved to other values, so the checks
    // after the load can pass only if the file brought them back.
    r.core->FlushMemory();
    r.core->setSamplerMode(VelmoraSamplerModeOneShot);
    r.core->setEnvelopeParameters(VelmoraEnvelope{});
    r.audio().setSamplerWheelMode(VelmoraModwheelNone);
    r.sig->clear();
    r.core->LoadSoundOpus(path);
    // This list leaves out status texts, so the order is fixed among the signals alone; the status
    // line is looked up separately below.
    EXPECT_EQ(r.sig->signalsOnly(),
              (QStringList{"SendEnvelopeParameters", "SendReverbParameters", "SoundLoadComplete", "SendLayerView",
                           "ResetScroll", "SendLoadedSoundName bank.vl2"}));
    EXPECT_TRUE(r.sig->events.contains("status Instrument loaded with 2 samples"));
    // This must stop the test on failure, because the lines below read samples 0 and 1 by index.
    ASSERT_EQ(r.audio().getSampleAmount(), 2);
    EXPECT_EQ(r.audio().getSamplerMode(), VelmoraSamplerModePitched);
    EXPECT_EQ(r.audio().getSampleMemory(0).name, "low");
    EXPECT_EQ(r.audio().getSampleMemory(1).note, 69);
    EXPECT_EQ(r.audio().getSampleMemory(1).volume, 0.5f);
    EXPECT_EQ(r.core->getEnvelopeParameters().release, 30);
    EXPECT_EQ(r.core->getReverbParameters().roomSize, 0.4f);
    EXPECT_EQ(r.audio().getSamplerWheelMode(), VelmoraModwheelFilter);
    EXPECT_EQ(r.sig->layerViews.back().names.size(), 2);

    // The loaded bank sounds at its pitch.
    r.core->MidiPlay(0, 69, 110);
    // 16384 frames at 44100 Hz are about 0.37 s, or some 163 cycles of 440 Hz. One cycle counted
    // too many or too few moves the result by about 2.7 Hz, which the tolerance of 5 allows; a
    // neighbouring key would be about 25 Hz off.
    EXPECT_NEAR(zeroCrossingFrequency(r.render(16384), 44100.0), 440.0, 5.0);

    // The raw twin round-trips too.
    EXPECT_TRUE(r.core->SaveSound(r.home.root() + "/bank.raw"));
    // Without this flush the two samples still in memory would satisfy the count below even if
    // nothing was loaded.
    r.core->FlushMemory();
    r.core->LoadSound(r.home.root() + "/bank.raw");
    EXPECT_EQ(r.audio().getSampleAmount(), 2);
    EXPECT_EQ(r.core->getCurrentSoundName(), "bank.raw");
}

TEST(CoreInstruments, UserBankAndFilesEndingEarly)
{
    CoreRig r;
    r.audio().setSamplerWheelMode(VelmoraModwheelLevel);
    // The 52-byte empty user bank.
    vplat::LeWriter w;
    // Thirteen fields of four bytes each: 16 + 16 + 16 + 4 = 52. The second field is the sample
    // count, and as it is zero no sample data stands between the header and the settings. The 5
    // and the 0.3 are found again below as attack and room size.
    w.i32(1); w.i32(0); w.i32(0); w.i32(777);
    w.i32(5); w.i32(20); w.f32(0.9f); w.i32(20);
    w.f32(0.3f); w.f32(0.7f); w.f32(0.5f); w.f32(-1.0f);
    w.i32(888);
    ASSERT_EQ(w.data().size(), 52u);
    ASSERT_TRUE(writeFile(r.home.root() + "/userbank.vl2", bytesOf(w.data())));
    r.sig->clear();
    r.core->LoadSoundOpus(r.home.root() + "/userbank.vl2");
    // A bank without samples is a valid instrument: it replaces the current one and reports 0
    // samples instead of being refused.
    EXPECT_TRUE(r.sig->events.contains("status Instrument loaded with 0 samples"));
    EXPECT_EQ(r.audio().getSampleAmount(), 0);
    EXPECT_EQ(r.audio().getSamplerMode(), VelmoraSamplerModeOneShot);
    EXPECT_EQ(r.core->getEnvelopeParameters().attack, 5);
    EXPECT_EQ(r.core->getReverbParameters().roomSize, 0.3f);
    EXPECT_EQ(r.audio().getSamplerIdFeed(), 0);
    EXPECT_EQ(r.audio().getSamplerWheelMode(), VelmoraModwheelLevel) << "no wheel section, no change";

    // Ending right after the samples: the fallback envelope, reverb kept.
    makeBank(r);
    // Only the mode and one sample are filled in. The "has" flags, which the other tests set to
    // get the later sections written, are left alone here, so the file stops after the samples.
    InstrumentData d;
    d.mode = VelmoraSamplerModePitched;
    d.samples.push_back(sineSample(330.0));
    const auto bytes = InstrumentCodec::write(d, InstrumentForm::Opus);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(writeFile(r.home.root() + "/short.vl2", bytesOf(*bytes)));
    r.sig->clear();
    r.core->LoadSoundOpus(r.home.root() + "/short.vl2");
    // The two missing settings are treated differently. The envelope falls back to attack 1, not
    // the 3 from makeBank, and is announced; the reverb keeps makeBank's room size of 0.4 and
    // sends no signal.
    EXPECT_EQ(r.sig->count("SendEnvelopeParameters"), 1);
    EXPECT_EQ(r.sig->count("SendReverbParameters"), 0);
    EXPECT_EQ(r.core->getEnvelopeParameters().attack, 1);
    EXPECT_EQ(r.core->getReverbParameters().roomSize, 0.4f);
    // With no id feed in the file, the feed ends up at 1 for the one sample loaded.
    EXPECT_EQ(r.audio().getSamplerIdFeed(), 1);
}

TEST(CoreInstruments, BadFileLeavesTheInstrumentPlaying)
{
    CoreRig r;
    makeBank(r);
    const QString good = r.home.root() + "/good.vl2";
    // This save also makes good.vl2 the current sound name, which the refused loads below must not
    // change.
    r.core->SaveSoundOpus(good);
    const QByteArray file = readFile(good);
    ASSERT_GT(file.size(), 200);

    // Four bytes are replaced by four, in a copy of the good file, so the length stays the same
    // and the damaged field is the only difference.
    auto withInt = [&](int offset, int32_t v) {
        QByteArray b = file;
        b.replace(offset, 4, QByteArray(reinterpret_cast<const char*>(&v), 4));
        return b;
    };
    // Sample 0: 8 bytes of header, id, loop, frequency, note, start (32),
    // name length 3 and "low", frame count, then the first packet's length.
    const int frameCountAt = 8 + 32 + 4 + 3;
    // The frame count lies at 8 + 32 + 4 + 3 = 47 and the first packet length at 51. The 3 is the
    // length of "low", so renaming the first sample in makeBank moves both offsets.
    const int packetAt = frameCountAt + 4;
    // A whole instrument in the raw form, given to the Opus reader.
    auto rawBank = [](float level) {
        InstrumentData d;
        d.mode = VelmoraSamplerModePitched;
        for (int i = 0; i < 2; ++i) {
            VelmoraSampleMemory s = sineSample(220.0);
            // Level 0 silences the frames and level 1 leaves the sine as it is. The Opus reader
            // thus meets quite different bytes where it looks for packet lengths, and has to
            // refuse both.
            for (StereoFrame& f : s.frames)
                f = StereoFrame{f.first * level, f.second * level};
            d.samples.push_back(s);
        }
        // All later sections are present, so these files are complete in their own form and cannot
        // be refused merely for ending early.
        d.hasIdFeed = d.hasEnvelopeReverb = d.hasVolumes = d.hasWheelMode = true;
        d.idFeed = 2;
        d.volumes = {1.0f, 1.0f};
        return bytesOf(*InstrumentCodec::write(d, InstrumentForm::Raw));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The name length lies at 8 + 32 = 40 and the sample count at 4; both are raised beyond what
    // the file can hold. The file with frame count 2^31-1 is also cut to 51 + 600 = 651 bytes,
    // while the one with 2^26+1 keeps its full length.
    const std::vector<Case> cases = {
        {"raw form, silent", rawBank(0.0f)},
        {"raw form, sounding", rawBank(1.0f)},
        {"cut inside a packet", file.left(packetAt + 40)},
        {"packet length 5000", withInt(packetAt, 5000)},
        {"packet length -1", withInt(packetAt, -1)},
        {"frame count 2^31-1", withInt(frameCountAt, 0x7FFFFFFF).left(packetAt + 600)},
        {"frame count 2^26+1", withInt(frameCountAt, (1 << 26) + 1)},
        {"name past the end", withInt(8 + 32, 1 << 20)},
        {"count past the end", withInt(4, 1000)},
    };
    // The note is started once and held through all the cases. No case starts another, so sound
    // after a refused load means that this voice was not cut off.
    r.core->MidiPlay(0, 69, 110);
    r.render(4096);
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(r.home.root() + "/bad.vl2", c.bytes));
        r.sig->clear();
        clearLog();
        r.core->LoadSoundOpus(r.home.root() + "/bad.vl2");
        // The status text has to be the sole event. A reader that applied part of a file before
        // finding the damage would show up here through its load signals.
        EXPECT_EQ(r.sig->events, QStringList{"status Incompatible file"}) << c.name;
        EXPECT_EQ(countLines("instrument file refused: " + r.home.root() + "/bad.vl2"), 1) << c.name;
        EXPECT_EQ(r.audio().getSampleAmount(), 2) << c.name;
        EXPECT_EQ(r.core->getCurrentSoundName(), "good.vl2") << c.name;
        EXPECT_GT(rms(r.render(4096)), 1e-3) << "still sounding after " << c.name;
    }
    r.sig->clear();
    // A missing file is not treated like a damaged one: the load returns without even a status
    // text.
    r.core->LoadSoundOpus(r.home.root() + "/missing.vl2");
    EXPECT_TRUE(r.sig->events.isEmpty());
    EXPECT_EQ(r.audio().getSampleAmount(), 2);

    // A save that cannot be written keeps the old file, name and silence.
    r.sig->clear();
    EXPECT_FALSE(r.core->SaveSoundOpus(r.home.root() + "/no/folder/x.vl2"));
    EXPECT_TRUE(r.sig->events.isEmpty());
    EXPECT_EQ(r.core->getCurrentSoundName(), "good.vl2");
    // Deleting works on the file on disk, even though it is the instrument in use.
    r.core->DeleteSound(good);
    EXPECT_FALSE(QFileInfo::exists(good));
}

TEST(CoreInstruments, LargeBanksLoadInOnePublicationAndOversizedOnesAreRefused)
{
    CoreRig r;
    makeBank(r);
    // The song gives sound that does not come from the instrument, which the last check needs
    // because the samples loaded there are empty.
    openSoundingSong(r, r.home.root() + "/song");
    // An instrument of `count` empty samples, as a generator could write it.
    auto emptyBank = [](int count, InstrumentForm form) {
        InstrumentData d;
        d.mode = VelmoraSamplerModeOneShot;
        d.samples.resize(size_t(count));
        // Notes run from 0 to 127 and then start again, so sample 128 is back on note 0.
        for (int i = 0; i < count; ++i)
            d.samples[size_t(i)].note = i % 128;
        d.hasIdFeed = d.hasEnvelopeReverb = d.hasVolumes = d.hasWheelMode = true;
        d.idFeed = count;
        d.volumes.assign(size_t(count), 1.0f);
        return bytesOf(*InstrumentCodec::write(d, form));
    };
    const VelmoraSampler& sampler = *r.audio().getSampler();
    const QString path = r.home.root() + "/many.vl2";
    // One sample over the cap is tried in both forms, to pin the limit exactly, and 20000 stands
    // for a count far beyond it.
    const struct {
        int count;
        InstrumentForm form;
    } refused[] = {
        {VelmoraSampler::kMaxSamples + 1, InstrumentForm::Opus},
        {VelmoraSampler::kMaxSamples + 1, InstrumentForm::Raw},
        {20000, InstrumentForm::Opus},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(writeFile(path, emptyBank(c.count, c.form)));
        // The counter is read just before the load. If it is unchanged afterwards, no bank was
        // published even for a moment and then taken back.
        const uint64_t published = sampler.banksPublished();
        r.sig->clear();
        clearLog();
        if (c.form == InstrumentForm::Opus)
            r.core->LoadSoundOpus(path);
        else
            r.core->LoadSound(path);
        EXPECT_EQ(r.sig->events, QStringList{"status Incompatible file"}) << c.count;
        EXPECT_EQ(countLines("instrument file refused: " + path), 1) << c.count;
        EXPECT_EQ(sampler.banksPublished(), published) << c.count;
        EXPECT_EQ(r.audio().getSampleAmount(), 2) << "the old instrument stays";
        // A new note is played after each refusal and stopped again, so held notes do not pile up
        // from one case to the next.
        r.core->MidiPlay(0, 69, 110);
        const std::vector<float> out = r.render(8192);
        r.core->MidiStop(0, 69, 0);
        EXPECT_TRUE(allFinite(out)) << c.count;
        EXPECT_GT(rms(out), 1e-3) << "still sounding after " << c.count << " samples";
    }

    // A bank at the cap loads with one publication, whatever its size.
    ASSERT_TRUE(writeFile(path, emptyBank(VelmoraSampler::kMaxSamples, InstrumentForm::Opus)));
    // Exactly one more publication is expected. Adding the samples one at a time, each with its
    // own publication, would raise the counter by the number of samples.
    const uint64_t published = sampler.banksPublished();
    r.core->LoadSoundOpus(path);
    EXPECT_EQ(r.audio().getSampleAmount(), VelmoraSampler::kMaxSamples);
    EXPECT_EQ(sampler.banksPublished(), published + 1);
    EXPECT_EQ(r.audio().getSamplerIdFeed(), VelmoraSampler::kMaxSamples);
    // Key 60 falls on an instrument without any frames. Rendering must still give finite numbers.
    r.core->MidiPlay(0, 60, 110);
    const std::vector<float> out = r.render(8192);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(rms(out), 1e-3) << "the song plays on under the empty samples";
}

TEST(CoreInstruments, SavesTellWhetherTheFileWasWritten)
{
    CoreRig r;
    makeBank(r);
    const QString old = r.home.root() + "/old.vl2";
    ASSERT_TRUE(r.core->SaveSoundOpus(old));
    const QByteArray oldBytes = readFile(old);
    // The size limit used below is half of this, so at least 500 bytes: enough for a write to
    // begin before it fails.
    ASSERT_GT(oldBytes.size(), 1000);
    // A bigger bank for the saves that must fail half-way.
    r.audio().AddSampleMemory(sineSample(330.0), true);
    // A folder takes the name of the file to be saved, so no file can be put in its place.
    QDir().mkpath(r.home.root() + "/folder.vl2");

    // A sizeLimit of -1 leaves the process limit as it is; zero or more sets it in bytes.
    struct Case { const char* name; QString path; qint64 sizeLimit; bool written; };
    const Case cases[] = {
        {"a new file", r.home.root() + "/new.vl2", -1, true},
        {"a missing folder", r.home.root() + "/no/folder/x.vl2", -1, false},
        {"a folder in its place", r.home.root() + "/folder.vl2", -1, false},
        {"the disk full half-way", old, oldBytes.size() / 2, false},
    };
    for (const Case& c : cases) {
        // Both forms go to the same path, so in the first case the raw save also has to succeed
        // over the Opus file just written.
        for (bool opus : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (opus ? " opus" : " raw"));
            r.sig->clear();
            bool written = false;
            {
                // Writes past the limit fail (the signal that would end the
                // process is ignored), as on a full disk.
                struct rlimit saved {};
                getrlimit(RLIMIT_FSIZE, &saved);
                auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
                if (c.sizeLimit >= 0) {
                    // Only the soft limit is lowered. A process without privileges cannot raise
                    // its hard limit again, and the later cases need the full size back.
                    struct rlimit limited = saved;
                    limited.rlim_cur = rlim_t(c.sizeLimit);
                    setrlimit(RLIMIT_FSIZE, &limited);
                }
                // The result is kept and checked after the limit is restored, because the limit
                // holds for the whole process and would also hit files written by the test program
                // itself.
                written = opus ? r.core->SaveSoundOpus(c.path) : r.core->SaveSound(c.path);
                setrlimit(RLIMIT_FSIZE, &saved);
                std::signal(SIGXFSZ, oldHandler);
            }
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(r.sig->count("SoundSaveComplete"), c.written ? 1 : 0);
            // In the last case the failing save aims at this very file, so writing straight into
            // it would show here as a cut or changed file.
            EXPECT_EQ(readFile(old), oldBytes) << "the old file is kept whole";
        }
    }
    EXPECT_TRUE(QFileInfo(r.home.root() + "/folder.vl2").isDir());
    // Hidden files are listed too, so a temporary file with a leading dot would be found. The
    // folder made above is not in the list because only files are asked for.
    EXPECT_EQ(QDir(r.home.root()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"new.vl2", "old.vl2"}))
        << "no temporary file is left behind";
}
