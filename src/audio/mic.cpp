#include "audio/mic.hpp"

#include <algorithm>
#include <utility>

#include "audio/lock.hpp"
#include "audio/pcm.hpp"
#include "voxel/num.hpp"

namespace audio {

namespace {

void capture_callback(void* userdata, uint8_t* stream, int len) {
  auto* context = static_cast<CaptureContext*>(userdata);
  const size_t count = len > 0 ? static_cast<size_t>(len) / sizeof(float) : 0;
  const std::span<const float> input(reinterpret_cast<const float*>(stream), count);
  MicBuffer& buffer = *context->buffer;
  auto lock = lock_or_die(buffer.mutex, "mic buf lock");
  capture_frames(buffer.samples, input, context->channels, context->rate);
}

// Room for two seconds plus a few device buffers, so that capture never has to grow it.
size_t buffer_room(uint32_t rate) { return static_cast<size_t>(rate) * 2 + 8192; }

}  // namespace

void capture_frames(std::vector<float>& buffer, std::span<const float> interleaved,
                    uint32_t channels, uint32_t rate) {
  QV_ASSERT(channels > 0 && "input without channels");
  if (buffer.size() > static_cast<size_t>(rate) * 2) buffer.clear();
  const float divisor = static_cast<float>(channels);
  for (size_t first = 0; first < interleaved.size(); first += channels) {
    const size_t end = std::min(first + channels, interleaved.size());
    float sum = 0.0f;
    for (size_t i = first; i < end; ++i) sum += interleaved[i];
    buffer.push_back(sum / divisor);
  }
}

std::optional<Mic> open_mic(const OpenDevice& open_device) {
  auto buffer = std::make_shared<MicBuffer>();
  auto context = std::make_unique<CaptureContext>();
  context->buffer = buffer;
  std::unique_ptr<Device> device = open_device(true, capture_callback, context.get());
  if (!device) return std::nullopt;
  context->channels = device->channels;
  context->rate = device->rate;
  buffer->samples.reserve(buffer_room(device->rate));
  Mic mic;
  mic.rate = device->rate;
  mic.spare.reserve(buffer_room(device->rate));
  mic.buffer = std::move(buffer);
  device->start();
  mic.stream.context = std::move(context);
  mic.stream.device = std::move(device);
  return mic;
}

std::vector<int16_t> drain(Mic& mic, uint32_t rate) {
  mic.spare.clear();
  {
    auto lock = lock_or_die(mic.buffer->mutex, "mic buf lock");
    std::swap(mic.buffer->samples, mic.spare);
  }
  const std::vector<float> resampled = resample_linear(mic.spare, mic.rate, rate);
  std::vector<int16_t> out(resampled.size());
  for (size_t i = 0; i < resampled.size(); ++i) out[i] = to_i16(resampled[i]);
  return out;
}

}  // namespace audio
