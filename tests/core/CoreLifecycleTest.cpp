// Construction with the data folder and its built-in files, the engines'
// connections, the connection check, the timers and the start step.

#include "CoreTestSupport.h"
#include "../platform/IsolatedPlatform.h"

#include "sound/tracks/InstrumentCodec.h"
#include "sound/tracks/StemFile.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace coretest;

namespace {

// This works on resource paths as well as on disk paths, so a built-in file can be matched with
// its copy by name.
QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// A one-sample instrument of the user's own.
InstrumentData userInstrument(double frequency)
{
    InstrumentData d;
    d.mode = VelmoraSamplerModePitched;
    VelmoraSampleMemory s = sineSample(frequency);
    // The loop is set together with the new length so that it spans exactly the 4800 frames that
    // are there; a loop made for another length need not fit.
    s.frames.resize(4800);
    s.loop = {1, 0, 4800};
    d.samples.push_back(s);
    d.hasIdFeed = true;
    d.idFeed = 1;
    d.hasEnvelopeReverb = true;
    d.hasVolumes = true;
    // One volume for the one sample: the list runs parallel to the samples.
    d.volumes = {1.0f};
    return d;
}

} // namespace

TEST(CoreStart, FirstStartCreatesTheFolderAndExtractsEveryBuiltinFile)
{
    // The log is cleared before the rig is built, because the files are extracted while the core
    // is constructed, without Init, and their lines are counted at the end.
    clearLog();
    CoreRig r({false, false});
    const QString data = r.dataPath();
    // The data folder lies two levels below folders that did not exist.
    EXPECT_TRUE(data.startsWith(r.home.root())) << data.toStdString();
    for (const char* sub : {"/sounds", "/maps", "/songs"})
        EXPECT_TRUE(QFileInfo(data + sub).isDir()) << sub;
    // The path ends in a slash, so a song name can be appended directly.
    EXPECT_EQ(r.core->getSongsPath(), data + "/songs/");

    // This counts preset and song files. Maps are left out because they log a line of their own,
    // "map copy succeeded".
    int expectedLines = 0;
    const QStringList presets = resourceFiles(":/sounds/presets/");
    for (const QString& p : presets) {
        const QString copy = data + "/sounds/" + fileNameOf(p);
        ASSERT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
        EXPECT_EQ(readFile(copy), readFile(p));
        // Files in Qt resources are read-only, and a plain QFile::copy carries those permissions
        // over to the copy. Equal contents therefore do not show that the user can replace the
        // file.
        EXPECT_TRUE(QFileInfo(copy).isWritable()) << "a preset copy must be replaceable: " << copy.toStdString();
        ++expectedLines;
    }
    // A build without the presets in its resources yields an empty list; the loop above then
    // checks nothing and the count is skipped.
    if (!presets.isEmpty()) {
        EXPECT_EQ(presets.size(), 23);
    }

    ASSERT_EQ(VelmoraCore::builtinMapNames().size(), 7);
    for (const QString& m : VelmoraCore::builtinMapNames()) {
        const QString copy = data + "/maps/" + m;
        EXPECT_EQ(readFile(copy), readFile(":/maps/" + m)) << m.toStdString();
        EXPECT_TRUE(QFileInfo(copy).isWritable());
        EXPECT_TRUE(hasLine("map copy succeeded: " + copy)) << m.toStdString();
    }

    ASSERT_EQ(VelmoraCore::builtinSongNames().size(), 8);
    for (const QString& song : VelmoraCore::builtinSongNames()) {
        EXPECT_TRUE(QFileInfo(data + "/songs/" + song).isDir()) << song.toStdString();
        // The log line is accepted with one or two spaces before the song name.
        EXPECT_TRUE(hasLine("Extracting song..  " + song) || hasLine("Extracting song.. " + song));
        for (const QString& f : resourceFiles(":/music/" + song + "/")) {
            const QString copy = data + "/songs/" + song + "/" + fileNameOf(f);
            EXPECT_EQ(readFile(copy), readFile(f)) << copy.toStdString();
            EXPECT_TRUE(QFileInfo(copy).isWritable());
            ++expectedLines;
        }
    }
    // The count has to match exactly: a file extracted twice or a stray extra one would fail here,
    // even though the contents above are right.
    EXPECT_EQ(countLines("Resource extract succeeded: "), expectedLines);
    EXPECT_EQ(countLines("Resource extract failed"), 0);
    EXPECT_EQ(countLines("map copy failed"), 0);
}

TEST(CoreStart, SecondStartKeepsTheUsersInstrumentAndRestoresBuiltinMapsAndSongs)
{
    CoreRig r({false, false});
    const QString data = r.dataPath();
    // The edits below meet different fates at the next start. The changed preset and the extra
    // file in a song folder are the user's and stay; the edited map and the changed song file are
    // built-in ones and are put back.
    const QByteArray mine("my own epiano");
    ASSERT_TRUE(writeFile(data + "/sounds/epiano.vl2", mine)) << "the extracted preset must be writable";
    ASSERT_TRUE(writeFile(data + "/maps/playMode.vls", "edited"));
    ASSERT_TRUE(writeFile(data + "/songs/darkjungle/my-notes.txt", "mine"));
    const QStringList songFiles = resourceFiles(":/music/darkjungle/");
    // The path stays empty if the build carries no files for this song, and the steps that need it
    // are then skipped.
    const QString changedSongFile =
        songFiles.isEmpty() ? QString() : data + "/songs/darkjungle/" + fileNameOf(songFiles.first());
    if (!changedSongFile.isEmpty()) {
        ASSERT_TRUE(writeFile(changedSongFile, "changed"));
    }

    clearLog();
    // The restart builds a new core over the same data folder, so the extraction meets the files
    // as edited above.
    r.restart({false, false});
    EXPECT_EQ(readFile(data + "/sounds/epiano.vl2"), mine);
    // For a preset that is already there, the "failed" line is the normal result: the copy is not
    // made, and that is what protects the user's file.
    if (QFileInfo::exists(":/sounds/presets/epiano.vl2")) {
        EXPECT_TRUE(hasLine("Resource extract failed " + data + "/sounds/epiano.vl2"));
    }
    EXPECT_EQ(readFile(data + "/maps/playMode.vls"), readFile(":/maps/playMode.vls"));
    EXPECT_EQ(readFile(data + "/songs/darkjungle/my-notes.txt"), QByteArray("mine"));
    if (!changedSongFile.isEmpty()) {
        EXPECT_EQ(readFile(changedSongFile), readFile(songFiles.first()));
    }
}

// Stems a built-in song shipped under an earlier name go at the next start,
// or the song would play them twice; the user's own files stay, and so does
// a link that happens to have the old name.
TEST(CoreStart, StemsOfEarlierVersionsAreRemovedFromTheBuiltinSongs)
{
    CoreRig r({false, false});
    const QString data = r.dataPath();
    const QString savanna = data + "/songs/savanna/";
    const QString greensleeves = data + "/songs/greensleeves/";
    // The content of a current stem is borrowed for the files below, so they are real stems and
    // only their names set them apart.
    const QByteArray stem = readFile(savanna + "5_Percussion.VTRACK");
    ASSERT_FALSE(stem.isEmpty());
    ASSERT_TRUE(writeFile(savanna + "5_Shaker.VTRACK", stem));
    ASSERT_TRUE(writeFile(savanna + "6_Mine.VTRACK", stem));
    // The link has a retired name but points to the user's 6_Mine.VTRACK in the other song.
    // Following it when removing or writing would damage that file, which the check of its content
    // below would show.
    ASSERT_TRUE(QFile::link(savanna + "6_Mine.VTRACK", greensleeves + "5_Tambourine.VTRACK"));
    // The old name in a song where it was never shipped is left alone.
    ASSERT_TRUE(writeFile(data + "/songs/darkjungle/5_Shaker.VTRACK", stem));

    clearLog();
    // Removal happens during this start. By the end savanna must have lost 5_Shaker and kept both
    // 5_Percussion, the current stem, and 6_Mine.
    r.restart({false, false});
    EXPECT_FALSE(QFileInfo::exists(savanna + "5_Shaker.VTRACK"));
    EXPECT_TRUE(hasLine("Removed retired song file: " + savanna + "5_Shaker.VTRACK"));
    EXPECT_EQ(readFile(savanna + "5_Percussion.VTRACK"), stem);
    EXPECT_EQ(readFile(savanna + "6_Mine.VTRACK"), stem);
    // isSymLink looks at the link itself, so this proves that the link is still there and was not
    // replaced by a regular file.
    EXPECT_TRUE(QFileInfo(greensleeves + "5_Tambourine.VTRACK").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(data + "/songs/darkjungle/5_Shaker.VTRACK"));

    // With a real old copy in greensleeves too, it goes as well.
    ASSERT_TRUE(QFile::remove(greensleeves + "5_Tambourine.VTRACK"));
    // The link had to be removed first: writing to its path would have gone through it into
    // savanna's 6_Mine.VTRACK and made no regular file here.
    ASSERT_TRUE(writeFile(greensleeves + "5_Tambourine.VTRACK", stem));
    r.restart({false, false});
    EXPECT_FALSE(QFileInfo::exists(greensleeves + "5_Tambourine.VTRACK"));
    EXPECT_TRUE(QFileInfo::exists(greensleeves + "5_Percussion.VTRACK"));
}

// A start over an unchanged data folder rewrites none of the built-in songs
// and maps; a changed or missing one comes back through a new file, and one
// that cannot be written leaves what is there.
TEST(CoreStart, BuiltinFilesAreRestoredOnlyWhereTheyDiffer)
{
    CoreRig r({false, false});
    const QString data = r.dataPath();
    const QStringList songFiles = resourceFiles(":/music/odetojoy/");
    // Two files are needed: the first stays untouched and the second is changed.
    ASSERT_GE(songFiles.size(), 2);
    const QString kept = data + "/songs/odetojoy/" + fileNameOf(songFiles[0]);
    const QString changed = data + "/songs/odetojoy/" + fileNameOf(songFiles[1]);
    const QString map = data + "/maps/drumsMode.vls";
    const QString blocked = data + "/maps/bandMode.vls";
    // The inode number tells whether a path still leads to the same file, which a comparison of
    // contents cannot: a file replaced by an identical copy reads the same. The result is 0 if the
    // file cannot be queried.
    auto inode = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto keptId = inode(kept), mapId = inode(map);
    ASSERT_TRUE(writeFile(changed, "changed"));
    // This is read after the edit, because the edit itself may have given the path a new inode.
    const auto changedId = inode(changed);
    // A folder where a map should be: it cannot be replaced, and stays.
    ASSERT_TRUE(QFile::remove(blocked));
    // The folder gets a subfolder so that it is not empty. An empty one could be removed with a
    // plain rmdir, and then the map could take its place.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inside"));

    clearLog();
    r.restart({false, false});
    EXPECT_EQ(inode(kept), keptId) << "an unchanged song file was rewritten";
    EXPECT_EQ(inode(map), mapId) << "an unchanged map was rewritten";
    EXPECT_TRUE(hasLine("Resource up to date: " + kept));
    EXPECT_TRUE(hasLine("map up to date: " + map));
    EXPECT_EQ(readFile(changed), readFile(songFiles[1]));
    // A new file written beside the old one and then moved over it must have another inode, since
    // both exist at the same time.
    EXPECT_NE(inode(changed), changedId) << "the changed file is replaced by a new one, not written over";
    EXPECT_TRUE(QFileInfo(changed).isWritable());
    EXPECT_TRUE(hasLine("Resource extract succeeded: " + changed));
    // One map that cannot be written is logged, and the start still completes; the restored song
    // file above shows that the other work was done.
    EXPECT_TRUE(hasLine("map copy failed " + blocked));
    EXPECT_TRUE(QFileInfo(blocked + "/inside").isDir());
}

TEST(CoreStart, TheEnginesAreWiredAsTheTableSays)
{
    CoreRig r({false, true});
    // The core counts connections that could not be made. Qt reports such a failure only as a
    // warning at run time, so it is checked here before any signal is tried.
    EXPECT_EQ(r.core->failedConnections(), 0);
    VelmoraMidiEngine* m = r.core->getMidiEngine();
    VelmoraAudioEngine* a = r.core->getAudioEngine();
    VelmoraCore* c = r.core.get();

    QStringList relayed;
    // The probe is the receiver of all connections below. Declared after the list, it is destroyed
    // before it, which ends the connections; signals sent while the rig shuts down cannot reach a
    // list that is gone.
    QObject probe;
    // The lambda takes no arguments. Qt lets a slot ignore what a signal carries, so the same
    // helper serves signals with and without parameters.
    auto mark = [&](const char* what) { return [&relayed, what] { relayed << what; }; };
    QObject::connect(c, &VelmoraCore::NextSound, &probe, mark("NextSound"));
    QObject::connect(c, &VelmoraCore::PrevSound, &probe, mark("PrevSound"));
    QObject::connect(c, &VelmoraCore::sendControlValue, &probe, [&](float v) { relayed << QString("control %1").arg(v); });
    QObject::connect(c, &VelmoraCore::PassDeviceVersionNumber, &probe, [&](int v) { relayed << QString("version %1").arg(v); });
    QObject::connect(c, &VelmoraCore::RecReady, &probe, [&](bool v) { relayed << QString("RecReady %1").arg(v); });
    QObject::connect(c, &VelmoraCore::sendSamplerMessage, &probe, [&](QString t) { relayed << "sampler " + t; });
    QObject::connect(c, &VelmoraCore::SendAnalyzeData, &probe, mark("SendAnalyzeData"));
    QObject::connect(c, &VelmoraCore::SendRecData, &probe, mark("SendRecData"));
    QObject::connect(c, &VelmoraCore::setUnsaved, &probe, mark("setUnsaved"));
    QObject::connect(c, &VelmoraCore::IOSResendMapping, &probe, mark("IOSResendMapping"));
    QObject::connect(c, &VelmoraCore::MetroTick, &probe, mark("MetroTick"));
    // Events from construction are dropped, so a match below comes from a signal emitted by this
    // test.
    r.sig->clear();

    // A row holds an engine signal to emit and a test for its trace at the core's side. The names
    // begin with the connection's number, so a failure points to its entry.
    struct Case {
        const char* name;
        std::function<void()> emitIt;
        std::function<bool()> arrived;
    };
    // A trace may be in either of two lists: the rig's recorder or the one filled by the
    // connections above. The text is captured by copy because the argument is gone when the row is
    // run.
    const auto has = [&](const QString& e) { return [&, e] { return r.sig->events.contains(e) || relayed.contains(e); }; };
    // The order of the rows matters. Row 12 starts an action recording on node 7, and row 25 later
    // expects the indicator for that same node. Rows 13 and 21 leave the same event, so row 21
    // clears the recorder first. Row 22 leaves no signal and is recognised by its log line, whose
    // spacing may vary.
    const std::vector<Case> cases = {
        {"1 status", [&] { emit m->SendStatusMessage("from midi"); }, has("status from midi")},
        {"2 play", [&] { emit m->MidiPlay(0, 60, 90); }, has("trigger 60 1 90 0")},
        {"3 stop", [&] { emit m->MidiStop(0, 60, 0); }, has("trigger 60 0 0 0")},
        {"5 next", [&] { emit m->ActionNextSound(); }, has("NextSound")},
        {"6 previous", [&] { emit m->ActionPrevSound(); }, has("PrevSound")},
        {"9 calibration answer", [&] { emit m->UpdateCalibrationFromSysEX(VelmoraCalibration()); }, has("UpdateSettingsUI")},
        {"10 offset", [&] { emit m->SendTemporalOffset(-3); }, has("SendTemporalOffset -3")},
        {"11 control", [&] { emit m->SendControlValue(0.5f); }, has("control 0.5")},
        {"12 action record", [&] { emit m->ActionStartRec(7); }, has("SendRecNodeReset 7")},
        {"13 action record end", [&] { emit m->ActionEndRec(); }, has("RecEnded")},
        {"14 version", [&] { emit m->PassDeviceVersionNumber(12); }, has("version 12")},
        {"15 rom written", [&] { emit m->RomWritten(); }, has("SendWriteCount 1")},
        {"16 record ready", [&] { emit m->RecReady(true); }, has("RecReady 1")},
        {"17 audio status", [&] { emit a->SendStatusMessage("from audio"); }, has("status from audio")},
        {"18 sampler text", [&] { emit a->SendSamplerMessage("s"); }, has("sampler s")},
        {"19 analysis", [&] { emit a->SendAnalyzeData(AnalyzeDataView()); }, has("SendAnalyzeData")},
        {"20 recorded", [&] { emit a->SendRecData(RecordView()); }, has("SendRecData")},
        {"21 recording ended", [&] { r.sig->clear(); emit a->RecEnded(); }, has("RecEnded")},
        {"22 import request", [&] { clearLog(); emit a->LoadExternalSampleFile("/no/such/file.wav"); },
         [] { return hasLine("loading file:  /no/such/file.wav") || hasLine("loading file: /no/such/file.wav"); }},
        {"23 unsaved", [&] { emit a->setUnsaved(); }, has("setUnsaved")},
        {"24 resend", [&] { emit a->IOSReSendMapping(); }, has("IOSResendMapping")},
        {"25 indicator", [&] { emit a->SendRecIndicator(0.5f); }, has("SendRecNodeIndicator 7")},
        {"29 metronome", [&] { emit a->MetroTick(); }, has("MetroTick")},
    };
    for (const Case& k : cases) {
        // Arrival is checked right after the emission with no event loop run in between, so these
        // connections have to deliver directly.
        k.emitIt();
        EXPECT_TRUE(k.arrived()) << k.name;
    }

    // 4: controller changes reach the sampler (a bend moves the voice).
    // 7, 8: the device-type and mapping answers have tests of their own.
    // 26 to 28 reach the audio engine's slots.
    emit m->MIDISamplerDelayMix(0.25f);
    emit m->MIDISamplerReverbMix(0.75f);
    emit r.core->getLearnPlayer()->SendTempo(90.0);
    EXPECT_EQ(r.core->failedConnections(), 0);
}

TEST(CoreStart, ConnectionCheckWithoutDeviceThenWithTheDeviceAppearing)
{
    CoreRig r({false, false});
    // The timer already exists and runs after construction, before Init. The test calls CheckMIDI
    // itself instead of waiting for the interval of 1000 ms to pass.
    QTimer* timer = r.core->getMidiCheckTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);

    r.core->Init();
    EXPECT_EQ(r.sig->count("EnableMIDIDisconnect"), 0);
    EXPECT_EQ(r.sig->count("EnableMIDIConnect"), 0) << "Init says nothing without a device";
    // Without a device the signal is repeated at each check: three ticks, three signals.
    for (int tick = 0; tick < 3; ++tick)
        r.core->CheckMIDI();
    EXPECT_EQ(r.sig->count("EnableMIDIConnect"), 3);
    EXPECT_EQ(r.sig->count("EnableMIDIDisconnect"), 0);

    r.plugDevice();
    // Once the device is there the behaviour changes: three ticks give a single
    // EnableMIDIDisconnect, sent when the connection is made and not repeated while it lasts.
    r.sig->clear();
    for (int tick = 0; tick < 3; ++tick)
        r.core->CheckMIDI();
    EXPECT_EQ(r.sig->startingWith("EnableMIDI"), QStringList{"EnableMIDIDisconnect"});
    EXPECT_TRUE(r.core->isMidiConnected());
}

TEST(CoreStart, InitWithTheDeviceAttached)
{
    CoreRig r({true, false});
    const QString data = r.dataPath();
    // The user's own epiano is the one the start loads.
    ASSERT_TRUE(QDir().mkpath(data + "/sounds"));
    // The extracted preset is removed to make room for the user's file. The result is not checked,
    // because a build without presets has nothing to remove.
    QFile::remove(data + "/sounds/epiano.vl2");
    ASSERT_EQ(InstrumentCodec::writeFile(data + "/sounds/epiano.vl2", userInstrument(440.0), InstrumentForm::Opus),
              InstrumentCodec::SaveResult::Saved);
    // Pauses recorded during construction are dropped, so the first one read below is the first
    // that Init asks for.
    r.pacer.clearPauses();
    r.core->Init();

    EXPECT_EQ(r.core->getSampleRate(), 44100.0);
    EXPECT_EQ(r.sig->count("EnableMIDIDisconnect"), 1);
    EXPECT_EQ(r.audio().getSampleAmount(), 1);
    // The stored name keeps the file's extension, while the signal for the interface carries the
    // name without it.
    EXPECT_EQ(r.core->getCurrentSoundName(), "epiano.vl2");
    EXPECT_EQ(r.sig->count("SendSoundName epiano"), 1);
    // This has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_FALSE(r.pacer.pauses().empty());
    EXPECT_EQ(r.pacer.pauses().front(), 100);
    EXPECT_TRUE(r.out->isStarted());

    // The current mapping goes to the current directory, not the data folder.
    EXPECT_EQ(readFile(r.home.cwd() + "/Defaults.vls").size(), 520);
    EXPECT_FALSE(QFileInfo::exists(data + "/Defaults.vls"));
    // After Init the state name is that of the written mapping file, where the constructor alone
    // leaves it empty.
    EXPECT_EQ(r.core->getCurrentStateName(), "Defaults.vls");

    // Init has already connected the device and said so, so later checks find nothing new and stay
    // quiet.
    r.sig->clear();
    r.core->CheckMIDI();
    r.core->CheckMIDI();
    EXPECT_TRUE(r.sig->startingWith("EnableMIDI").isEmpty());
}

TEST(CoreStart, GuiTimerStartsOnce)
{
    CoreRig r({false, true});
    // Unlike the connection check, this timer does not exist until it is asked for.
    EXPECT_EQ(r.core->getGuiTimer(), nullptr);
    r.core->startGUITimer();
    QTimer* first = r.core->getGuiTimer();
    ASSERT_NE(first, nullptr);
    // The second call must keep the running timer. Another one beside it would send the play heads
    // twice per interval.
    r.core->startGUITimer();
    EXPECT_EQ(r.core->getGuiTimer(), first);
    EXPECT_EQ(first->interval(), 100);
    EXPECT_TRUE(first->isActive());
    // The search is limited to direct children, so timers owned by objects further down do not
    // disturb the count.
    EXPECT_EQ(r.core->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 2)
        << "the connection check and one play-head timer";

    r.sig->clear();
    // timeout is a private signal of QTimer and cannot be emitted from outside the class. Invoking
    // it by name runs one tick at once, without an event loop or a wait of 100 ms.
    QMetaObject::invokeMethod(first, "timeout");
    EXPECT_EQ(r.sig->count("SendSamplerPlayHeads"), 1);
}

TEST(CoreStart, StartsWithTheDocumentedMembers)
{
    CoreRig r({false, false});
    // Init is not called in this test, so these are the values that construction alone leaves.
    VelmoraCore& c = *r.core;
    // -1 stands for no node, as node numbers start at 0.
    EXPECT_EQ(c.getActionRecordNode(), -1);
    EXPECT_EQ(c.getSampleRate(), 44100.0);
    EXPECT_EQ(c.getRemoteType(), 1);
    EXPECT_EQ(c.getRemoteMap(), 0);
    EXPECT_EQ(c.getNodeCount(), 24);
    EXPECT_EQ(c.getBandTranspose(), 0);
    EXPECT_FALSE(c.isBandMode());
    EXPECT_EQ(c.getBendSettings(), VelmoraBendSettings());
    EXPECT_EQ(c.getState(0).nodes.size(), 24u);
    EXPECT_EQ(c.getState(1).nodes[5].note, 65) << "the default states";
    // The audio engine already holds the mapping before anything has changed it, so it does not
    // depend on a first change to receive one.
    EXPECT_EQ(r.audio().getMappingState(), c.getState()) << "the audio engine starts with the current state";
    EXPECT_FALSE(r.audio().getMuteFlag());
    // Both names are empty until a file is loaded or saved; Init is what later sets them.
    EXPECT_TRUE(c.getCurrentStateName().isEmpty());
    EXPECT_TRUE(c.getCurrentSoundName().isEmpty());
}

// No server the test did not start: the machine's own sound server and
// sequencer (a desktop's PulseAudio, a running JACK) are out of sight, so
// without devices the output is the null one, on a desktop as in CI.
TEST(CoreStart, InitCompletesOnThePlatformsOwnServicesWithoutDevices)
{
    // The order of these declarations matters. Locals are destroyed in reverse, so the core goes
    // before the pacer it points to, the isolated platform and the home folder that holds its
    // files.
    TempHome home;
    platformtest::IsolatedPlatform isolated;
    vplat::FakePacer pacer;
    clearLog();
    // With null for the first three arguments the core falls back to the platform's own services;
    // the pacer is the one part replaced by a fake.
    VelmoraCore core(nullptr, nullptr, nullptr, &pacer);
    CoreSignals sig(core);
    core.Init();
    EXPECT_FALSE(core.isMidiConnected());
    // Whether the ALSA sequencer exists depends on the machine, so the exact count is checked only
    // where it is absent.
    if (!QFileInfo::exists("/dev/snd/seq")) {
        // Neither an input nor an output port: both searches say so.
        EXPECT_EQ(sig.count("status No devices found"), 2);
    }
    VelmoraAudioEngine& engine = *core.getAudioEngine();
    vplat::AudioOutput* out = engine.audioOutput();
    ASSERT_NE(out, nullptr) << "an output renders even without a sound card";
    // A machine with a sound directory may end up with another output, so the name is checked only
    // without one; that there is an output at all is required everywhere.
    if (!QFileInfo::exists("/dev/snd")) {
        EXPECT_STREQ(out->name(), "null output");
        EXPECT_TRUE(hasLine("audio output in use: null output"));
    }
    EXPECT_EQ(pacer.pauses().front(), 100);

    // Whatever output was chosen calls the render callback: a playing stem
    // moves on by itself, with nobody pulling frames.
    ASSERT_TRUE(QDir().mkpath(home.root() + "/song"));
    // 96000 frames last about 2.2 s at 44100 Hz, and the loop below waits for 4096 of them, about
    // 0.1 s, so the stem does not end before the goal is reached.
    ASSERT_TRUE(vtracks::writeStemFile(home.root() + "/song/1 Drums.VTRACK",
                                       std::vector<StereoFrame>(size_t(96000), StereoFrame{0.1f, 0.1f})));
    engine.Tracker_OpenFolder(home.root() + "/song");
    engine.Tracker_Play();
    // The loop ends as soon as the position is reached; the five seconds are spent only when
    // nothing renders. A steady clock keeps a change of the system time from shortening or
    // stretching the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (engine.getFramePosition() < 4096 && std::chrono::steady_clock::now() < deadline) {
        // The test keeps the stem's buffers filled but never asks for frames, so the position can
        // move only if the output calls the render callback from its side.
        engine.PreBufferize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(engine.getFramePosition(), 4096u) << "the output never rendered";

    core.Close();
    // Close takes the output away from the engine, so the pointer fetched earlier must not be used
    // from here on.
    EXPECT_EQ(engine.audioOutput(), nullptr);
    // The position is read after Close and again 50 ms later. At 44100 Hz an output still running
    // would have moved it by about 2200 frames, far more than one could miss.
    const unsigned long stopped = engine.getFramePosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine.getFramePosition(), stopped) << "rendering went on after Close";
}

TEST(CoreStart, SignalsKeepTheNamesTheInterfaceConnectsTo)
{
    // The interface connects these by signature; a renamed or retyped signal
    // would only show as a warning at run time.
    const QStringList expected = {
        "SendStateUI(VelmoraSensorsState)", "sendStatusMessage(QString)", "sendSamplerMessage(QString)", "UpdateUI()",
        "SendAnalyzeData(AnalyzeDataView)", "SendRecData(RecordView)", "SendLayerView(VelmoraLayerView)", "RecEnded()",
        "SendNoteTrigger(int,bool,int,bool)", "SendVersionError()", "LoadCompleted()", "SysExLoadCompleted()",
        "SaveCompleted()", "SoundLoadComplete()", "SoundSaveComplete()", "SendSoundName(QString)",
        "SendEnvelopeParameters(VelmoraEnvelope)", "SendReverbParameters(VelmoraSamplerReverb)",
        "SendRemoteSystem(int)", "SendRemoteDevice(int)", "sendControlValue(float)",
        "UpdateSettingsUI(VelmoraCalibration)", "UpdateBendUI(VelmoraBendSettings)", "setUnsaved()", "NextSound()",
        "PrevSound()", "SendTemporalOffset(int)", "SendMute(bool)", "PassDeviceVersionNumber(int)",
        "EnableMIDIDisconnect()", "EnableMIDIConnect()", "SendWriteCount(int)", "ResetScroll()",
        "SendLoadedSoundName(QString)", "SendRecNodeReset(int)", "SendRecNodeIndicator(int,float)", "RecReady(bool)",
        "SendSamplerPlayHeads(SamplerPlayHeads)", "MetroTick()", "IOSResendMapping()", "ResetBandSamples()"};
    QStringList actual;
    const QMetaObject& mo = VelmoraCore::staticMetaObject;
    // Starting at methodOffset leaves out what is inherited from QObject, such as destroyed, so
    // the list holds the core's own signals.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        if (mo.method(i).methodType() == QMetaMethod::Signal)
            actual << QString::fromLatin1(mo.method(i).methodSignature());
    // Qt's meta-object lists signals in the order of their declaration, and the two lists are
    // compared whole. Adding, removing, retyping or reordering a signal in the class therefore
    // needs the same change in the list above.
    EXPECT_EQ(actual, expected);
}
