// Headless GPU helpers shared by the gfx tests: one device per process, off-screen
// targets and the read-back of a finished frame, rows top first.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <cstdint>
#include <vector>

#include "gfx/gpu.hpp"

namespace gfx_test {

namespace gpu = gfx::gpu;

// Gives tests a GPU device, off-screen targets and the pixels of a rendered frame. A test takes
// the shared context from headless, makes a target, records a pass described by pass_desc and
// hands the unfinished encoder to read_back, which adds the copy, submits and waits. The pass has
// to be over by then, because the copy goes into the same encoder. The returned bytes are tightly
// packed, which is the layout pixel indexes.
struct HeadlessGpu {
  gpu::Adapter adapter;
  gpu::Device device;
  gpu::Queue queue;
};

// The first call creates the adapter and device; a test without a GPU fails, as CI must.
inline HeadlessGpu make_headless(bool emulate_depth_range) {
  auto adapter = gpu::Instance::create().request_adapter({});
  // ADD_FAILURE only records the failure, and a fatal ASSERT cannot be used in a function that
  // returns a value, so the abort is what stops the run here.
  if (auto* e = std::get_if<gpu::Error>(&adapter)) {
    ADD_FAILURE() << e->message << ": " << e->detail;
    std::abort();
  }
  auto dq = std::get<gpu::Adapter>(adapter).request_device({.label = "test device", .emulate_depth_range = emulate_depth_range});
  auto& pair = std::get<gpu::DeviceAndQueue>(dq);
  return {std::get<gpu::Adapter>(adapter), pair.device, pair.queue};
}

// The static is built on first use and lives until the process ends, so the tests share one device
// and anything changed on it carries over.
inline HeadlessGpu& headless() {
  static HeadlessGpu g = make_headless(false);
  return g;
}

// Bytes of a linear colour channel in an sRGB target.
inline int srgb_byte(double linear) {
  // Linear 0.5 encodes to about 0.735, which is byte 188 rather than 128. The clamp keeps inputs
  // outside 0 to 1 within a byte.
  double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

struct Target {
  uint32_t width, height;
  gpu::Texture color, depth;
};

inline Target make_target(const HeadlessGpu& g, uint32_t width, uint32_t height,
                          gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb) {
  Target t{width, height, {}, {}};
  // CopySrc is what lets read_back copy the colour texture; the depth texture below lacks it and
  // can only be rendered to.
  t.color = g.device.create_texture({.label = "test color",
                                     .size = {width, height, 1},
                                     .format = format,
                                     .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc});
  t.depth = g.device.create_texture({.label = "test depth",
                                     .size = {width, height, 1},
                                     .format = gpu::TextureFormat::Depth32Float,
                                     .usage = gpu::TextureUsage::RenderAttachment});
  return t;
}

inline gpu::RenderPassDescriptor pass_desc(const Target& t, gpu::Color clear, bool with_depth = true) {
  gpu::RenderPassDescriptor d;
  d.label = "test pass";
  // Store keeps the result after the pass, which the later copy depends on.
  d.color_attachments.push_back({t.color.create_view(), gpu::LoadOp::Clear, clear, gpu::StoreOp::Store});
  // Pass with_depth as false for a pipeline that has no depth_stencil state, since the attachments
  // of a pass must match its pipeline.
  if (with_depth) d.depth_stencil_attachment = gpu::RenderPassDepthAttachment{t.depth.create_view()};
  return d;
}

// Copies the colour target into a map-read buffer and returns its RGBA bytes, rows top first.
inline std::vector<uint8_t> read_back(const HeadlessGpu& g, const Target& t, gpu::CommandEncoder& encoder) {
  // Texture-to-buffer copies need a row pitch that is a multiple of 256. A width of 40 gives 160
  // bytes, rounded up to 256; a width of 64 gives exactly 256 and gets no padding.
  uint32_t row = (t.width * 4 + 255) / 256 * 256;
  gpu::Buffer buffer = g.device.create_buffer(
      {.label = "readback", .size = uint64_t{row} * t.height, .usage = gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
  encoder.copy_texture_to_buffer({t.color}, {buffer, {0, row, t.height}}, {t.width, t.height, 1});
  g.queue.submit({encoder.finish()});
  bool mapped = false;
  // The callback writes to a local by reference, so the blocking poll below has to deliver it
  // before this function returns.
  buffer.map_async(gpu::MapMode::Read, 0, buffer.size(), [&](bool ok) { mapped = ok; });
  EXPECT_TRUE(g.device.poll(true));
  EXPECT_TRUE(mapped);
  // Sized and zeroed up front, so that callers can still index the image if mapping yields no
  // range.
  std::vector<uint8_t> out(size_t{t.width} * t.height * 4);
  auto bytes = buffer.get_mapped_range(0, buffer.size());
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return out;
  // Copying row by row drops the padding: at width 40, 160 bytes are kept out of every 256.
  for (uint32_t y = 0; y < t.height; ++y)
    std::memcpy(out.data() + size_t{y} * t.width * 4, bytes->data() + size_t{y} * row, t.width * 4);
  buffer.unmap();
  return out;
}

struct Rgba {
  int r, g, b, a;
};
// Assumes four bytes per pixel and does no bounds check. With width 4, pixel (1, 2) starts at byte
// (2 * 4 + 1) * 4 = 36.
inline Rgba pixel(const std::vector<uint8_t>& img, uint32_t width, uint32_t x, uint32_t y) {
  size_t i = (size_t{y} * width + x) * 4;
  return {img[i], img[i + 1], img[i + 2], img[i + 3]};
}

// The span borrows the vector's storage, so the vector must outlive it and must not reallocate
// meanwhile.
template <class T>
std::span<const std::byte> bytes_of(const std::vector<T>& v) {
  return std::as_bytes(std::span<const T>(v));
}

}  // namespace gfx_test
