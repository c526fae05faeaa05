// Voxel world: atlas texel x face shade x sky and torch light, ore glints, redstone glow.
struct Uniforms {
  view_proj: mat4x4<f32>,
  daylight: vec4<f32>,
  red_n: vec4<u32>,
  red_pos: array<vec4<f32>, 8>,
};

@group(0) @binding(0) var<uniform> u: Uniforms;
@group(0) @binding(1) var t_atlas: texture_2d<f32>;
@group(0) @binding(2) var s_atlas: sampler;

struct VsIn {
  @location(0) pos: vec3<f32>,
  @location(1) uv: vec2<f32>,
  @location(2) shade: f32,
  @location(3) light: vec2<f32>,
};

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) shade: f32,
  @location(2) light: vec2<f32>,
  @location(3) world_pos: vec3<f32>,
};

@vertex
fn vs_main(in: VsIn) -> VsOut {
  var out: VsOut;
  out.clip = u.view_proj * vec4<f32>(in.pos, 1.0);
  out.uv = in.uv;
  out.shade = in.shade;
  out.light = in.light;
  out.world_pos = in.pos;
  return out;
}

fn atlas_tile_id(uv: vec2<f32>) -> u32 {
  let t = uv * 16.0;
  let column = u32(clamp(floor(t.x), 0.0, 15.0));
  let row = u32(clamp(floor(t.y), 0.0, 15.0));
  return row * 16u + column;
}

fn is_ore_tile(id: u32) -> bool {
  return (id >= 12u && id <= 15u) || (id >= 132u && id <= 135u) || (id >= 146u && id <= 153u);
}

fn is_cloud_tile(id: u32) -> bool {
  return id == 162u || id == 165u;
}

fn ore_gem(c: vec3<f32>, uv: vec2<f32>) -> f32 {
  if (!is_ore_tile(atlas_tile_id(uv))) {
    return 0.0;
  }
  let chroma = max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
  let luma = 0.30 * c.r + 0.59 * c.g + 0.11 * c.b;
  let colourful = smoothstep(0.05, 0.14, chroma);
  let coal = (1.0 - smoothstep(0.14, 0.24, luma)) * smoothstep(0.01, 0.05, c.b - c.r);
  return max(colourful, coal);
}

fn glint(uv: vec2<f32>, time: f32) -> f32 {
  let texel = floor(uv * 256.0);
  let h = fract(sin(texel.x * 127.1 + texel.y * 311.7) * 43758.5453);
  let phase = fract(time * (0.45 + 0.35 * h) + h);
  let flash = max(0.0, 1.0 - 16.0 * abs(phase - 0.06));
  return flash * flash;
}

fn redstone_glow(p: vec3<f32>) -> vec3<f32> {
  let n = min(u.red_n.x, 8u);
  var glow = vec3<f32>(0.0, 0.0, 0.0);
  for (var i = 0u; i < n; i++) {
    let source = u.red_pos[i];
    let t = clamp(1.0 - distance(p, source.xyz) / 7.5, 0.0, 1.0);
    glow += vec3<f32>(0.48, 0.07, 0.05) * (t * t) * source.w;
  }
  return glow;
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let c = textureSample(t_atlas, s_atlas, in.uv);
  if (is_cloud_tile(atlas_tile_id(in.uv))) {
    if (c.a < 0.04) {
      discard;
    }
  } else if (c.a < 0.5) {
    discard;
  }
  let sky = in.light.x * u.daylight.x;
  let torch = in.light.y;
  let lum = max(max(pow(sky, 4.0), pow(torch, 3.0)), 0.012);
  let gem = ore_gem(c.rgb, in.uv);
  let gem_lum = lum + (max(lum, 0.34) - lum) * gem;
  var rgb = c.rgb * in.shade * gem_lum;
  if (gem > 0.04) {
    let spark = glint(in.uv, u.daylight.y);
    rgb = rgb + c.rgb * gem * (0.28 + 1.15 * spark);
    rgb = rgb + (vec3<f32>(1.0, 0.98, 0.92) - rgb) * (0.55 * spark * gem);
  }
  let glow = redstone_glow(in.world_pos);
  rgb = rgb + c.rgb * glow * 2.2 + 0.35 * glow;
  return vec4<f32>(rgb, c.a);
}
