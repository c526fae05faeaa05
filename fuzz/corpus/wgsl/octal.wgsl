@fragment
fn fs() -> @location(0) vec4<f32> {
  let i = 010;
  return vec4<f32>(f32(i));
}
