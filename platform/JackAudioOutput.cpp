/*
 * Plays stereo sound through two ports on the shared JACK client. open() registers the ports and
 * attaches this object to the client, whose process thread then calls renderPeriod(). There
 * running_ chooses between silence and the render function, so stop() leaves ports and connections
 * in place and start() can follow it again. close() undoes open(), including one that failed
 * halfway.
 */
#include "platform/JackAudioOutput.h"

#include "platform/PlatformLog.h"

#include <QDebug>

#include <cerrno>
#include <cstring>

namespace vplat {

JackAudioOutput::~JackAudioOutput() { close(); }

bool JackAudioOutput::open(double rate, RenderFn render, void* ctx)
{
    // A second open() starts from nothing: the old source is detached and its ports are gone
    // before new ones are registered.
    close();
    client_ = JackClient::acquire();
    if (!client_) {
        qDebug().noquote() << "audio output: JACK did not open: no server";
        return false;
    }
    jack_client_t* c = client_->handle();
    // The render function writes straight into the port buffers and nothing here converts rates,
    // so 44100 against a server at 48000 is refused.
    if (double(client_->sampleRate()) != rate) {
        qDebug().noquote() << "audio output: JACK did not open: the server runs at" << client_->sampleRate()
                           << "Hz, not" << rate;
        client_.reset();
        return false;
    }
    playback_ = client_->foreignPorts(JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (playback_.size() < 2) {
        qDebug().noquote() << "audio output: JACK did not open: fewer than two playback ports";
        client_.reset();
        return false;
    }
    playback_.resize(2);
    const char* names[2] = {"outport 0", "outport 1"};
    for (int i = 0; i < 2; ++i) {
        ports_[i] = jack_port_register(c, names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!ports_[i]) {
            qDebug().noquote() << "audio output: JACK did not open: the port" << names[i] << "was refused";
            // Port 0 may be registered already when port 1 is refused, so close() is needed here;
            // the earlier failures only had the client handle to drop.
            close();
            return false;
        }
    }
    render_ = render;
    ctx_ = ctx;
    running_.store(false);
    // Attached last: the process thread may call renderPeriod() from here on, and it needs both
    // ports, render_ and ctx_ in place. With running_ still false it writes silence.
    client_->setAudioSource(this);
    jack_latency_range_t range{};
    if (jack_port_t* p = jack_port_by_name(c, playback_[0].c_str()))
        jack_port_get_latency_range(p, JackPlaybackLatency, &range);
    qDebug().noquote() << "audio output: JACK ," << client_->bufferSize() << "frames per block, latency"
                       << range.max << "frames";
    return true;
}

bool JackAudioOutput::start()
{
    if (!client_ || !client_->alive())
        return false;
    jack_client_t* c = client_->handle();
    for (int i = 0; i < 2; ++i) {
        const int r = jack_connect(c, jack_port_name(ports_[i]), playback_[i].c_str());
        // EEXIST means the connection is already there, as on a start() after stop(), which does
        // not disconnect.
        if (r != 0 && r != EEXIST) {
            qDebug().noquote() << "audio output: start failed: JACK did not connect" << playback_[i].c_str();
            return false;
        }
    }
    running_.store(true);
    return true;
}

void JackAudioOutput::stop()
{
    running_.store(false);
    // The ports play silence from the next period; the render function is
    // not running once this returns.
    if (client_)
        client_->waitOutOfProcess();
}

void JackAudioOutput::close()
{
    running_.store(false);
    if (!client_)
        return;
    // Waits for a process call in progress, so renderPeriod() cannot be using a port while it is
    // unregistered below.
    client_->setAudioSource(nullptr);
    for (jack_port_t*& port : ports_) {
        if (port && client_->alive())
            jack_port_unregister(client_->handle(), port);
        port = nullptr;
    }
    // The last user of the shared client closes it.
    client_.reset();
    playback_.clear();
}

const char* JackAudioOutput::name() const { return client_ ? "JACK" : "no output"; }

void JackAudioOutput::renderPeriod(jack_nframes_t frames)
{
    auto* left = static_cast<float*>(jack_port_get_buffer(ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(ports_[1], frames));
    if (!left || !right || frames == 0)
        return;
    // An output port's buffer has to be filled in each period, so a stopped output writes zeros
    // instead of just returning.
    if (!running_.load(std::memory_order_acquire) || !render_) {
        std::memset(left, 0, frames * sizeof(float));
        std::memset(right, 0, frames * sizeof(float));
        return;
    }
    DenormalGuard guard;
    render_(ctx_, frames, left, right);
}

} // namespace vplat
