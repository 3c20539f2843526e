#pragma once
// Single notes of General MIDI programs, rendered offline through
// libfluidsynth with its effects off, so each note is the dry recording the
// SoundFont holds and the same call always gives the same frames.

#include "tools/contentgen/Instruments.h"

#include <string>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace contentgen {

class FluidRenderer : public NoteSource {
public:
    explicit FluidRenderer(const std::string& soundFontPath);
    ~FluidRenderer() override;
    FluidRenderer(const FluidRenderer&) = delete;
    FluidRenderer& operator=(const FluidRenderer&) = delete;

    bool ok() const { return soundFont_ >= 0; }
    Frames render(const NoteRequest& request) override;

private:
    std::string path_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* keeper_ = nullptr;
    int soundFont_ = -1;
};

} // namespace contentgen
