#pragma once
// The window size the layout tests lay the screens out on: one definition for every file,
// so the files can also be compiled together in one batch.
inline constexpr float W = 1280, H = 720;
