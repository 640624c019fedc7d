/*
 * Builds one frame's triangles and labels for a camera. build() collects the renderers that draw
 * and the running triangle count before each; those counts decide how many runs to use and where
 * each starts. One run fills and finishes the list directly, while several fill separate parts on
 * the pool, which are then merged in slices. Labels are sorted last, on the calling thread.
 */
#include "engine/world/world_draw.h"

#include <algorithm>
#include <system_error>

#include "engine/core/log.h"
#include "engine/world/mesh_renderer.h"
#include "engine/world/particle_system.h"

namespace engine::world {

// A split build merges as many parts as it has runs, the particles' included, so capping threads
// at kMaxParts keeps within the merge's limit. The minimum of 1 triangle keeps build() from
// dividing by zero.
WorldDrawList::WorldDrawList(int threads, std::size_t triangles_per_thread)
    : threads_(std::clamp(threads > 0 ? threads : WorkerPool::default_threads(kDefaultThreads), 1,
                          static_cast<int>(TriangleList::kMaxParts))),
      triangles_per_thread_(std::max<std::size_t>(triangles_per_thread, 1)) {}

void WorldDrawList::build(const Camera* camera, const Light& light) {
  labels_.clear();
  if (!camera) {
    triangles_.begin(CameraView{}, light);
    return;
  }
  CameraView view = camera->view();
  triangles_.begin(view, light);

  renderers_.clear();
  triangles_before_.clear();
  std::size_t total = 0;
  for (const MeshRenderer* r : MeshRenderer::all()) {
    if (!r->visible || !r->mesh || !r->object()) continue;
    r->mesh->bounding_sphere();  // fills the mesh's cache here, before several threads read it
    renderers_.push_back(r);
    triangles_before_.push_back(total);
    total += r->mesh->triangles.size();
  }
  // With 4 threads and 4000 triangles per thread, 3999 triangles give 1 run, 10000 give 3, and
  // 12000 or more give 4.
  const int threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads_),
                                                             1 + total / triangles_per_thread_));
  if (threads > 1 && start_pool()) {
    build_side_by_side(view, light, threads);
  } else {
    for (const MeshRenderer* r : renderers_) r->add_to(triangles_);
    for (const ParticleSystem* p : ParticleSystem::all()) p->add_to(triangles_);
    triangles_.finish();
  }
  sort_labels(view, WorldLabel::all(), labels_);
}

bool WorldDrawList::start_pool() {
  if (pool_) return true;
  try {
    // Sized for threads_ rather than this list's runs, because later lists reuse the pool and may
    // need more.
    pool_ = std::make_unique<WorkerPool>(threads_);
    return true;
  } catch (const std::system_error& e) {
    log::warn("world draw list: no worker threads ({}), building on one", e.what());
    threads_ = 1;
    return false;
  }
}

void WorldDrawList::build_side_by_side(const CameraView& view, const Light& light, int runs) {
  // One run per thread. Runs 1 and up and the particles each fill a part of their own; run 0
  // fills the list itself.
  const auto particle_part = static_cast<std::size_t>(runs - 1);
  if (parts_.size() < particle_part + 1) parts_.resize(particle_part + 1);
  const std::size_t total =
      triangles_before_.empty() ? 0 : triangles_before_.back() + renderers_.back()->mesh->triangles.size();
  // Run i starts at the first renderer with at least i / runs of the triangles before it.
  auto run_start = [&](int i) -> std::size_t {
    if (i >= runs) return renderers_.size();
    // Renderers are never split. Meshes of 100, 300, 50 and 150 triangles have 0, 100, 400 and 450
    // before them; for two runs the share is 300, so run 1 starts at the third. One huge mesh can
    // leave a run empty.
    const std::size_t share = total * static_cast<std::size_t>(i) / static_cast<std::size_t>(runs);
    return static_cast<std::size_t>(std::lower_bound(triangles_before_.begin(), triangles_before_.end(), share) -
                                    triangles_before_.begin());
  };
  pool_->run(runs, [&](int i) {
    TriangleList& list = i == 0 ? triangles_ : parts_[static_cast<std::size_t>(i - 1)];
    if (i > 0) list.begin(view, light);
    const std::size_t end = run_start(i + 1);
    for (std::size_t k = run_start(i); k < end; ++k) renderers_[k]->add_to(list);
    list.sort_part(static_cast<std::size_t>(i));
  });
  // Particles come after every renderer, as on one thread; they are few.
  TriangleList& particles = parts_[particle_part];
  particles.begin(view, light);
  for (const ParticleSystem* p : ParticleSystem::all()) p->add_to(particles);
  particles.sort_part(particle_part + 1);

  part_lists_.clear();
  // parts_ never shrinks, so only this list's parts are passed; later ones may hold an earlier
  // frame's triangles.
  for (std::size_t i = 0; i <= particle_part; ++i) part_lists_.push_back(&parts_[i]);
  triangles_.begin_merge(part_lists_, static_cast<std::size_t>(runs));
  pool_->run(runs, [&](int slice) { triangles_.merge_slice(static_cast<std::size_t>(slice)); });
}

}  // namespace engine::world
