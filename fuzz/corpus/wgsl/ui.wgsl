// Screen-space icon UI: textured quads in pixel coordinates.
struct Uniforms {
  screen: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: Uniforms;
@group(0) @binding(1) var atlas: texture_2d<f32>;
@group(0) @binding(2) var samp: sampler;

struct VsIn {
  @location(0) pos: vec2<f32>,
  @location(1) uv: vec2<f32>,
  @location(2) color: vec4<f32>,
};

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) color: vec4<f32>,
};

@vertex
fn vs_main(in: VsIn) -> VsOut {
  var out: VsOut;
  let x = in.pos.x / u.screen.x * 2.0 - 1.0;
  let y = 1.0 - in.pos.y / u.screen.y * 2.0;
  out.clip = vec4<f32>(x, y, 0.0, 1.0);
  out.uv = in.uv;
  out.color = in.color;
  return out;
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let c = textureSample(atlas, samp, in.uv) * in.color;
  if (c.a < 0.01) {
    discard;
  }
  return c;
}
