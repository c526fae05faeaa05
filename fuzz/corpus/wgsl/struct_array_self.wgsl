struct S {
  a: array<S, 2>,
};
