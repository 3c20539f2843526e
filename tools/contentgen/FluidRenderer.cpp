#include "tools/contentgen/FluidRenderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace contentgen {

namespace {

void quiet(int, const char*, void*) {}

} // namespace

FluidRenderer::FluidRenderer(const std::string& soundFontPath) : path_(soundFontPath)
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
    // This synthesizer only holds the SoundFont, so its samples stay cached
    // while every note gets a fresh synthesizer of its own.
    keeper_ = new_fluid_synth(settings_);
    if (keeper_ && fluid_synth_sfload(keeper_, path_.c_str(), 1) >= 0)
        soundFont_ = 1;
}

FluidRenderer::~FluidRenderer()
{
    if (keeper_)
        delete_fluid_synth(keeper_);
    if (settings_)
        delete_fluid_settings(settings_);
}

Frames FluidRenderer::render(const NoteRequest& q)
{
    if (!ok())
        throw std::runtime_error("SoundFont not loaded");
    // A synthesizer keeps state across notes that a reset does not clear,
    // so every note gets a new one: the same note always gives the same frames.
    fluid_synth_t* synth = new_fluid_synth(settings_);
    const int font = synth ? fluid_synth_sfload(synth, path_.c_str(), 1) : -1;
    if (font < 0) {
        if (synth)
            delete_fluid_synth(synth);
        throw std::runtime_error("SoundFont not loaded");
    }
    struct Owner {
        fluid_synth_t* s;
        ~Owner() { delete_fluid_synth(s); }
    } owner{synth};
    const int channel = q.bank == 128 ? 9 : 0;
    if (fluid_synth_program_select(synth, channel, font, unsigned(q.bank), unsigned(q.program)) != FLUID_OK)
        throw std::runtime_error("program not in the SoundFont");
    // The synthesizer renders in blocks of 64 frames and keeps its place in
    // the current block from one call to the next; whole blocks only, so
    // every note starts on a block boundary whatever was rendered before.
    const auto blocks = [](double seconds) { return std::size_t(std::ceil(seconds * kRate / 64.0)) * 64; };
    const std::size_t hold = blocks(q.holdSeconds);
    const std::size_t tail = blocks(q.tailSeconds);
    Frames out(hold + tail);
    std::vector<float> left(512), right(512);
    fluid_synth_noteon(synth, channel, q.note, q.velocity);
    std::size_t done = 0;
    bool released = false;
    while (done < out.size()) {
        if (!released && done >= hold) {
            fluid_synth_noteoff(synth, channel, q.note);
            released = true;
        }
        std::size_t block = std::min<std::size_t>(512, out.size() - done);
        if (!released)
            block = std::min(block, hold - done);
        if (block == 0)
            continue;
        fluid_synth_write_float(synth, int(block), left.data(), 0, 1, right.data(), 0, 1);
        for (std::size_t i = 0; i < block; ++i) {
            out[done + i].first = right[i];
            out[done + i].second = left[i];
        }
        done += block;
    }
    return out;
}

} // namespace contentgen
