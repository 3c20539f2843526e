// The hand view's full paint at the window's 392 x 513, through its own
// paint handler into one reused image, as the 2 ms draw tick repaints it.
// Besides the mean, each case reports the shortest, median and longest
// single paint in microseconds of the thread's processor time.

#include "core/MappingFile.h"
#include "ui/VelmoraHandWidget.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {

enum Case { Play, Fun, Recorder, Band, Song };

struct Setup {
    Case what;
    int type;
};

std::unique_ptr<VelmoraHandWidget> makeHand(const Setup& s)
{
    auto hand = std::make_unique<VelmoraHandWidget>();
    hand->resize(392, 513);
    hand->ResizeImage(392, 513);
    hand->setDeviceType(s.type);
    const bool mat = s.type == 2;
    const char* map = s.what == Recorder ? "recordMode"
        : s.what == Band               ? "bandMode"
        : s.what == Song               ? "drumsMode"
                                       : "playMode";
    const QString name = QString(":/maps/%1%2.vls").arg(map).arg(mat && s.what != Song ? "-mat" : "");
    hand->UpdateFromState(MappingFile::LoadStateTemp(name));

    switch (s.what) {
    case Play:
        hand->setViewMode(HandViewPlay);
        for (int note : {60, 64, 67})
            hand->Trigger(note, true, 110, false);
        break;
    case Fun:
        hand->setViewMode(HandViewFun);
        hand->Trigger(64, true, 110, false);
        break;
    case Recorder: {
        hand->setViewMode(HandViewRecorder);
        for (int note : {60, 62, 64, 65, 67, 69, 71, 72, 74, 76})
            hand->SetRecNode(note);
        hand->Trigger(65, true, 100, false);
        SamplerPlayHeads heads;
        heads.heads = {{65, 0.35f}};
        hand->getPlayHeads(heads);
        hand->recProgress(76, 0.6f);
        // Deletion armed: every recorded sample pulses.
        VelmoraPoint p;
        p.x = 30;
        p.y = 480;
        QImage image(392, 513, QImage::Format_ARGB32_Premultiplied);
        hand->render(&image);
        hand->Edit(p, VelmoraTouchInfo{});
        p.phase = 2;
        hand->Edit(p, VelmoraTouchInfo{});
        break;
    }
    case Band:
    case Song: {
        hand->setViewMode(s.what == Band ? HandViewBand : HandViewSong);
        SongTrackTypeInfo info;
        info.trackType[0] = SongTrackDrums;
        info.trackType[1] = SongTrackBass;
        info.trackType[2] = SongTrackGuitar;
        info.trackType[3] = SongTrackVocals;
        info.trackType[4] = SongTrackSax;
        hand->setCustomTrackInfo(info);
        hand->Trigger(12, true, 100, false);
        MidiWindow window;
        window.notes = {Note{0, 10, 64, 100}};
        hand->setMidiWindow(window);
        hand->Trigger(64, true, 100, false);
        hand->Trigger(69, true, 100, false);
        break;
    }
    }
    return hand;
}

// The paint thread's own processor time, so that other work on a shared
// machine does not count.
double threadMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

void BM_HandPaint(benchmark::State& state, Setup setup)
{
    auto hand = makeHand(setup);
    QImage image(392, 513, QImage::Format_ARGB32_Premultiplied);
    // The first paint fills the font's glyph caches; it is not timed.
    hand->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    std::vector<double> times;
    times.reserve(1 << 16);
    for (auto _ : state) {
        // Keep the metronome bar up in the song views.
        hand->MetroTick();
        hand->aniTick();
        const double t0 = threadMicros();
        hand->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const double t1 = threadMicros();
        if (times.size() < times.capacity())
            times.push_back(t1 - t0);
        benchmark::DoNotOptimize(image.constBits());
    }
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["min_us"] = times.front();
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["max_us"] = times.back();
    }
}

BENCHMARK_CAPTURE(BM_HandPaint, play_type0, Setup{Play, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, play_type2, Setup{Play, 2})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, fun_type0, Setup{Fun, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, recorder_type0, Setup{Recorder, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, band_type0, Setup{Band, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, band_type2, Setup{Band, 2})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, song_type0, Setup{Song, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_HandPaint, song_type2, Setup{Song, 2})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The view logs every paint of an armed record action; keep quiet.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
