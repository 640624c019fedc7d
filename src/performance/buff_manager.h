#pragma once
// The buff manager, on the game scene manager's object: the barrel's prize pool (what a barrel can
// still give, without what the player owns), the draws and grants of a barrel, the prize dialog,
// and the buff orbs that a pad press collects along its touch line.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/world/particle_simulation.h"

namespace engine {
class Object;
namespace ui {
class Image;
class Label;
}  // namespace ui
namespace world {
class ParticleSystem;
}
}  // namespace engine

namespace bongaro {

class BongaroManager;
class TitleManager;

class BuffManager : public engine::ComponentOf<BuffManager> {
 public:
  // One thing a barrel gives.
  struct Barrel {
    int id = 0;    // sound, skin or visual-effect id; 0 for a ticket
    int type = 0;  // kSound, kSkin, kProp, kTicket or kPoints
    std::string name;
    std::string name_eng;
    int value = 0;  // points of a points prize
    float rate = 0;  // weight in the draw over barrel_others
  };
  static constexpr int kSound = 0;
  static constexpr int kSkin = 1;
  static constexpr int kProp = 2;
  static constexpr int kTicket = 3;
  static constexpr int kPoints = 4;

  // --- Scene data ---
  engine::ui::Image* dialog_icon = nullptr;   // in its own frame object (the image's parent)
  engine::ui::Image* dialog_icon2 = nullptr;  // skins, likewise framed
  engine::ui::Label* dialog_title = nullptr;
  engine::ui::Label* dialog_title_eng = nullptr;
  engine::ui::Label* dialog_name = nullptr;
  engine::ui::Label* dialog_name_eng = nullptr;
  engine::Object* lookIcon = nullptr;  // shown for prizes that a collection screen shows
  // Sprite names: by instrument sound id, by visual-effect id, by ticket id, and the points icon.
  std::vector<std::string> icon_sounds;
  std::vector<std::string> icon_props;
  std::vector<std::string> icon_tickets;
  std::string icon_points;
  engine::Object* ticketInformIcon = nullptr;
  BongaroManager* bongaroManager = nullptr;
  // Buff orbs: the collectable effects (may be empty), the markers of the touch line's ends, the
  // ring shown where an orb was taken and the UI layer the rings go on.
  std::vector<engine::world::ParticleSystem*> _particleSystem;
  engine::Object* test = nullptr;
  engine::Object* test2 = nullptr;
  engine::Object* gaugeMaxEffectCircle = nullptr;
  engine::Object* canvasTransform = nullptr;

  // --- State ---
  std::vector<Barrel> barrels;  // the pool: collectable items not owned yet
  Barrel barrel;                // the fallback prize: one ticket
  std::vector<Barrel> barrel_others;  // what barrels give once the pool is empty
  int barrelItemTotal = 0;
  std::vector<engine::Object*> keybords;  // the pads

  // Builds the pool, then brings back the saved troop.
  void start() override;
  // The same start-up, once, for a caller that needs the troop back before the engine's start
  // call reaches this component (the game scene's first return counts the troop).
  void StartUp();

  void KeySetup(BongaroManager& bongaro);
  // Collects the buff orbs along the touch line of a press at `screen_position` (screen pixels,
  // bottom-left origin). `id` (the pad) is not used.
  void Touch(int id, engine::Vec2 screen_position);

  int GetBarrelItemLeft() const { return static_cast<int>(barrels.size()); }
  int GetBarrelItemCount() const { return barrelItemTotal - GetBarrelItemLeft(); }
  // An index into the pool; -1: the fallback ticket (one draw in five); -2: the pool is empty.
  int GetRandomBarrel() const;
  // An index into barrel_others, drawn by weight.
  int GetRandomBarrelOthers() const;
  void UpdateBarrelDialog(int id, bool isOthers);
  // Grants the drawn prize; with isUse a pool item leaves the pool.
  void GetBarrel(int id, bool isUse, bool isOthers);
  void SleepGift(float time);

  // The pool as a fresh start builds it, before owned items are removed.
  static std::vector<Barrel> CollectableItems();
  static std::vector<Barrel> OtherItems();

 private:
  void BuildPool();
  const Barrel& Chosen(int id, bool isOthers) const;
  void CollectFrom(engine::world::ParticleSystem& effect, engine::Vec3 a, engine::Vec3 b);
  void Ring(engine::Vec3 world);

  // Reused by every touch, so that collecting allocates nothing once it has grown.
  std::vector<engine::world::Particle> particles_;
  bool startedUp_ = false;
};

// The weighted walk over `items`: the first index at which `r` lies below the running sum of the
// rates; the last index when r reaches the sum.
int weighted_index(const std::vector<BuffManager::Barrel>& items, float r);

// Points of a buff orb whose start colour has the blue byte `blue`: 50 without blue, 5 fully blue.
int orb_points(int blue);
// The blue byte (0-255) of a colour channel in 0..1.
int blue_byte(float blue);

// Distance from `p` to the touch line from `a` to `b` as the orb test measures it: where along the
// line is judged from the x and y components only, the distance itself in all three.
float touch_line_distance(engine::Vec3 p, engine::Vec3 a, engine::Vec3 b);

}  // namespace bongaro
