#pragma once
// The audio servers the program can play through on Linux, in the order it
// tries them. Kept free of RtAudio's headers so callers need not include them.

#include <vector>

namespace vplat {

enum class AudioApi { PulseAudio, Alsa, Jack };

// PulseAudio (also PipeWire's pulse server), then ALSA, then JACK.
inline std::vector<AudioApi> defaultAudioApiOrder()
{
    return {AudioApi::PulseAudio, AudioApi::Alsa, AudioApi::Jack};
}

const char* audioApiName(AudioApi api);

} // namespace vplat
