// Writes what a ToneSynth plays as a WAV file: 16-bit mono PCM at 48000 Hz, sample 0 at tick 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/tone_synth.h"

namespace guess {

// Writes samples [0, endSample), whole or not at all (see OutputFile). Returns false and fills
// `error` when the file cannot be written or the sound is too long for a WAV file (4 GiB of data).
bool WriteWav(const std::string& path, const ToneSynth& synth, std::int64_t endSample, std::string* error = nullptr);

}  // namespace guess
