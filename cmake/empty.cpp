// Keeps a library that has no modules yet a valid static library.
