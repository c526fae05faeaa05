// The view volume as six planes taken from a view-projection matrix, for culling chunk
// columns. Planes are not normalised: only the sign of a x + b y + c z + d is used.
#pragma once
#include <array>

#include "gfx/camera.hpp"

namespace gfx::frustum {

struct Frustum {
  // left, right, bottom, top, near, far; a point is inside a plane when the sum is >= 0.
  std::array<std::array<float, 4>, 6> planes{};

  static Frustum from_view_proj(const camera::Mat4& view_proj);
  // False when some plane has the whole box min..max on its outer side.
  bool box_visible(const camera::Vec3& min, const camera::Vec3& max) const;
};

}  // namespace gfx::frustum
