#include "tests/resources/ContentComparison.h"

#include "sound/dsp/RealFft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace contentcheck {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Band edges in Hz, about a critical band apart.
const double kBandEdges[] = {0,    50,   100,  200,  300,  400,  510,  630,  770,  920,   1080,  1270,  1480, 1720,
                             2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 22051};
constexpr std::size_t kBands = sizeof(kBandEdges) / sizeof(kBandEdges[0]) - 1;

double ratioDb(double signal, double difference)
{
    if (difference <= 0.0)
        return kInfinity;
    if (signal <= 0.0)
        return -kInfinity;
    return 10.0 * std::log10(signal / difference);
}

std::string fixed(double v, int digits)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(digits) << v;
    return s.str();
}

// The long-term spectra, band by band: coding keeps each band's energy
// however it shapes the band, so a change of tone or added noise shows here
// even where it hides in the coding noise of the waveform.
void compareBands(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& committed,
                  const std::string& what, const Limits& limits, std::vector<std::string>& faults, Figures* figures)
{
    const std::vector<double> m = bandLevelsDb(made), c = bandLevelsDb(committed);
    const double loudest = std::max(*std::max_element(m.begin(), m.end()), *std::max_element(c.begin(), c.end()));
    double worstShare = 0.0;
    std::size_t worst = 0;
    for (std::size_t b = 0; b < c.size(); ++b) {
        const double below = loudest - std::max(m[b], c[b]);
        if (below > limits.bandFloorDb)
            continue;
        const double share = std::fabs(c[b] - m[b]) / (limits.bandDb + limits.bandSlope * below);
        if (share > worstShare) {
            worstShare = share;
            worst = b;
        }
    }
    if (figures)
        figures->largestBandShare = std::max(figures->largestBandShare, worstShare);
    if (worstShare > 1.0) {
        const double below = loudest - std::max(m[worst], c[worst]);
        faults.push_back(what + " audio band " + fixed(bandRange(worst).first, 0) + "-" + fixed(bandRange(worst).second, 0) +
                         " Hz: committed " + fixed(c[worst] - m[worst], 2) + " dB against the regenerated, allowed " +
                         fixed(limits.bandDb + limits.bandSlope * below, 2) + " dB either way for a band " +
                         fixed(below, 0) + " dB below the loudest");
    }
}

// The audio of one sample or stem: its level first, then how far it lies
// from the committed audio as a whole and in its worst window.
void compareAudio(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& committed,
                  const std::string& what, const Limits& limits, std::vector<std::string>& faults, Figures* figures)
{
    const double level = levelDifferenceDb(committed, made);
    const double whole = signalToDifferenceDb(made, committed);
    const double window = worstWindowDb(made, committed);
    if (figures) {
        figures->largestLevelDb = std::max(figures->largestLevelDb, std::fabs(level));
        figures->lowestSampleDb = std::min(figures->lowestSampleDb, whole);
        figures->lowestWindowDb = std::min(figures->lowestWindowDb, window);
    }
    if (!(std::fabs(level) <= limits.levelDb))
        faults.push_back(what + " audio level: committed " + fixed(level, 3) + " dB against the regenerated, allowed " +
                         fixed(limits.levelDb, 3) + " dB either way");
    else if (whole < limits.sampleDb)
        faults.push_back(what + " audio: " + fixed(whole, 1) + " dB signal to difference, below " +
                         fixed(limits.sampleDb, 1) + " dB");
    else if (window < limits.windowDb)
        faults.push_back(what + " audio: " + fixed(window, 1) + " dB signal to difference in its worst window, below " +
                         fixed(limits.windowDb, 1) + " dB");
    else
        compareBands(made, committed, what, limits, faults, figures);
}

template <typename T>
void expectSame(const T& made, const T& committed, const std::string& what, std::vector<std::string>& faults)
{
    if (made == committed)
        return;
    std::ostringstream s;
    s << what << ": regenerated " << made << ", committed " << committed;
    faults.push_back(s.str());
}

// A loop whose points differ from the committed ones passes when the move
// stays within the reach of the generator's loop fitting (the start by less
// than a period, the end by up to a period either way of a point that may
// itself have moved by a period) and the committed seam is a good one.
void compareLoops(const VelmoraSampleMemory& made, const VelmoraSampleMemory& committed, const std::string& what,
                  const Limits& limits, std::vector<std::string>& faults, Figures* figures)
{
    expectSame(made.loop.loop, committed.loop.loop, what + " loop mode", faults);
    if (made.loop.loopStart == committed.loop.loopStart && made.loop.loopEnd == committed.loop.loopEnd)
        return;
    const std::string points = " loop " + std::to_string(committed.loop.loopStart) + ".." +
                               std::to_string(committed.loop.loopEnd) + ", regenerated " +
                               std::to_string(made.loop.loopStart) + ".." + std::to_string(made.loop.loopEnd);
    if (!committed.loop.loop) {
        faults.push_back(what + points + " (the sample does not loop: its points must be equal)");
        return;
    }
    const double period = committed.baseFrequency > 0.0 ? 44100.0 / committed.baseFrequency : 0.0;
    const long startMove = std::labs(long(made.loop.loopStart) - long(committed.loop.loopStart));
    const long endMove = std::labs(long(made.loop.loopEnd) - long(committed.loop.loopEnd));
    if (double(startMove) >= period || double(endMove) > 2.0 * period) {
        faults.push_back(what + points + ": moved by " + std::to_string(startMove) + " and " + std::to_string(endMove) +
                         " frames, more than the loop fitting moves a point (period " + fixed(period, 1) + " frames)");
        return;
    }
    const Seam mine = seamOf(committed.frames, committed.loop.loopStart, committed.loop.loopEnd);
    const Seam theirs = seamOf(made.frames, made.loop.loopStart, made.loop.loopEnd);
    if (figures) {
        ++figures->movedLoops;
        figures->worstMovedSeamRatio = std::max(figures->worstMovedSeamRatio, mine.ratio());
    }
    if (mine.ratio() > std::max(limits.seamRatio, theirs.ratio()))
        faults.push_back(what + points + ": the committed seam jumps " + fixed(mine.ratio(), 2) +
                         " times the sound's largest step (regenerated " + fixed(theirs.ratio(), 2) + ", allowed " +
                         fixed(std::max(limits.seamRatio, theirs.ratio()), 2) + ")");
}

} // namespace

std::vector<uint8_t> fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray a = f.readAll();
    return std::vector<uint8_t>(a.begin(), a.end());
}

double signalToDifferenceDb(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& reference)
{
    double signal = 0.0, difference = 0.0;
    const std::size_t n = std::max(made.size(), reference.size());
    for (std::size_t i = 0; i < n; ++i) {
        const StereoFrame r = i < reference.size() ? reference[i] : StereoFrame{};
        const StereoFrame m = i < made.size() ? made[i] : StereoFrame{};
        signal += double(r.first) * r.first + double(r.second) * r.second;
        difference += double(m.first - r.first) * (m.first - r.first) + double(m.second - r.second) * (m.second - r.second);
    }
    return ratioDb(signal, difference);
}

double worstWindowDb(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& reference,
                     std::size_t window)
{
    const double quiet = double(window) * 2.0 * 1e-6; // -60 dBFS RMS over both channels
    double worst = kInfinity;
    for (std::size_t from = 0; from < reference.size(); from += window) {
        const std::size_t to = std::min(reference.size(), from + window);
        double signal = 0.0, difference = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            const StereoFrame r = reference[i];
            const StereoFrame m = i < made.size() ? made[i] : StereoFrame{};
            signal += double(r.first) * r.first + double(r.second) * r.second;
            difference += double(m.first - r.first) * (m.first - r.first) + double(m.second - r.second) * (m.second - r.second);
        }
        if (signal * double(window) / double(to - from) > quiet)
            worst = std::min(worst, ratioDb(signal, difference));
    }
    return worst;
}

double levelDifferenceDb(const std::vector<StereoFrame>& made, const std::vector<StereoFrame>& reference)
{
    double a = 0.0, b = 0.0;
    for (const StereoFrame& f : made)
        a += double(f.first) * f.first + double(f.second) * f.second;
    for (const StereoFrame& f : reference)
        b += double(f.first) * f.first + double(f.second) * f.second;
    return ratioDb(a, b);
}

std::pair<double, double> bandRange(std::size_t band)
{
    band = std::min(band, kBands - 1);
    return {kBandEdges[band], std::min(22050.0, kBandEdges[band + 1])};
}

std::vector<double> bandLevelsDb(const std::vector<StereoFrame>& frames)
{
    constexpr long kSize = 2048;
    std::vector<double> window(kSize), energy(kBands, 0.0), data(kSize);
    for (long i = 0; i < kSize; ++i)
        window[std::size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kSize));
    std::vector<std::size_t> bandOf(kSize / 2 + 1);
    for (long k = 0, b = 0; k <= kSize / 2; ++k) {
        while (b + 1 < long(kBands) && double(k) * 44100.0 / kSize >= kBandEdges[b + 1])
            ++b;
        bandOf[std::size_t(k)] = std::size_t(b);
    }
    for (std::size_t from = 0; from < frames.size(); from += kSize / 2) {
        for (int channel = 0; channel < 2; ++channel) {
            for (long i = 0; i < kSize; ++i) {
                const std::size_t at = from + std::size_t(i);
                const float v = at < frames.size() ? (channel ? frames[at].second : frames[at].first) : 0.0f;
                data[std::size_t(i)] = double(v) * window[std::size_t(i)];
            }
            realfft_split(data.data(), kSize);
            energy[0] += data[0] * data[0];
            energy[bandOf[kSize / 2]] += data[kSize / 2] * data[kSize / 2];
            for (long k = 1; k < kSize / 2; ++k)
                energy[bandOf[std::size_t(k)]] +=
                    data[std::size_t(k)] * data[std::size_t(k)] + data[std::size_t(kSize - k)] * data[std::size_t(kSize - k)];
        }
    }
    std::vector<double> levels(kBands);
    for (std::size_t b = 0; b < kBands; ++b)
        levels[b] = 10.0 * std::log10(energy[b] + 1e-30);
    return levels;
}

Seam seamOf(const std::vector<StereoFrame>& frames, int32_t loopStart, int32_t loopEnd)
{
    Seam s;
    if (loopStart < 0 || loopEnd <= loopStart || std::size_t(loopEnd) > frames.size())
        return Seam{1.0f, 0.0f};
    const std::size_t a = std::size_t(loopStart), b = std::size_t(loopEnd);
    for (std::size_t i = a + 1; i < b; ++i)
        s.largestStep = std::max({s.largestStep, std::fabs(frames[i].first - frames[i - 1].first),
                                  std::fabs(frames[i].second - frames[i - 1].second)});
    s.jump = std::max(std::fabs(frames[a].first - frames[b - 1].first), std::fabs(frames[a].second - frames[b - 1].second));
    return s;
}

// Measured between the committed content and the same content regenerated
// on processors whose approximate reciprocals differ from those of the
// machine that made it: an AMD EPYC (its own 12-bit approximation) and
// emulated processors from a baseline x86-64 to one with AVX2 and FMA
// (qemu, which computes them exactly and gives one result for all models),
// over the marimba preset and the amazinggrace song:
//   base frequencies: equal (the generator measures them before encoding);
//   level: at most 0.008 dB apart, so 0.05 dB (six times that) still sees
//     a sample made 0.6 % louder or quieter;
//   signal to difference: 30.7 dB at the lowest for a whole sample or stem,
//     19.3 dB in the worst window of 4096 frames (a quiet one); 24 and
//     12 dB leave 6.7 and 7.3 dB of margin. What two encodings differ by is
//     coding noise, which keeps each band's energy; the level and band
//     checks see changes of the sound itself that hide in it;
//   bands of the long-term spectrum: at most 0.21 dB apart within 20 dB of
//     the loudest band, 0.8 dB from 20 to 40 dB below it, 2.5 dB further
//     down (where there is little but coding noise); 1 dB plus a tenth of
//     the distance below the loudest band leaves each band at least twice
//     that (0.46 of the allowance at the worst), yet noise at 3 % of a
//     sample's level lifts its quiet bands tens of dB over it;
//   moved loops: 12 of the looped samples, committed seams at most 0.83 of
//     the sound's largest step, within the 0.9 the generator fits them to.
Limits regenerationLimits()
{
    Limits l;
    l.cents = 0.5;
    l.levelDb = 0.05;
    l.sampleDb = 24.0;
    l.windowDb = 12.0;
    l.bandDb = 1.0;
    l.bandSlope = 0.1;
    l.bandFloorDb = 90.0;
    l.seamRatio = 0.9;
    return l;
}

void compareInstruments(const InstrumentData& made, const InstrumentData& committed, const std::string& file,
                        const Limits& limits, std::vector<std::string>& faults, Figures* figures)
{
    expectSame(made.mode, committed.mode, file + " mode", faults);
    expectSame(made.hasIdFeed, committed.hasIdFeed, file + " identifier counter present", faults);
    expectSame(made.idFeed, committed.idFeed, file + " identifier counter", faults);
    expectSame(made.hasEnvelopeReverb, committed.hasEnvelopeReverb, file + " envelope section present", faults);
    expectSame(made.envelope.attack, committed.envelope.attack, file + " envelope attack", faults);
    expectSame(made.envelope.decay, committed.envelope.decay, file + " envelope decay", faults);
    expectSame(made.envelope.sustain, committed.envelope.sustain, file + " envelope sustain", faults);
    expectSame(made.envelope.release, committed.envelope.release, file + " envelope release", faults);
    expectSame(made.reverb.roomSize, committed.reverb.roomSize, file + " reverb room size", faults);
    expectSame(made.reverb.damp, committed.reverb.damp, file + " reverb damping", faults);
    expectSame(made.reverb.width, committed.reverb.width, file + " reverb width", faults);
    expectSame(made.reverb.mix, committed.reverb.mix, file + " reverb mix", faults);
    expectSame(made.endedBeforeEnvelope, committed.endedBeforeEnvelope, file + " ends before the envelope", faults);
    expectSame(made.hasVolumes, committed.hasVolumes, file + " volume section present", faults);
    expectSame(made.volumes.size(), committed.volumes.size(), file + " volume count", faults);
    for (std::size_t i = 0; i < std::min(made.volumes.size(), committed.volumes.size()); ++i)
        expectSame(made.volumes[i], committed.volumes[i], file + " volume " + std::to_string(i), faults);
    expectSame(made.hasWheelMode, committed.hasWheelMode, file + " wheel-mode section present", faults);
    expectSame(made.wheelMode, committed.wheelMode, file + " wheel mode", faults);
    if (made.trailing != committed.trailing)
        faults.push_back(file + " trailing bytes: regenerated " + std::to_string(made.trailing.size()) + " bytes, committed " +
                         std::to_string(committed.trailing.size()) + ", not the same");

    expectSame(made.samples.size(), committed.samples.size(), file + " sample count", faults);
    for (std::size_t i = 0; i < std::min(made.samples.size(), committed.samples.size()); ++i) {
        const VelmoraSampleMemory& m = made.samples[i];
        const VelmoraSampleMemory& c = committed.samples[i];
        const std::string what = file + " sample " + std::to_string(i) + " \"" + c.name.toStdString() + "\"";
        expectSame(m.name.toStdString(), c.name.toStdString(), what + " name", faults);
        expectSame(m.id, c.id, what + " id", faults);
        expectSame(m.note, c.note, what + " note", faults);
        expectSame(m.start, c.start, what + " start", faults);
        expectSame(m.frames.size(), c.frames.size(), what + " frame count", faults);
        const double cents = m.baseFrequency > 0.0 && c.baseFrequency > 0.0
                                 ? 1200.0 * std::log2(m.baseFrequency / c.baseFrequency)
                                 : (m.baseFrequency == c.baseFrequency ? 0.0 : kInfinity);
        if (figures)
            figures->largestCents = std::max(figures->largestCents, std::fabs(cents));
        if (!(std::fabs(cents) <= limits.cents))
            faults.push_back(what + " base frequency: regenerated " + fixed(m.baseFrequency, 4) + " Hz, committed " +
                             fixed(c.baseFrequency, 4) + " Hz (" + fixed(cents, 2) + " cents)");
        compareLoops(m, c, what, limits, faults, figures);
        compareAudio(m.frames, c.frames, what, limits, faults, figures);
    }
}

void compareStems(const vtracks::StemData& made, const vtracks::StemData& committed, const std::string& file,
                  const Limits& limits, std::vector<std::string>& faults, Figures* figures)
{
    expectSame(int(made.status), int(committed.status), file + " read status", faults);
    expectSame(made.declaredFrames, committed.declaredFrames, file + " frame count", faults);
    compareAudio(made.frames, committed.frames, file, limits, faults, figures);
}

void compareFiles(const QString& made, const QString& committed, const std::string& file, const Limits& limits,
                  std::vector<std::string>& faults, Figures* figures)
{
    const std::vector<uint8_t> a = fileBytes(made), b = fileBytes(committed);
    if (a.empty() || b.empty()) {
        faults.push_back(file + ": " + (a.empty() ? "nothing regenerated" : "nothing committed"));
        return;
    }
    if (a == b)
        return;
    const QString suffix = QFileInfo(file.c_str()).suffix().toLower();
    if (suffix == "vl2") {
        QString whyMade, whyCommitted;
        const auto m = InstrumentCodec::read(a, InstrumentForm::Opus, &whyMade);
        const auto c = InstrumentCodec::read(b, InstrumentForm::Opus, &whyCommitted);
        if (!m || !c)
            faults.push_back(file + ": unreadable (" + (m ? "committed: " + whyCommitted.toStdString()
                                                            : "regenerated: " + whyMade.toStdString()) + ")");
        else
            compareInstruments(*m, *c, file, limits, faults, figures);
    } else if (suffix == "vtrack") {
        compareStems(vtracks::decodeStem(a), vtracks::decodeStem(b), file, limits, faults, figures);
    } else {
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        faults.push_back(file + ": regenerated " + std::to_string(a.size()) + " bytes, committed " + std::to_string(b.size()) +
                         ", first difference at byte " + std::to_string(at));
    }
}

void compareFolders(const QString& made, const QString& committed, const std::string& label, const Limits& limits,
                    std::vector<std::string>& faults, Figures* figures)
{
    const QStringList madeFiles = QDir(made).entryList(QDir::Files, QDir::Name);
    const QStringList committedFiles = QDir(committed).entryList(QDir::Files, QDir::Name);
    if (madeFiles != committedFiles)
        faults.push_back(label + ": regenerated files [" + madeFiles.join(' ').toStdString() + "], committed [" +
                         committedFiles.join(' ').toStdString() + "]");
    for (const QString& name : madeFiles)
        if (committedFiles.contains(name))
            compareFiles(made + "/" + name, committed + "/" + name, label + "/" + name.toStdString(), limits, faults,
                         figures);
}

} // namespace contentcheck
