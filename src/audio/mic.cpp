#include "audio/mic.hpp"

#include <algorithm>
#include <utility>

#include "audio/lock.hpp"
#include "audio/pcm.hpp"
#include "base/assert.hpp"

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
  mic.carry.reserve(buffer_room(device->rate));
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
  // Resampled on its own, each drain's list would come out short by the fraction of an
  // output sample at its end: at a drain a frame the sent voice falls behind the
  // microphone by some 20 samples a second, so the listener's buffer runs dry (and waits
  // to fill again) again and again in a long speech. Instead the output keeps one phase
  // across drains: output k stands at input position k * mic rate / rate, reckoned in
  // integers, and is given once the samples on both sides of it are captured (or the
  // one it falls on). Where the rates divide (48 kHz to 16 kHz) this is exactly the
  // linear resampler over the whole stream.
  std::vector<float>& input = mic.carry;
  input.insert(input.end(), mic.spare.begin(), mic.spare.end());
  std::vector<int16_t> out;
  if (rate == 0 || mic.rate == 0) {
    input.clear();
    return out;
  }
  out.reserve(static_cast<size_t>(static_cast<uint64_t>(input.size()) * rate / mic.rate + 1));
  for (;;) {
    const uint64_t scaled = mic.given * mic.rate;
    const uint64_t j = scaled / rate - mic.carry_start;  // the sample at or before the output
    const uint64_t rest = scaled % rate;
    if (j >= input.size() || (rest != 0 && j + 1 >= input.size())) break;
    const float a = input[static_cast<size_t>(j)];
    const float b = rest != 0 ? input[static_cast<size_t>(j) + 1] : a;
    const float frac = static_cast<float>(static_cast<double>(rest) / static_cast<double>(rate));
    out.push_back(to_i16((b - a) * frac + a));
    ++mic.given;
  }
  // Forget the samples no later output needs, and bring the phase's origin forward by
  // whole periods so that the counts stay small.
  const uint64_t next = mic.given * mic.rate / rate;
  const size_t drop = static_cast<size_t>(std::min<uint64_t>(next - mic.carry_start, input.size()));
  input.erase(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(drop));
  mic.carry_start += drop;
  const uint64_t periods = std::min(mic.given / rate, mic.carry_start / mic.rate);
  mic.given -= periods * rate;
  mic.carry_start -= periods * mic.rate;
  return out;
}

}  // namespace audio
