#include "tools/contentgen/FluidRenderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace contentgen {

namespace {

void quiet(int, const char*, void*) {}

} // namespace

FluidRenderer::FluidRenderer(const std::string& soundFontPath)
{
    fluid_set_log_function(FLUID_WARN, quiet, nullptr);
    fluid_set_log_function(FLUID_INFO, quiet, nullptr);
    fluid_set_log_function(FLUID_DBG, quiet, nullptr);
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setint(settings_, "synth.polyphony", 64);
    fluid_settings_setnum(settings_, "synth.gain", 0.6);
    synth_ = new_fluid_synth(settings_);
    if (synth_)
        soundFont_ = fluid_synth_sfload(synth_, soundFontPath.c_str(), 1);
    if (soundFont_ < 0)
        soundFont_ = -1;
}

FluidRenderer::~FluidRenderer()
{
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
}

Frames FluidRenderer::render(const NoteRequest& q)
{
    if (!ok())
        throw std::runtime_error("SoundFont not loaded");
    // Every note starts from a silent, freshly set synthesizer, so a note
    // sounds the same whichever notes were rendered before it.
    fluid_synth_system_reset(synth_);
    const int channel = q.bank == 128 ? 9 : 0;
    if (fluid_synth_program_select(synth_, channel, soundFont_, unsigned(q.bank), unsigned(q.program)) != FLUID_OK)
        throw std::runtime_error("program not in the SoundFont");
    const std::size_t hold = std::size_t(std::lround(q.holdSeconds * kRate));
    const std::size_t tail = std::size_t(std::lround(q.tailSeconds * kRate));
    Frames out(hold + tail);
    std::vector<float> left(512), right(512);
    fluid_synth_noteon(synth_, channel, q.note, q.velocity);
    std::size_t done = 0;
    bool released = false;
    while (done < out.size()) {
        if (!released && done >= hold) {
            fluid_synth_noteoff(synth_, channel, q.note);
            released = true;
        }
        std::size_t block = std::min<std::size_t>(512, out.size() - done);
        if (!released)
            block = std::min(block, hold - done);
        if (block == 0)
            continue;
        fluid_synth_write_float(synth_, int(block), left.data(), 0, 1, right.data(), 0, 1);
        for (std::size_t i = 0; i < block; ++i) {
            out[done + i].first = right[i];
            out[done + i].second = left[i];
        }
        done += block;
    }
    return out;
}

} // namespace contentgen
