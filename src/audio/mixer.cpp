#include "audio/mixer.hpp"

#include <algorithm>

#include "base/assert.hpp"

namespace audio {

namespace {

// Clipping, with NaN as silence so that it never reaches the device.
float clip(float x) {
  if (x != x) return 0.0f;
  return std::clamp(x, -1.0f, 1.0f);
}

}  // namespace

float clamp_volume(float volume) {
  if (volume != volume) return 0.0f;
  return std::clamp(volume, 0.0f, 1.0f);
}

float distance_gain(float distance) {
  return clamp_volume(1.0f / (distance * distance * 0.015f + 1.0f));
}

void start_voice(std::vector<Voice>& voices, std::span<const float> samples, float volume) {
  QV_ASSERT(voices.capacity() >= kMaxVoices && "voice list must not reallocate");
  if (voices.size() >= kMaxVoices) voices.erase(voices.begin());
  voices.push_back(Voice{samples, 0, volume});
}

void mix(std::span<float> out, uint32_t channels, std::vector<Voice>& voices, VoiceQueue& queue,
         float master, float voice_gain) {
  QV_ASSERT(channels > 0 && "output without channels");
  master = clamp_volume(master);
  const size_t len = out.size();
  const size_t frames = len / channels + (len % channels != 0 ? 1 : 0);

  // The per-frame sums are gathered in the first `frames` slots of the buffer itself,
  // voice by voice in list order, which adds the same terms in the same order as a
  // frame-by-frame loop.
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(frames), 0.0f);
  for (Voice& voice : voices) {
    const size_t left = voice.pos < voice.samples.size() ? voice.samples.size() - voice.pos : 0;
    const size_t playing = std::min(left, frames);
    for (size_t f = 0; f < playing; ++f) out[f] += voice.samples[voice.pos + f] * voice.volume;
    voice.pos += frames;
  }

  for (size_t f = 0; f < frames; ++f) {
    float q = 0.0f;
    out[f] = queue.pop_front(q) ? (out[f] + q * voice_gain) * master : out[f] * master;
  }

  // Spread each frame's value over its channels from the last frame back, so that no
  // sum is overwritten before it is read.
  if (channels > 1) {
    for (size_t f = frames; f-- > 0;) {
      const float value = clip(out[f]);
      const size_t first = f * channels;
      const size_t end = std::min(first + channels, len);
      for (size_t i = first; i < end; ++i) out[i] = value;
    }
  } else {
    for (size_t f = 0; f < frames; ++f) out[f] = clip(out[f]);
  }

  std::erase_if(voices, [](const Voice& voice) { return voice.pos >= voice.samples.size(); });
}

}  // namespace audio
