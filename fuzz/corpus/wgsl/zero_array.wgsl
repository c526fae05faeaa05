struct A {
  v: array<vec4<f32>, 65536>,
};
struct B {
  a: array<A, 65536>,
};
fn f() {
  var b: B;
}
