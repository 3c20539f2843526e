/*
 * Opens, runs and closes the RtAudio streams for stereo playback and capture. Each open() drops
 * the earlier stream, walks the API list and keeps in rt_ the first RtAudio object whose stream
 * opened; when none does, rt_ stays empty and start() answers false. The helpers in the unnamed
 * namespace absorb what RtAudio throws and accept a null stream where one may be missing. RtAudio
 * hands `this` back to the static callbacks, so an object must stay at its address while its
 * stream is open, and the destructors close the stream first.
 */
#include "platform/RtAudioInput.h"
#include "platform/RtAudioOutput.h"

#include "platform/AlsaLog.h"

#include <RtAudio.h>

#include <QDebug>
#include <exception>

namespace vplat {

const char* audioApiName(AudioApi api)
{
    switch (api) {
    case AudioApi::PulseAudio: return "PulseAudio";
    case AudioApi::Alsa: return "ALSA";
    case AudioApi::Jack: return "JACK";
    }
    // Reached only by a value outside the enum.
    return "?";
}

namespace {

RtAudio::Api toRtApi(AudioApi api)
{
    switch (api) {
    case AudioApi::PulseAudio: return RtAudio::LINUX_PULSE;
    case AudioApi::Alsa: return RtAudio::LINUX_ALSA;
    case AudioApi::Jack: return RtAudio::UNIX_JACK;
    }
    return RtAudio::RTAUDIO_DUMMY;
}

bool isCompiled(RtAudio::Api api)
{
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    for (RtAudio::Api a : apis)
        if (a == api)
            return true;
    return false;
}

// RtAudio prints its own warnings to stderr unless told not to, and hands
// stream errors that happen on its callback thread to this function; both go
// to the debug log instead.
void logRtError(RtAudioError::Type, const std::string& text)
{
    qDebug().noquote() << "audio:" << QString::fromStdString(text);
}

// Makes an RtAudio bound to exactly `api`, or nothing when it is not compiled
// in or cannot be created. RtAudio would otherwise fall back to another API
// on its own.
std::unique_ptr<RtAudio> makeRtAudio(AudioApi api)
{
    const RtAudio::Api rtApi = toRtApi(api);
    if (!isCompiled(rtApi))
        return nullptr;
    // Done before the RtAudio object exists, so that messages from its creation and device queries
    // are covered too.
    if (api == AudioApi::Alsa)
        routeAlsaErrorsToLog();
    try {
        auto rt = std::make_unique<RtAudio>(rtApi);
        rt->showWarnings(false);
        if (rt->getCurrentApi() != rtApi)
            return nullptr;
        return rt;
    } catch (const std::exception& e) {
        qDebug().noquote() << "audio:" << audioApiName(api) << "unavailable:" << e.what();
    } catch (...) {
        qDebug().noquote() << "audio:" << audioApiName(api) << "unavailable";
    }
    return nullptr;
}

enum class Direction { Output, Input };

// The API's default device for the direction, when it has one with at least
// two channels that way.
bool defaultDevice(RtAudio& rt, Direction dir, unsigned* device)
{
    try {
        // Without a device there is no default to ask for, so the count comes first.
        if (rt.getDeviceCount() == 0)
            return false;
        const unsigned id = dir == Direction::Output ? rt.getDefaultOutputDevice() : rt.getDefaultInputDevice();
        const RtAudio::DeviceInfo info = rt.getDeviceInfo(id);
        // An unprobed device has no usable channel counts.
        if (!info.probed)
            return false;
        const unsigned channels = dir == Direction::Output ? info.outputChannels : info.inputChannels;
        if (channels < 2)
            return false;
        *device = id;
        return true;
    } catch (...) {
        return false;
    }
}

// Aborts rather than stops, so queued output is dropped instead of played out. The two steps are
// caught separately: a failed abort must not keep the stream from being closed.
void closeQuietly(RtAudio* rt)
{
    if (!rt)
        return;
    try {
        if (rt->isStreamRunning())
            rt->abortStream();
    } catch (...) {
    }
    try {
        if (rt->isStreamOpen())
            rt->closeStream();
    } catch (...) {
    }
}

// Starts an open stream; a failure is logged under `what` and answers false.
bool startQuietly(RtAudio* rt, const char* what)
{
    if (!rt)
        return false;
    try {
        rt->startStream();
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << what << "start failed:" << e.what();
    } catch (...) {
    }
    return false;
}

// Stops a running stream; when the orderly stop fails the stream is aborted,
// so the callback never outlives the call.
void stopQuietly(RtAudio* rt)
{
    // stopStream() lets queued output play out, unlike the abort in closeQuietly(). The stream
    // stays open and can be started again.
    if (!rt)
        return;
    try {
        if (rt->isStreamRunning())
            rt->stopStream();
    } catch (...) {
        try {
            rt->abortStream();
        } catch (...) {
        }
    }
}

} // namespace

// ---------------------------------------------------------------- output

RtAudioOutput::RtAudioOutput(std::vector<AudioApi> apis) : apis_(std::move(apis)) {}

// The callback uses this object's members, so the stream has to end before they do.
RtAudioOutput::~RtAudioOutput() { close(); }

int RtAudioOutput::callback(void* out, void*, unsigned frames, double, unsigned, void* self)
{
    auto* o = static_cast<RtAudioOutput*>(self);
    DenormalGuard guard;
    // A non-interleaved block holds all of the first channel, then all of the second.
    float* left = static_cast<float*>(out);
    // With 512 frames, left covers samples 0 to 511 and right begins at sample 512.
    float* right = left + frames;
    if (frames)
        o->render_(o->ctx_, frames, left, right);
    // Zero keeps the stream running; another value would make RtAudio end it.
    return 0;
}

bool RtAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    // Ends the old callback before render_ and ctx_ change. Both are then set before a new stream
    // exists, so the callback can read them without a lock.
    close();
    render_ = render;
    ctx_ = ctx;
    for (AudioApi api : apis_) {
        std::unique_ptr<RtAudio> rt = makeRtAudio(api);
        if (!rt)
            continue;
        unsigned device = 0;
        if (!defaultDevice(*rt, Direction::Output, &device))
            continue;
        RtAudio::StreamParameters params;
        params.deviceId = device;
        params.nChannels = 2;
        params.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED;
        options.streamName = "Velmora";
        // RtAudio may replace this with the block size it settles on. The callback goes by its own
        // frames argument, so a render call need not be 512 frames.
        unsigned frames = kBlockFrames;
        try {
            rt->openStream(&params, nullptr, RTAUDIO_FLOAT32, static_cast<unsigned>(rate), &frames,
                           &RtAudioOutput::callback, this, &options, &logRtError);
        } catch (const std::exception& e) {
            qDebug().noquote() << "audio output:" << audioApiName(api) << "did not open:" << e.what();
            // Clears up whatever the failed open left behind before the object is destroyed and
            // the next API is tried.
            closeQuietly(rt.get());
            continue;
        } catch (...) {
            closeQuietly(rt.get());
            continue;
        }
        // Only logged; a failed query leaves it 0 and the stream is still used.
        long latency = 0;
        try {
            latency = rt->getStreamLatency();
        } catch (...) {
        }
        qDebug().noquote() << "audio output:" << audioApiName(api) << "," << frames << "frames per block, latency"
                           << latency << "frames";
        // Moving the pointer leaves the RtAudio object where it is, so the open stream is not
        // disturbed.
        rt_ = std::move(rt);
        api_ = api;
        return true;
    }
    return false;
}

bool RtAudioOutput::start() { return startQuietly(rt_.get(), "audio output:"); }

void RtAudioOutput::stop() { stopQuietly(rt_.get()); }

// May be called repeatedly or with nothing open. The RtAudio object goes as well, so start() fails
// until the next successful open().
void RtAudioOutput::close()
{
    closeQuietly(rt_.get());
    rt_.reset();
}

// api_ has a value even before any open, so rt_ decides whether it means anything.
const char* RtAudioOutput::name() const { return rt_ ? audioApiName(api_) : "no output"; }

// ---------------------------------------------------------------- input

RtAudioInput::RtAudioInput(std::vector<AudioApi> apis) : apis_(std::move(apis)) {}

RtAudioInput::~RtAudioInput() { close(); }

int RtAudioInput::callback(void*, void* in, unsigned frames, double, unsigned, void* self)
{
    auto* i = static_cast<RtAudioInput*>(self);
    // A frame is two 16-bit samples, 4 bytes: 512 frames are passed on as 2048 bytes. A call
    // without input data is skipped.
    if (in && frames)
        i->input_(i->ctx_, static_cast<const int16_t*>(in), frames * 4u);
    return 0;
}

bool RtAudioInput::open(double rate, unsigned bufferBytes, unsigned bufferCount, InputFn input, void* ctx)
{
    // As for output, the old callback has to end before input_ and ctx_ change.
    close();
    input_ = input;
    ctx_ = ctx;
    // 2048 bytes ask for 512 frames; fewer than 4 bytes would give 0 frames, so 512 is used
    // instead.
    const unsigned wantFrames = bufferBytes / 4u ? bufferBytes / 4u : 512u;
    for (AudioApi api : apis_) {
        std::unique_ptr<RtAudio> rt = makeRtAudio(api);
        if (!rt)
            continue;
        unsigned device = 0;
        if (!defaultDevice(*rt, Direction::Input, &device))
            continue;
        RtAudio::StreamParameters params;
        params.deviceId = device;
        params.nChannels = 2;
        params.firstChannel = 0;
        // No non-interleaved flag here: the input function gets left and right samples
        // alternating.
        RtAudio::StreamOptions options;
        // RtAudio overwrites this during openStream() with the number it really uses.
        options.numberOfBuffers = bufferCount;
        options.streamName = "Velmora input";
        unsigned frames = wantFrames;
        try {
            rt->openStream(nullptr, &params, RTAUDIO_SINT16, static_cast<unsigned>(rate), &frames,
                           &RtAudioInput::callback, this, &options, &logRtError);
        } catch (const std::exception& e) {
            qDebug().noquote() << "audio input:" << audioApiName(api) << "did not open:" << e.what();
            closeQuietly(rt.get());
            continue;
        } catch (...) {
            closeQuietly(rt.get());
            continue;
        }
        try {
            (void)rt->getStreamSampleRate();
        } catch (...) {
            qDebug() << "error on gettin audioqueue stream desc";
        }
        // Logs one line for each buffer short of the request: asking for 4 and getting 2 logs
        // numbers 2 and 3. The stream is kept all the same.
        for (unsigned b = options.numberOfBuffers; b < bufferCount; ++b)
            qDebug() << "error allocating audioqueue buffer" << b;
        qDebug().noquote() << "audio input:" << audioApiName(api) << "," << frames << "frames per buffer";
        rt_ = std::move(rt);
        api_ = api;
        return true;
    }
    qDebug() << "error creating new audioqueue input";
    return false;
}

bool RtAudioInput::start() { return startQuietly(rt_.get(), "audio input:"); }

void RtAudioInput::stop() { stopQuietly(rt_.get()); }

void RtAudioInput::close()
{
    closeQuietly(rt_.get());
    rt_.reset();
}

// True from a successful open() until close(), whether or not the stream has been started.
bool RtAudioInput::isOpen() const { return rt_ != nullptr; }

const char* RtAudioInput::name() const { return rt_ ? audioApiName(api_) : "no input"; }

} // namespace vplat
