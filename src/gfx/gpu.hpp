// The GPU layer: the WebGPU object model (instance, adapter, device and queue, buffers,
// textures, samplers, bind groups, shader modules from WGSL, render pipelines, command
// encoders with render passes, texture-to-buffer copies and mapped read-back) over
// OpenGL 3.3 core. Every GL convention stays inside: clip depth runs 0..1, render
// targets store their top row first, front faces are counter-clockwise, sRGB targets
// encode on store, and group g / binding b of a shader is GL binding point g * 8 + b.
//
// Handles share ownership, like WebGPU's: copies name the same GPU object, which lives
// until the last handle goes. All calls come from one thread, the one that requested
// the adapter; commands run when their command buffer is submitted, queue writes at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct SDL_Window;

namespace gfx::gpu {

namespace detail {
struct Context;
struct BufferObj;
struct TextureObj;
struct SamplerObj;
struct BindGroupLayoutObj;
struct BindGroupObj;
struct PipelineLayoutObj;
struct ShaderModuleObj;
struct RenderPipelineObj;
struct SurfaceObj;
struct CommandList;
}  // namespace detail

// A request that failed: `message` is the fixed text the caller ends the program with,
// `detail` the layer's description of what went wrong.
struct Error {
  std::string message{};
  std::string detail{};
};
template <class T>
using Result = std::variant<T, Error>;

inline constexpr std::string_view NO_ADAPTER_WINDOW = "no GPU adapter found";
inline constexpr std::string_view NO_ADAPTER_TOOL = "no GPU adapter";

enum class TextureFormat : uint8_t { Rgba8Unorm, Rgba8UnormSrgb, Depth32Float };
constexpr bool is_srgb(TextureFormat f) { return f == TextureFormat::Rgba8UnormSrgb; }

struct BufferUsage {
  enum : uint32_t { MapRead = 1, CopySrc = 4, CopyDst = 8, Index = 16, Vertex = 32, Uniform = 64 };
};
struct TextureUsage {
  enum : uint32_t { CopySrc = 1, CopyDst = 2, TextureBinding = 4, RenderAttachment = 16 };
};
struct ShaderStage {
  enum : uint32_t { Vertex = 1, Fragment = 2 };
};
struct ColorWrite {
  enum : uint32_t { Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };
};

struct Extent3d {
  uint32_t width = 1, height = 1, depth_or_array_layers = 1;
};
struct Origin3d {
  uint32_t x = 0, y = 0, z = 0;
};

// --- Resources

enum class MapMode : uint8_t { Read };

struct Buffer {
  std::shared_ptr<detail::BufferObj> obj{};

  uint64_t size() const;
  uint32_t usage() const;
  // Maps [offset, offset + size) for reading once the work submitted so far is done;
  // `done` runs inside Device::poll with whether the mapping succeeded.
  void map_async(MapMode mode, uint64_t offset, uint64_t size, std::function<void(bool ok)> done) const;
  // The mapped bytes, or nothing when the range is not inside the mapped one.
  std::optional<std::span<const std::byte>> get_mapped_range(uint64_t offset, uint64_t size) const;
  void unmap() const;
  bool operator==(const Buffer& other) const { return obj == other.obj; }
};

struct BufferDescriptor {
  std::string label{};
  uint64_t size = 0;
  uint32_t usage = 0;
  // False for a buffer every byte of which is written before anything reads it (a
  // read-back target): it then starts undefined instead of zeroed, saving a fill.
  bool zeroed = true;
};
struct BufferInitDescriptor {
  std::string label{};
  std::span<const std::byte> contents{};
  uint32_t usage = 0;
};

struct TextureView {
  std::shared_ptr<detail::TextureObj> texture{};  // the view keeps its texture alive
};

struct Texture {
  std::shared_ptr<detail::TextureObj> obj{};

  TextureView create_view() const { return TextureView{obj}; }
  Extent3d size() const;
  TextureFormat format() const;
};

enum class TextureDimension : uint8_t { D2 };
struct TextureDescriptor {
  std::string label{};
  Extent3d size{};
  uint32_t mip_level_count = 1;
  uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  uint32_t usage = 0;
  // False for a texture wholly written before it is read (a render target its first
  // pass clears): it then starts undefined instead of zeroed.
  bool zeroed = true;
};

enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : uint8_t { Nearest, Linear };
enum class CompareFunction : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct Sampler {
  std::shared_ptr<detail::SamplerObj> obj{};
};
struct SamplerDescriptor {
  std::string label{};
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare{};  // comparison samplers are not supported
  uint16_t anisotropy_clamp = 1;
};

// --- Bind groups

struct BufferBindingLayout {  // a uniform buffer
  bool has_dynamic_offset = false;  // dynamic offsets are not supported
  uint64_t min_binding_size = 0;
};
struct TextureBindingLayout {  // a 2-D float texture
  bool filterable = true;
  bool multisampled = false;
};
struct SamplerBindingLayout {
  bool filtering = true;
};
using BindingType = std::variant<BufferBindingLayout, TextureBindingLayout, SamplerBindingLayout>;

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  uint32_t visibility = 0;  // ShaderStage bits
  BindingType type{};
};
struct BindGroupLayoutDescriptor {
  std::string label{};
  std::vector<BindGroupLayoutEntry> entries{};
};
struct BindGroupLayout {
  std::shared_ptr<detail::BindGroupLayoutObj> obj{};
};

struct BufferBinding {
  Buffer buffer{};
  uint64_t offset = 0;
  std::optional<uint64_t> size{};  // absent: to the end of the buffer
};
using BindingResource = std::variant<BufferBinding, TextureView, Sampler>;

struct BindGroupEntry {
  uint32_t binding = 0;
  BindingResource resource{};
};
struct BindGroupDescriptor {
  std::string label{};
  BindGroupLayout layout{};
  std::vector<BindGroupEntry> entries{};
};
struct BindGroup {
  std::shared_ptr<detail::BindGroupObj> obj{};
};

struct PipelineLayoutDescriptor {
  std::string label{};
  std::vector<BindGroupLayout> bind_group_layouts{};  // group 0, 1, ...
};
struct PipelineLayout {
  std::shared_ptr<detail::PipelineLayoutObj> obj{};
};

// --- Shaders and pipelines

struct ShaderModuleDescriptor {
  std::string label{};
  std::string_view wgsl{};
};
struct ShaderModule {
  std::shared_ptr<detail::ShaderModuleObj> obj{};

  // Why the module cannot be used ("line 12: while loops are not supported", or the
  // GL compiler's log); nothing for a good module.
  std::optional<std::string> error() const;
};

enum class VertexFormat : uint8_t {
  Float32, Float32x2, Float32x3, Float32x4, Uint32, Uint32x2, Uint32x3, Uint32x4,
  Sint32, Sint32x2, Sint32x3, Sint32x4, Unorm8x4
};
enum class VertexStepMode : uint8_t { Vertex };
struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32;
  uint64_t offset = 0;
  uint32_t shader_location = 0;
};
struct VertexBufferLayout {
  uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes{};
};
struct VertexState {
  ShaderModule module{};
  std::string entry_point{};
  std::vector<VertexBufferLayout> buffers{};  // slot 0, 1, ...
};

enum class BlendFactor : uint8_t {
  Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst, DstAlpha, OneMinusDstAlpha
};
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
};
struct BlendState {
  BlendComponent color{}, alpha{};
};
// colour = src x src.a + dst x (1 - src.a); alpha = src.a + dst.a x (1 - src.a)
inline constexpr BlendState ALPHA_BLENDING{
    {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
    {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}};

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  std::optional<BlendState> blend{};  // absent: the source replaces
  uint32_t write_mask = ColorWrite::All;
};
struct FragmentState {
  ShaderModule module{};
  std::string entry_point{};
  std::vector<ColorTargetState> targets{};
};

enum class PrimitiveTopology : uint8_t { TriangleList, LineList };
enum class FrontFace : uint8_t { Ccw, Cw };
enum class CullMode : uint8_t { None, Front, Back };
struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
};
struct DepthStencilState {  // no stencil, no depth bias
  TextureFormat format = TextureFormat::Depth32Float;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::Always;
};
struct MultisampleState {
  uint32_t count = 1;
  uint32_t mask = ~0u;
  bool alpha_to_coverage_enabled = false;
};

struct RenderPipelineDescriptor {
  std::string label{};
  PipelineLayout layout{};
  VertexState vertex{};
  PrimitiveState primitive{};
  std::optional<DepthStencilState> depth_stencil{};
  MultisampleState multisample{};
  std::optional<FragmentState> fragment{};
};
struct RenderPipeline {
  std::shared_ptr<detail::RenderPipelineObj> obj{};
};

// --- Commands

enum class LoadOp : uint8_t { Clear, Load };
enum class StoreOp : uint8_t { Store, Discard };
enum class IndexFormat : uint8_t { Uint16, Uint32 };

struct Color {
  double r = 0, g = 0, b = 0, a = 1;  // linear; an sRGB target stores the encoding
};
struct RenderPassColorAttachment {
  TextureView view{};
  LoadOp load = LoadOp::Clear;
  Color clear_value{};
  StoreOp store = StoreOp::Store;
};
struct RenderPassDepthAttachment {
  TextureView view{};
  LoadOp depth_load = LoadOp::Clear;
  float depth_clear_value = 1.0f;
  StoreOp depth_store = StoreOp::Store;
};
struct RenderPassDescriptor {
  std::string label{};
  std::vector<RenderPassColorAttachment> color_attachments{};  // at most one
  std::optional<RenderPassDepthAttachment> depth_stencil_attachment{};
};

// Records into its encoder until end() (or destruction); draws run at submit.
struct RenderPass {
  std::shared_ptr<detail::CommandList> list{};

  RenderPass() = default;
  explicit RenderPass(std::shared_ptr<detail::CommandList> l) : list(std::move(l)) {}
  RenderPass(RenderPass&& other) noexcept : list(std::move(other.list)) { other.list = nullptr; }
  RenderPass& operator=(RenderPass&& other) noexcept;
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;
  ~RenderPass() { end(); }

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(uint32_t index, const BindGroup& group);
  void set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset = 0, std::optional<uint64_t> size = {});
  void set_index_buffer(const Buffer& buffer, IndexFormat format, uint64_t offset = 0, std::optional<uint64_t> size = {});
  void draw(uint32_t vertex_count, uint32_t instance_count = 1, uint32_t first_vertex = 0, uint32_t first_instance = 0);
  void draw_indexed(uint32_t index_count, uint32_t instance_count = 1, uint32_t first_index = 0,
                    int32_t base_vertex = 0, uint32_t first_instance = 0);
  void end();
};

struct ImageCopyTexture {
  Texture texture{};
  uint32_t mip_level = 0;
  Origin3d origin{};
};
struct ImageDataLayout {
  uint64_t offset = 0;
  uint32_t bytes_per_row = 0;
  uint32_t rows_per_image = 0;
};
struct ImageCopyBuffer {
  Buffer buffer{};
  ImageDataLayout layout{};
};

struct CommandBuffer {
  std::shared_ptr<detail::CommandList> list{};
};

struct CommandEncoder {
  std::shared_ptr<detail::CommandList> list{};

  RenderPass begin_render_pass(const RenderPassDescriptor& desc);
  // bytes_per_row must be a multiple of 256, as on every WebGPU backend.
  void copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination, Extent3d size);
  CommandBuffer finish();
};

// --- Device, queue, adapter, instance, surface

struct Queue {
  std::shared_ptr<detail::Context> ctx{};

  void write_buffer(const Buffer& buffer, uint64_t offset, std::span<const std::byte> data) const;
  void write_texture(const ImageCopyTexture& destination, std::span<const std::byte> data,
                     const ImageDataLayout& layout, Extent3d size) const;
  void submit(std::vector<CommandBuffer> buffers) const;
};

struct Device {
  std::shared_ptr<detail::Context> ctx{};

  Buffer create_buffer(const BufferDescriptor& desc) const;
  Buffer create_buffer_init(const BufferInitDescriptor& desc) const;
  Texture create_texture(const TextureDescriptor& desc) const;
  Sampler create_sampler(const SamplerDescriptor& desc) const;
  BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& desc) const;
  BindGroup create_bind_group(const BindGroupDescriptor& desc) const;
  PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& desc) const;
  ShaderModule create_shader_module(const ShaderModuleDescriptor& desc) const;
  // A pipeline from a broken module, or one that does not fit its layout, is a
  // programming error: the program ends with the reason.
  RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& desc) const;
  CommandEncoder create_command_encoder(std::string_view label = {}) const;
  // Waits for the submitted work and runs the completed map callbacks; false when
  // the context was lost.
  bool poll(bool wait) const;
};

struct DeviceDescriptor {
  std::string label{};
  // Take the path of contexts without glClipControl: the vertex code remaps depth.
  bool emulate_depth_range = false;
};
struct DeviceAndQueue {
  Device device{};
  Queue queue{};
};

struct Adapter {
  std::shared_ptr<detail::Context> ctx{};

  std::string name() const;  // the GL renderer string
  Result<DeviceAndQueue> request_device(const DeviceDescriptor& desc) const;
};

enum class PresentMode : uint8_t { Fifo, Immediate };
struct SurfaceConfiguration {
  uint32_t usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Rgba8UnormSrgb;
  uint32_t width = 1, height = 1;
  PresentMode present_mode = PresentMode::Fifo;
  uint32_t desired_maximum_frame_latency = 2;
};
struct SurfaceCapabilities {
  std::vector<TextureFormat> formats{};
  std::vector<PresentMode> present_modes{};
};
enum class SurfaceError : uint8_t { Timeout, Occluded, Outdated, Lost, Other };
struct SurfaceTexture {
  Texture texture{};
  bool suboptimal = false;
};

// The game window's presentation surface. Frames are drawn into a texture of the
// configured size and copied to the window, top row first, by present().
struct Surface {
  std::shared_ptr<detail::SurfaceObj> obj{};

  SurfaceCapabilities get_capabilities(const Adapter& adapter) const;
  std::optional<SurfaceConfiguration> get_default_config(const Adapter& adapter, uint32_t width, uint32_t height) const;
  void configure(const Device& device, const SurfaceConfiguration& config) const;
  std::variant<SurfaceTexture, SurfaceError> get_current_texture() const;
  void present() const;
};

enum class PowerPreference : uint8_t { LowPower, HighPerformance };
struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::HighPerformance;
  bool force_fallback_adapter = false;
  const Surface* compatible_surface = nullptr;  // none: a headless adapter
};

struct Instance {
  static Instance create() { return {}; }
  // Makes the GL context of a window created with SDL_WINDOW_OPENGL after
  // gfx::window_context::set_attributes(); the surface keeps the window alive. Every
  // GPU object of that context must be released before SDL_Quit.
  Result<Surface> create_surface(std::shared_ptr<SDL_Window> window) const;
  // With a compatible surface the adapter is the window's context (failure:
  // NO_ADAPTER_WINDOW); without one it is a headless context (failure: NO_ADAPTER_TOOL).
  Result<Adapter> request_adapter(const RequestAdapterOptions& options) const;
};

}  // namespace gfx::gpu
