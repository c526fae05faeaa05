struct A {
  v: array<vec4<f32>, 4294967297>,
};
