#pragma once
// Writing the built-in content with the program's own writers: instrument
// files through the instrument codec, mapping files through the mapping-file
// codec, stems rendered by the program's sampler (offline, through the
// manual output driver) and written by the stem writer, and the song's MIDI
// file through the MIDI file library.

#include "tools/contentgen/Instruments.h"
#include "tools/contentgen/Songs.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace contentgen {

// Presets end after their volumes; song instruments carry the wheel-mode
// section and a trailing float as well.
enum class InstrumentStyle { Preset, Song };

std::vector<uint8_t> instrumentBytes(const GenInstrument& inst, InstrumentStyle style);
// The 52-byte empty user bank.
std::vector<uint8_t> userBankBytes();
std::vector<uint8_t> mapBytes(const SongMap& map);
std::vector<uint8_t> midiBytes(const Song& song);
std::vector<uint8_t> infoBytes(const Song& song);

// One part of a song as the sampler plays it with the part's instrument:
// exactly the song's length, with what rings past the end laid over the
// beginning, as it sounds when the stem loops.
Frames renderPart(const Song& song, const SongPart& part, const GenInstrument& inst);

// The stem file of a part. The stem format has no pre-skip, so the audio is
// written advanced by the codec delay: decoded, its notes fall on the MIDI
// file's note starts. The end fades to silence over kJoinFadeFrames and
// stays silent as long, and after the delay's frames the start fades in,
// so the loop has no step.
constexpr std::size_t kJoinFadeFrames = 256;
std::vector<uint8_t> stemBytes(const Frames& frames);

// The player's volumes when the program starts: the main (song) volume at
// 49 of 99 on its slider, the sampler at the engine's own default.
constexpr float kStartSongVolume = float(49 * (1.0 / 99.0));

// The loudness of every song's mix at the player's start volumes, in LUFS.
// A preset played live at velocity 100 (kPresetLoudness through the
// sampler's gains) comes out about 1.5 LU above it.
constexpr double kSongLoudness = -48.5;

// A note of `inst` played live at the player's start volumes: held for
// `holdSeconds`, then released and rendered `tailSeconds` longer.
Frames renderLiveNote(const GenInstrument& inst, int key, int velocity, double holdSeconds, double tailSeconds);

// Evens out a pitched instrument's keyboard as the sampler plays it: every
// key is struck live, and each sample's gain brings the keys it plays to
// the mean of all, since shifting a sample's pitch changes how loud it
// strikes. C4 then comes back to kPresetLoudness.
void matchKeysLive(GenInstrument& inst);

bool writeBytes(const QString& path, const std::vector<uint8_t>& bytes);

} // namespace contentgen
