/*
 * Holds the skin tables, replaces one gorilla model with a copy of another, and gives access to
 * the current instance through a single static pointer. The most recently constructed or awakened
 * manager owns that pointer.
 */
#include "src/performance/skin_manager.h"

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace bongaro {
namespace {

// A function-local static is initialised on first use, so the pointer is ready whenever a
// constructor runs.
SkinManager*& current() {
  static SkinManager* instance = nullptr;
  return instance;
}

}  // namespace

SkinManager* SkinManager::main() { return current(); }

// Registered on construction, not only at awake: the game scene manager on the same object wakes
// first and dresses the lead gorilla through this instance.
SkinManager::SkinManager() { current() = this; }

SkinManager::~SkinManager() {
  // An older manager destroyed after a newer one has registered must not clear the newer one's
  // entry.
  if (current() == this) current() = nullptr;
}

// The defaulted copy constructor does not register, so a copied manager does it here.
void SkinManager::awake() { current() = this; }

void SkinManager::remap(const engine::CloneMap& map) {
  for (engine::Object*& o : skinObjs) o = map.map(o);
  modelParent = map.map(modelParent);
}

const std::string& SkinManager::Sprite(int id) const {
  static const std::string none;
  if (id >= 0 && id < static_cast<int>(skinSprites.size())) return skinSprites[static_cast<std::size_t>(id)];
  return skinSprites.empty() ? none : skinSprites.front();
}

engine::Object* SkinManager::UpdateObj(engine::Object* body, int id, engine::Vec3 pos) {
  engine::Object* model = nullptr;
  if (id >= 0 && id < static_cast<int>(skinObjs.size())) model = skinObjs[static_cast<std::size_t>(id)];
  // Catches both an id out of range and an empty slot in the table.
  if (!model) {
    engine::log::warn("スキン {} のモデルがありません", id);
    model = skinObjs.empty() ? nullptr : skinObjs.front();
    if (!model) return nullptr;
  }

  engine::Object* parent = modelParent;
  if (body) parent = body->parent();
  engine::Object* copy = engine::instantiate(*model, parent);
  if (body) {
    // The rotation has to be read before `body` is destroyed.
    copy->transform().set_rotation(body->transform().rotation());
    engine::destroy(body);
  }
  // Set after parenting, so `pos` holds as a world position whatever the parent's transform.
  copy->transform().set_position(pos);
  copy->set_active(true);
  return copy;
}

}  // namespace bongaro
