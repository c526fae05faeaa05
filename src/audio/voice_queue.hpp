// The voice-chat playback queue: received samples at the output rate, oldest first.
// A ring buffer so that the mixer's reads on the audio thread never free memory; it
// grows only in push, on the game thread, under the queue's lock.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace audio {

struct VoiceQueue {
  std::vector<float> ring;  // capacity = ring.size()
  size_t head = 0;          // index of the oldest sample
  size_t count = 0;

  // Makes room for this many samples so that pushes up to it never allocate.
  void reserve(size_t capacity);
  size_t size() const { return count; }
  bool empty() const { return count == 0; }

  // Takes the oldest sample; false when empty. Never allocates or frees.
  bool pop_front(float& sample);

  // Appends samples, first dropping the oldest so that at most limit remain; a single
  // push longer than limit is kept whole.
  void push(std::span<const float> samples, size_t limit);
};

}  // namespace audio
