struct A {
  v: array<vec4<f32>, 65536>,
};
struct B {
  a: array<A, 4096>,
};
@group(0) @binding(0) var<uniform> u: B;
