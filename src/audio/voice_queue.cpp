/*
 * The queued samples fill count slots from head on, wrapping at the ring's end; push trims, grows
 * and then writes, while pop_front only advances head.
 */
#include "audio/voice_queue.hpp"

#include <algorithm>
#include <utility>

namespace audio {

void VoiceQueue::reserve(size_t capacity) {
  if (capacity <= ring.size()) return;
  std::vector<float> grown(capacity);
  // Copied oldest first, so head can restart at 0.
  for (size_t i = 0; i < count; ++i) grown[i] = ring[(head + i) % ring.size()];
  ring = std::move(grown);
  head = 0;
}

bool VoiceQueue::pop_front(float& sample) {
  if (count == 0) return false;
  sample = ring[head];
  head = head + 1 == ring.size() ? 0 : head + 1;
  --count;
  return true;
}

void VoiceQueue::push(std::span<const float> samples, size_t limit) {
  const size_t total = count + samples.size();
  if (total > limit) {
    // With 5 queued, 4 pushed and a limit of 6, 3 are dropped.
    const size_t dropped = std::min(count, total - limit);
    head = ring.empty() ? 0 : (head + dropped) % ring.size();
    count -= dropped;
  }
  reserve(count + samples.size());
  // Found only after reserve, which may have moved the samples and reset head.
  size_t tail = ring.empty() ? 0 : (head + count) % ring.size();
  for (float sample : samples) {
    ring[tail] = sample;
    tail = tail + 1 == ring.size() ? 0 : tail + 1;
  }
  count += samples.size();
}

}  // namespace audio
