// Recording from the audio input and the analysis of a take: the input
// callback, the start/stop hand-over with the input thread, the onset trim,
// normalising, note choice and the base-frequency estimate.

#include "sound/VelmoraAudioEngine.h"

#include "sound/dsp/RealFft.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Recorded values are five times the mono input, so full scale gives +-5.
constexpr double kRecordGain = 5.0;
// A take with a value beyond this is not a recording of the input.
constexpr double kMaxRecordedValue = 100.0;
// The onset search compares the mean level of the 1024 values before each
// index with that of the first 1024 values.
constexpr int kOnsetWindow = 1024;
constexpr double kOnsetRatio = 0.2;
// Bins among which the estimate picks the lowest.
constexpr int32_t kStrongestBins = 50;
// A sample too short for a spectrum gets the voice's default pitch, middle C.
constexpr double kDefaultBaseFrequency = 261.63;

// The 12-second limit in values.
int32_t recordLimit(double rate) { return int32_t(12.0 * rate); }

// Milliseconds of `size` values: size * 1000 in 32-bit integer arithmetic,
// as the status texts have always shown it.
int32_t takeMsecs(size_t size, double rate)
{
    const int32_t scaled = int32_t(uint32_t(size) * 1000u);
    return int32_t(double(scaled) / rate);
}

template <typename T>
std::shared_ptr<T[]> makeArray(size_t n)
{
    return std::shared_ptr<T[]>(new T[n]);
}

} // namespace

void velmoraRegisterRecordingTypes()
{
    qRegisterMetaType<AnalyzeDataView>("AnalyzeDataView");
    qRegisterMetaType<RecordView>("RecordView");
}

// ---------------------------------------------------------------- input side

bool VelmoraAudioEngine::enterAppend()
{
    // Dekker pair with StopRecord/StartRecord: either this load sees the
    // cleared flag, or the GUI thread sees the mark and waits for its end.
    inAppend.store(true, std::memory_order_seq_cst);
    return recording.load(std::memory_order_seq_cst);
}

void VelmoraAudioEngine::leaveAppend(bool taking, unsigned appended)
{
    float fraction = 0.0f;
    bool ended = false;
    if (taking) {
        const int32_t limit = recordLimit(rate);
        const int32_t count = recordCount.load(std::memory_order_relaxed) + int32_t(appended);
        recordCount.store(count, std::memory_order_relaxed);
        fraction = limit > 0 ? float(count) / float(limit) : 1.0f;
        if (count >= limit) {
            recording.store(false, std::memory_order_seq_cst);
            ended = true;
        }
    }
    inAppend.store(false, std::memory_order_release);
    // Emitted after the mark ends, so a stop on the GUI thread never waits
    // on Qt's event posting.
    if (taking) {
        emit SendRecIndicator(fraction);
        if (ended)
            emit RecEnded();
    }
}

void VelmoraAudioEngine::HandleInputBuffer(const int16_t* in, unsigned byteCount)
{
    if (!running.load(std::memory_order_acquire) || !in)
        return;
    const unsigned frames = byteCount / 4u;
    const bool taking = enterAppend();
    for (unsigned i = 0; i < frames; ++i) {
        const float m = float((int(in[2 * i]) + int(in[2 * i + 1])) * 1.5259254737998596e-5);
        monitorRing[size_t(monitorIndex)].store(2.0f * m, std::memory_order_relaxed);
        monitorIndex = monitorIndex + 1 < kMonitorSize ? monitorIndex + 1 : 0;
        if (taking)
            recordBuffer.push_back(kRecordGain * double(m));
    }
    leaveAppend(taking, frames);
}

void VelmoraAudioEngine::AddToRecBuffer(std::vector<double> values)
{
    const bool taking = enterAppend();
    if (taking)
        recordBuffer.insert(recordBuffer.end(), values.begin(), values.end());
    leaveAppend(taking, unsigned(values.size()));
}

// ------------------------------------------------------------------ GUI side

void VelmoraAudioEngine::beginRecord()
{
    recording.store(false, std::memory_order_seq_cst);
    while (inAppend.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    // The input thread now leaves the buffer alone until the flag is set.
    recordBuffer.clear();
    recordBuffer.reserve(size_t(std::max(recordLimit(rate), 0)) + 4096);
    recordCount.store(0, std::memory_order_relaxed);
    recording.store(true, std::memory_order_seq_cst);
    emit SendSamplerMessage(QStringLiteral("Recording sample..."));
}

void VelmoraAudioEngine::StartRecord() { beginRecord(); }

void VelmoraAudioEngine::StartActionRecord(int note)
{
    beginRecord();
    actionNote = note;
}

void VelmoraAudioEngine::endRecord(const char* text, int note)
{
    recording.store(false, std::memory_order_seq_cst);
    while (inAppend.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    // From here until the next start the GUI thread owns the buffer.
    emit SendSamplerMessage(QLatin1String(text) + QString::number(takeMsecs(recordBuffer.size(), rate)) +
                            QStringLiteral(" msecs. Processing..."));
    ProcessRecording(note);
}

void VelmoraAudioEngine::StopRecord() { endRecord("Rec over after ", -1); }

void VelmoraAudioEngine::StopActionRecord() { endRecord("Action Rec over after ", actionNote); }

void VelmoraAudioEngine::ProcessRecording(int note)
{
    if (recording.load(std::memory_order_acquire))
        return; // the input thread still owns the buffer
    const std::vector<double>& x = recordBuffer;
    const size_t n = x.size();
    if (n == 0)
        return;
    bool anyNonZero = false;
    for (double v : x) {
        // Written so that a NaN counts as out of range too.
        if (!(std::fabs(v) <= kMaxRecordedValue))
            return;
        if (v != 0.0)
            anyNonZero = true;
    }
    if (!anyNonZero)
        return;
    if (n > size_t(INT32_MAX))
        return;
    qDebug() << "processing rec buffer, size: " << n;

    // Onset: the first index from 1025 on, past the first tenth, where the
    // mean of the preceding 1024 magnitudes exceeds five times the mean of
    // the first 1024. The window holds floats; its running sum is kept in
    // double, where adding and dropping the float values that 16-bit input
    // gives is exact (about 50 significant bits at most).
    std::shared_ptr<double[]> values = makeArray<double>(n);
    std::vector<float> window(kOnsetWindow, 0.0f);
    size_t windowPos = 0;
    double windowSum = 0.0;
    double baseline = 0.0;
    const size_t tenth = size_t(0.1 * double(n));
    size_t onset = 0;
    bool found = false;
    for (size_t i = 0; i < n; ++i) {
        const double mag = std::fabs(x[i]);
        values[i] = mag;
        const double cur = windowSum * (1.0 / kOnsetWindow);
        if (i < size_t(kOnsetWindow) + 1) {
            baseline = cur;
        } else if (!found && i > tenth && !(baseline / cur >= kOnsetRatio)) {
            onset = i;
            found = true;
        }
        const float in = float(mag);
        windowSum += double(in) - double(window[windowPos]);
        if (windowSum < 0.0)
            windowSum = 0.0; // rounding after a loud stretch, where exact sums reach 0
        window[windowPos] = in;
        windowPos = windowPos + 1 < size_t(kOnsetWindow) ? windowPos + 1 : 0;
    }

    VelmoraSampleMemory record;
    record.frames.resize(n - onset);
    for (size_t i = onset; i < n; ++i) {
        const float v = float(x[i]);
        record.frames[i - onset] = StereoFrame{v, v};
    }

    {
        // Scoped so that, unless a receiver keeps a copy, the array is gone
        // before the estimate allocates its own.
        RecordView view;
        view.values = values.get();
        view.count = int32_t(n);
        view.onset = int32_t(onset);
        view.last = int32_t(n) - 1;
        view.scale = 1.0;
        view.owner = std::move(values);
        emit SendRecData(view);
    }

    CalculateBaseFreq(&record);

    const int32_t kept = int32_t(record.frames.size());
    record.loop = VelmoraSamplerLoopInfo{note != -1 ? 1 : 0, 0, kept - 1};
    record.name = QStringLiteral("Recording");
    record.start = 0;
    record.volume = 1.0f;
    record.note = 60;
    if (getSamplerMode() == VelmoraSamplerModeOneShot) {
        if (note != -1) {
            record.note = note;
        } else {
            noteFeed += 1;
            // A state with fewer nodes (a device's answer) has no slot there.
            const int slot = noteFeed % 18;
            if (slot >= 0 && size_t(slot) < mappingState.nodes.size())
                record.note = mappingState.nodes[size_t(slot)].note;
        }
    }

    // The signed peak of the mono sum. A take that never goes above 0 has
    // none and stays unscaled: 1/peak would put inf or NaN into the bank,
    // and from there into the delay and reverb feedback.
    double peak = 0.0;
    for (const StereoFrame& f : record.frames)
        peak = std::max(peak, double(f.first + f.second) * 0.5);
    if (peak > 0.0) {
        const double gain = 1.0 / peak;
        for (StereoFrame& f : record.frames) {
            f.first = float(double(f.first) * gain);
            f.second = float(double(f.second) * gain);
        }
    }

    if (!sampler)
        return;
    const NoteLock lock(noteMutex_);
    if (note != -1)
        sampler->FlushByNote(note);
    sampler->AddSample(std::move(record), false);
}

void VelmoraAudioEngine::CalculateBaseFreq(VelmoraSampleMemory* sample)
{
    if (!sample)
        return;
    const size_t frames = sample->frames.size();
    AnalyzeDataView view;
    double frequency = kDefaultBaseFrequency;
    if (frames >= 2) {
        size_t size = 1;
        while (size < frames)
            size <<= 1;
        std::vector<double> buf(size, 0.0);
        for (size_t i = 0; i < frames; ++i) {
            const StereoFrame& f = sample->frames[i];
            buf[i] = double(f.first + f.second) * 0.5;
        }
        // The inverse routine on purpose: its cosine and sine sums over the
        // samples give the same magnitudes as the forward one, unscaled.
        irealfft_split(buf.data(), long(size));

        const size_t bins = size / 2;
        std::shared_ptr<double[]> magnitudes = makeArray<double>(bins);
        double largest = 0.0;
        for (size_t k = 0; k < bins; ++k) {
            magnitudes[k] = std::fabs(buf[k]);
            largest = std::max(largest, magnitudes[k]);
        }
        std::vector<double>().swap(buf);
        view.count = int32_t(bins);
        view.peakBin = ChoosePeakBin(magnitudes.get(), view.count, kStrongestBins);
        view.largest = largest;
        view.magnitudes = magnitudes.get();
        view.owner = std::move(magnitudes);
        frequency = double(view.peakBin) * rate / double(size);
    }
    emit SendAnalyzeData(view);
    sample->baseFrequency = frequency;
    const double counted = double(std::max<size_t>(frames, 1));
    emit SendSamplerMessage(QStringLiteral("New Sample: ") + QString::number(int64_t(counted * 1000.0 / rate)) +
                            QStringLiteral(" msecs. Frequency estimate: ") + QString::number(frequency, 'g', 6) +
                            QStringLiteral(" Hz"));
}

void VelmoraAudioEngine::AddSample(VelmoraSampleMemory record, double baseFrequency)
{
    if (!sampler)
        return;
    if (baseFrequency == -1.0)
        CalculateBaseFreq(&record);
    else
        record.baseFrequency = baseFrequency;
    const NoteLock lock(noteMutex_);
    sampler->AddSample(std::move(record), false);
    emit setUnsaved();
}

void VelmoraAudioEngine::ReCalcSelected(int i)
{
    const NoteLock lock(noteMutex_);
    if (!sampler || i < 0 || i >= sampler->getSampleAmount())
        return;
    VelmoraSampleMemory record = sampler->getMemory(i);
    CalculateBaseFreq(&record);
    sampler->setSampleBaseFrequency(i, record.baseFrequency);
}
