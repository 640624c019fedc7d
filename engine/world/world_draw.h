#pragma once
// What the renderer draws of the 3D world in one frame, built from the enabled cameras' view of every
// enabled MeshRenderer, ParticleSystem and WorldLabel. The renderer fills the viewport with the
// camera's background colour, rasterises triangles() in order (already back to front, screen
// coordinates with y up from the viewport's lower-left corner), then draws labels() in order.
//
// A big scene's renderers are split into contiguous runs built side by side on a few worker threads;
// the runs are merged in their order, so the list is the same whatever the number of threads. The
// workers only read the scene, while the caller waits for them inside build().
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/worker_pool.h"
#include "engine/world/camera.h"
#include "engine/world/triangle_list.h"
#include "engine/world/world_label.h"

namespace engine::world {

class MeshRenderer;

class WorldDrawList {
 public:
  // At most `threads` threads build one list, the caller's among them; 0 picks one per core, up to
  // kDefaultThreads. Each thread beyond the first takes at least `triangles_per_thread` mesh triangles.
  explicit WorldDrawList(int threads = 0, std::size_t triangles_per_thread = kTrianglesPerThread);

  // Nothing is drawn when the camera is null.
  void build(const Camera* camera, const Light& light = {});

  std::span<const ScreenTriangle> triangles() const { return triangles_.triangles(); }
  std::span<const LabelDraw> labels() const { return labels_; }
  const CameraView& camera() const { return triangles_.camera(); }
  int threads() const { return threads_; }

  static constexpr int kDefaultThreads = 4;
  // Below about this many mesh triangles a further thread costs more to wake than it saves.
  static constexpr std::size_t kTrianglesPerThread = 4000;

 private:
  // Starts the worker threads once; false (and one thread from then on) when they cannot be had.
  bool start_pool();
  void build_side_by_side(const CameraView& view, const Light& light, int runs);

  int threads_;
  std::size_t triangles_per_thread_;
  TriangleList triangles_;  // the whole list, and the first run's part of it
  std::vector<TriangleList> parts_;  // the other runs' parts, then the particles'
  std::vector<const TriangleList*> part_lists_;
  std::vector<const MeshRenderer*> renderers_;  // the ones that draw, in submission order
  std::vector<std::size_t> triangles_before_;   // mesh triangles of the renderers before each one
  std::unique_ptr<WorkerPool> pool_;            // started by the first list big enough to split
  std::vector<LabelDraw> labels_;
};

}  // namespace engine::world
