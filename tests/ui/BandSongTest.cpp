// Band mode and songs through the window on the real core, the simulated
// glove and the built-in songs: band entry, a song opened from the browser
// or directly, the learn selector with its instruments, mappings and
// fallbacks, re-activation in band mode, the device's type, and a selector
// whose list is replaced by an empty one.

#include "BandTestSupport.h"
#include "UrlRecorder.h"
#include "sound/MultitrackPlayer.h"
#include "sound/VelmoraAudioEngine.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace bandtest;
using controlstest::panelsShown;
using controlstest::press;

namespace {

const QStringList kBandPanels = {"emptyLabel1", "songSelect", "emptyLabel3", "bandVolume"};
const QStringList kInTheHouseTracks = {"Off", "Drums", "Bass", "Piano", "Keyboard", "Vocals"};

void activate(QWidget& w)
{
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

QStringList textLines(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    in.setCodec("UTF-8");
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

} // namespace

TEST(BandEntry, BeforeAnySongSendsTheBandMapAndKeepsTheInstrument)
{
    WindowRig r;
    const QString instrument = r.core().getCurrentSoundName();
    // The sliders' positions drift from the stored volumes without telling
    // the window; band entry puts them back.
    for (const char* s : {"volumeSlider", "volumeSliderBand"}) {
        QSlider* slider = r.get<QSlider>(s);
        slider->blockSignals(true);
        slider->setValue(10);
        slider->blockSignals(false);
    }
    r.clearDevice();
    uitest::clearLog();

    press(r, "bandButton");

    EXPECT_TRUE(r.core().isBandMode());
    EXPECT_EQ(r.device.received, gloveMessagesOf(bandMap(r))) << "the built-in band map, and nothing else";
    EXPECT_EQ(r.core().getCurrentStateName(), "bandMode.vls");
    EXPECT_TRUE(uitest::hasLine("learn index: 0 of 0 patches"));
    EXPECT_EQ(uitest::countLines("Loading sound.. "), 0);
    EXPECT_EQ(r.core().getCurrentSoundName(), instrument) << "the instrument stays";
    EXPECT_EQ(panelsShown(r), kBandPanels) << "the learn panel is hidden again without a song";
    EXPECT_EQ(r.hand().viewMode(), HandViewBand);
    EXPECT_EQ(r.get<QSlider>("volumeSlider")->value(), 49);
    EXPECT_EQ(r.get<QSlider>("volumeSliderBand")->value(), 49);
    EXPECT_EQ(r.core().getAudioEngine()->getPlayer()->getMainVol(), float(49 * (1.0 / 99.0)))
        << "the band slider's handler ran";
}

TEST(BandEntry, FromTheRecorderStoresTheUserBankOnce)
{
    WindowRig r;
    press(r, "recorderButton");
    controlstest::addSample(r, 330.0);
    const QString bank = r.dataPath() + "/sounds/userbank.vl2";
    const QByteArray before = coretest::readFile(bank);
    uitest::clearLog();

    press(r, "bandButton");
    EXPECT_EQ(uitest::countLines("User bank saved"), 1);
    EXPECT_NE(coretest::readFile(bank), before) << "the recorded sample is in the stored bank";
    EXPECT_EQ(r.core().getCurrentSoundName(), "userbank.vl2") << "the instrument stays";

    // The bank is no longer the loaded instrument: leaving band mode does
    // not store it again.
    press(r, "instrumentButton");
    EXPECT_EQ(uitest::countLines("User bank saved"), 1);
}

TEST(BandSongs, TheBrowserListsOpensAndShowsTheClickedSong)
{
    WindowRig r;
    const QString songs = r.dataPath() + "/songs/";
    // Two songs of the player's own, one with a short text file and one
    // without, and a file that is no song.
    const QString alpha = copySong(r, "inthehouse", "Alpha", {"*.txt"});
    ASSERT_TRUE(coretest::writeFile(alpha + "/info.txt", "Alpha Song\nSomeone\n"));
    const QString beta = copySong(r, "inthehouse", "beta", {"*.txt"});
    ASSERT_TRUE(QDir().rename(alpha, songs + "Alpha"));
    ASSERT_TRUE(QDir().rename(beta, songs + "beta"));
    ASSERT_TRUE(coretest::writeFile(songs + "readme.txt", "not a song"));
    EXPECT_FALSE(r.window->findChild<VelmoraPatchView*>()->folders().contains("Alpha"))
        << "the list is made once, at the start";

    uitest::clearLog();
    controlstest::restart(r);
    auto* browser = r.window->findChild<VelmoraPatchView*>();
    ASSERT_NE(browser, nullptr);
    QStringList expected = VelmoraCore::builtinSongNames();
    expected << "Alpha"
             << "beta";
    std::sort(expected.begin(), expected.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(browser->folders(), expected);
    EXPECT_TRUE(uitest::hasLine("folders in songs dir " + songs + " : 10"));

    UrlRecorder recorder({"http", "https", "file"});
    press(r, "bandButton");
    press(r, "moreSongsButton");
    ASSERT_TRUE(browser->isVisible());
    auto* list = browser->findChild<QListView*>("listView");
    const char* labels[] = {"titleLabel", "artistLabel", "yearLabel", "genreLabel", "linkLabel"};
    auto shown = [&] {
        QStringList out;
        for (const char* l : labels)
            out << browser->findChild<QLabel*>(l)->text();
        return out;
    };
    auto visit = [&] {
        recorder.opened.clear();
        QTest::mouseClick(browser->findChild<QPushButton*>("visitButton"), Qt::LeftButton);
        return recorder.opened;
    };

    // A traditional song: its five lines, and Visit opens its page.
    uitest::clearLog();
    controlstest::clickRow(*list, int(expected.indexOf("amazinggrace")));
    EXPECT_EQ(uitest::countLines("Scanning song directory: "), 1);
    const QStringList lines = textLines(songs + "amazinggrace/info.txt");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(shown(), lines);
    EXPECT_EQ(visit(), QList<QUrl>{QUrl(lines[4], QUrl::TolerantMode)});
    EXPECT_EQ(r.hand().trackInfo().trackType[1], SongTrackVocals) << "the hand has the song's tracks";
    EXPECT_TRUE(browser->isVisible()) << "the browser stays open";

    // Two lines: title and artist; no link to visit.
    controlstest::clickRow(*list, int(expected.indexOf("Alpha")));
    EXPECT_EQ(shown(), (QStringList{"Alpha Song", "Someone", "", "", ""}));
    EXPECT_TRUE(visit().isEmpty());
    EXPECT_EQ(selectorEntries(r), kInTheHouseTracks);

    // No text file: the labels are cleared.
    controlstest::clickRow(*list, int(expected.indexOf("amazinggrace")));
    controlstest::clickRow(*list, int(expected.indexOf("beta")));
    EXPECT_EQ(shown(), (QStringList{"", "", "", "", ""}));

    // The same song clicked again opens again.
    uitest::clearLog();
    controlstest::clickRow(*list, int(expected.indexOf("beta")));
    controlstest::clickRow(*list, int(expected.indexOf("beta")));
    EXPECT_EQ(uitest::countLines("Scanning song directory: "), 2);
}

TEST(BandSongs, ASongWithFilesForEveryTrack)
{
    WindowRig r;
    press(r, "bandButton");
    QSignalSpy loads(&r.core(), SIGNAL(ResetScroll()));
    r.clearDevice();
    const QString song = songPath(r, "inthehouse");

    openSong(r, song);

    EXPECT_EQ(selectorEntries(r), kInTheHouseTracks);
    EXPECT_EQ(selector(r).currentIndex(), 0);
    EXPECT_TRUE(r.get<QWidget>("learnPanel")->isVisible());
    EXPECT_EQ(r.core().getCurrentSoundName(), "inst_0_inthehouse.vl2");
    EXPECT_EQ(loads.count(), 2) << "the core loads inst_0, then \"Off\" loads it again";
    EXPECT_EQ(r.core().getCurrentStateName(), "map_0_band.vls");
    EXPECT_EQ(controlstest::mappingSends(r.device), 1) << "only \"Off\" sends the song's map";
    EXPECT_TRUE(deviceHolds(r, song + "/map_0_band.vls"));
    EXPECT_EQ(r.hand().viewMode(), HandViewBand);
    EXPECT_EQ(r.hand().trackInfo().trackType[2], SongTrackPiano);

    r.clearDevice();
    selector(r).setCurrentIndex(3);
    EXPECT_EQ(r.core().getCurrentSoundName(), "inst_3_piano.vl2");
    EXPECT_EQ(r.core().getCurrentStateName(), "map_3_piano.vls");
    EXPECT_TRUE(deviceHolds(r, song + "/map_3_piano.vls"));
}

// A folder over the song memory budget is refused by the core; the window
// keeps showing the song that goes on playing.
TEST(BandSongs, ARefusedFolderLeavesTheCurrentSongShown)
{
    WindowRig r;
    press(r, "bandButton");
    const QString song = songPath(r, "inthehouse");
    openSong(r, song);
    selector(r).setCurrentIndex(3);
    MultitrackPlayer& player = *r.core().getAudioEngine()->getPlayer();
    player.setMemoryBudget(1);

    openSong(r, songPath(r, "darkjungle"));

    EXPECT_EQ(selectorEntries(r), kInTheHouseTracks);
    EXPECT_EQ(selector(r).currentIndex(), 3);
    EXPECT_EQ(r.core().getCurrentSoundName(), "inst_3_piano.vl2");
    EXPECT_EQ(r.hand().trackInfo().trackType[2], SongTrackPiano);
    EXPECT_TRUE(r.get<QWidget>("learnPanel")->isVisible());
    player.setMemoryBudget(MultitrackPlayer::kSongMemoryBudget);
}

TEST(BandSongs, MissingTrackFilesFallBackToPresetsAndTheBandMap)
{
    WindowRig r;
    press(r, "bandButton");

    // One map only: every track falls back to the band map.
    openSong(r, songPath(r, "amazinggrace"));
    uitest::clearLog();
    r.clearDevice();
    selector(r).setCurrentIndex(2);
    EXPECT_EQ(r.core().getCurrentSoundName(), "inst_2_vocals.vl2");
    EXPECT_TRUE(uitest::hasLine("no mapping for song learn track 2 -> using default band mode mapping.."));
    EXPECT_EQ(r.core().getCurrentStateName(), "bandMode.vls");
    EXPECT_TRUE(deviceHolds(r, bandMap(r)));

    // Only the band's instrument: the Trumpet track takes the flute preset
    // without leaving the band view; "Off" takes the band's instrument.
    const QString sunny = copySong(r, "sunnyside", "sunny-one-instrument", {"inst_[1-5]_*.vl2"});
    openSong(r, sunny);
    ASSERT_EQ(selectorEntries(r).value(5), "Trumpet");
    uitest::clearLog();
    selector(r).setCurrentIndex(5);
    EXPECT_TRUE(uitest::hasLine("no sound for song learn track 5 -> using corresponding preset.."));
    EXPECT_EQ(r.core().getCurrentSoundName(), "flute.vl2");
    EXPECT_EQ(r.hand().viewMode(), HandViewBand) << "the fallback keeps the hand's view";
    EXPECT_EQ(panelsShown(r), kBandPanels + QStringList{"learnPanel"});
    selector(r).setCurrentIndex(0);
    EXPECT_EQ(r.core().getCurrentSoundName(), "inst_0_band.vl2");
    EXPECT_EQ(r.core().getCurrentStateName(), "map_0_band.vls");
}

TEST(BandSongs, FolderVariants)
{
    WindowRig r;
    press(r, "bandButton");

    // Without a learn file: no selector, the folder's first map loaded by
    // the core and not sent, the hand's learn notes dropped.
    MidiWindow stale;
    stale.notes.push_back(Note{0, 100, 60, 100});
    r.hand().setMidiWindow(stale);
    const QString noMidi = copySong(r, "inthehouse", "house-no-midi", {"*.mid"});
    r.clearDevice();
    openSong(r, noMidi);
    EXPECT_FALSE(r.get<QWidget>("learnPanel")->isVisible());
    EXPECT_EQ(r.core().getCurrentStateName(), "map_0_band.vls");
    EXPECT_TRUE(r.device.received.empty());
    EXPECT_TRUE(r.hand().learnWindow().notes.empty());
    processEventsFor(30);
    EXPECT_TRUE(r.hand().learnWindow().notes.empty()) << "no learn track, no ticks";

    // Three stems: "Off" and three names.
    const QString three = copySong(r, "inthehouse", "house-three-stems", {"4_*.VTRACK", "5_*.VTRACK"});
    openSong(r, three);
    EXPECT_EQ(selectorEntries(r), kInTheHouseTracks.mid(0, 4));
}

TEST(BandSongs, ASongOpenedInInstrumentModeShowsTheBandViewUnderTheInstrumentButtons)
{
    WindowRig r;
    openSong(r, songPath(r, "inthehouse"));
    EXPECT_EQ(r.hand().viewMode(), HandViewBand);
    EXPECT_FALSE(r.core().isBandMode());
    EXPECT_EQ(panelsShown(r), controlstest::kInstrumentPanels + QStringList{"learnPanel"});
}

// Every way to another mapping (band entry, a song, a learn track) leaves
// the play mapping to be loaded again: back on a play instrument the device
// and the hand have the play map with its sharp and octave actions, not the
// band's control notes relaid as a scale.
TEST(BandSongs, BackOnAPlayInstrumentThePlayMapReturns)
{
    struct Path {
        const char* name;
        std::function<void(WindowRig&)> away;
        const char* back;
    };
    const std::vector<Path> paths = {
        {"band entry", [](WindowRig& r) { press(r, "bandButton"); }, "instrumentButton"},
        {"a song opened in instrument mode", [](WindowRig& r) { openSong(r, songPath(r, "inthehouse")); },
         "keyboardButton"},
        {"a learn track in band mode",
         [](WindowRig& r) {
             press(r, "bandButton");
             openSong(r, songPath(r, "inthehouse"));
             selector(r).setCurrentIndex(3);
         },
         "instrumentButton"},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        WindowRig r;
        const QString playMap = r.dataPath() + "/maps/playMode.vls";
        path.away(r);
        ASSERT_NE(r.core().getCurrentStateName(), "playMode.vls");
        press(r, path.back);

        EXPECT_EQ(r.core().getCurrentStateName(), "playMode.vls");
        EXPECT_TRUE(deviceHolds(r, playMap));
        const VelmoraSensorsState play = MappingFile::LoadStateTemp(playMap);
        const std::vector<HandNode>& hand = r.hand().nodes();
        for (int k : {0, 16, 17}) {
            EXPECT_EQ(hand[size_t(k)].type, 2) << "node " << k << " is an action";
            EXPECT_EQ(hand[size_t(k)].action, play.nodes[size_t(k)].action) << "node " << k;
        }
        EXPECT_EQ(hand[1].note, 55);
        EXPECT_EQ(r.hand().viewMode(), HandViewPlay);
    }
}

TEST(BandSongs, ReactivationInBandModeResendsTheSongsMap)
{
    struct Row {
        const char* what;
        const char* song; // none: before any song
        int track;        // selector index
        const char* map;  // file in the song folder; none: the band map
    };
    const Row rows[] = {
        {"before any song", nullptr, 0, nullptr},
        {"\"Off\"", "inthehouse", 0, "map_0_band.vls"},
        {"track 1", "inthehouse", 2, "map_2_bass.vls"},
        {"track 3 of a song with three maps", "sunnyside", 4, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        WindowRig r;
        MainWindow& w = *r.window;
        if (QApplication::activeWindow() != &w)
            activate(w);
        press(r, "bandButton");
        if (row.song) {
            openSong(r, songPath(r, row.song));
            selector(r).setCurrentIndex(row.track);
        }
        // Something else on the device, so the send shows.
        r.core().loadPlayModeMapping();
        r.clearDevice();
        activate(w);
        EXPECT_EQ(controlstest::mappingSends(r.device), 1);
        EXPECT_TRUE(deviceHolds(r, row.map ? songPath(r, row.song) + "/" + row.map : bandMap(r)));
    }
}

TEST(BandSongs, TheMatsAnswerGivesTheHandItsLayout)
{
    WindowRig r({true, true, vplat::SimulatedDevice::Mat});
    r.hand().setDeviceType(0);
    r.device.sendDeviceType();
    processEventsFor(30);
    EXPECT_EQ(r.hand().deviceType(), 2);
    EXPECT_EQ(r.hand().nodeCount(), 16);
}

TEST(BandSongs, ASelectorListEmptiedOrReplacedByAnEmptyOneLoadsNothing)
{
    for (bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced by an empty list" : "emptied");
        WindowRig r;
        press(r, "bandButton");
        openSong(r, songPath(r, "inthehouse"));
        selector(r).setCurrentIndex(2);
        processEventsFor(20);
        QSignalSpy loads(&r.core(), SIGNAL(ResetScroll()));
        QSignalSpy states(&r.core(), SIGNAL(LoadCompleted()));
        QSignalSpy changes(&selector(r), SIGNAL(currentIndexChanged(int)));
        r.clearDevice();
        uitest::clearLog();

        if (replaced) {
            selector(r).setModel(new QStringListModel(&selector(r)));
        } else {
            QAbstractItemModel* model = selector(r).model();
            ASSERT_TRUE(model->removeRows(0, model->rowCount()));
        }

        EXPECT_EQ(selector(r).currentIndex(), -1);
        ASSERT_EQ(changes.count(), 1);
        EXPECT_EQ(changes.first().at(0).toInt(), -1);
        EXPECT_EQ(loads.count(), 0);
        EXPECT_EQ(states.count(), 0);
        EXPECT_TRUE(r.device.received.empty());
        EXPECT_EQ(uitest::countLines("no sound for song learn track"), 0);
        EXPECT_EQ(uitest::countLines("no mapping for song learn track"), 0);
        // No learn track any more: the ticks leave the hand's window alone.
        MidiWindow mark;
        mark.from = 123456;
        r.hand().setMidiWindow(mark);
        processEventsFor(30);
        EXPECT_EQ(r.hand().learnWindow().from, 123456u);
    }
}
