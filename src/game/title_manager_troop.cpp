// TitleManager: the troop of extra gorillas: adding members (by ticket, by rewarded ad, or restored
// from the saved list), where they stand, how they keep apart, and their dismissal at a new day.
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/world/animator.h"
#include "src/ads/ad_manager.h"
#include "src/ads/add_zodezer_dialog.h"
#include "src/game/title_manager.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/skin_manager.h"
#include "src/state/key.h"

namespace bongaro {
namespace {

// Members closer than this push each other apart.
constexpr float kMinDistance = 0.7f;
// Below this distance no direction can be formed and the pair does not push.
constexpr float kNoDirection = 0.00001f;
// Pairs farther apart than this (squared) are passed over without a square root; the margin keeps
// the exact test below the deciding one.
constexpr float kNearSquared = kMinDistance * kMinDistance * 1.001f;

// The skin id that asks for a copy of the lead as it stands (a new member, saved).
constexpr int kLeadCopy = -1;

void show(engine::Object* o, bool on) {
  if (o) o->set_active(on);
}

bool removed(const engine::Object* o) { return !o || o->destroy_pending(); }

// The model a new member is a copy of, and where the copy goes.
struct MemberSource {
  const engine::Object* model = nullptr;
  engine::Object* parent = nullptr;
};

MemberSource member_source(int skinid, const BongaroManager* bongaro) {
  engine::Object* lead = bongaro && bongaro->animator ? bongaro->animator->object() : nullptr;
  if (skinid == kLeadCopy) return {lead, lead ? lead->parent() : nullptr};
  SkinManager* skins = SkinManager::main();
  if (!skins || skins->skinObjs.empty()) return {};
  const engine::Object* model = nullptr;
  if (skinid >= 0 && skinid < static_cast<int>(skins->skinObjs.size())) model = skins->skinObjs[static_cast<std::size_t>(skinid)];
  if (!model) {
    // A saved entry from another version or a damaged store: the member still comes back.
    engine::log::warn("スキン {} のモデルがありません", skinid);
    model = skins->skinObjs.front();
  }
  // The templates are kept switched off; copies stand beside the lead.
  return {model, lead ? lead->parent() : skins->modelParent};
}

}  // namespace

void TitleManager::ZodezerCopyAdd(int skinid, bool isBongaro) {
  const MemberSource source = member_source(skinid, bongaro);
  if (!source.model) {
    engine::log::error("ゴリラを追加できません: モデルがありません (skin {})", skinid);
    return;
  }
  engine::Object* copy = engine::instantiate(*source.model, source.parent);
  if (skinid == kLeadCopy) Key::SaveAddZodezer(Key::skinid());

  copy->set_active(true);
  copy->transform().set_position(GetZodezersRandomPos());

  engine::world::Animator* animator = gorilla_animator(copy);
  BongaroSupport& support = BongaroSupport::of(*copy, bongaro);
  if (isBongaro) support.Play3(animator, false, true, false);
  if (animator) animator->set_float("Offset", engine::random().value());

  gorillas().push_back(copy);
  time = 0;
  engine::log::info("gorillas add");
}

engine::Vec3 TitleManager::GetZodezersRandomPos() {
  const engine::Vec3 p = gorillasPos ? gorillasPos->transform().position() : engine::Vec3{};
  const bool side = isFlip;
  isFlip = !isFlip;
  const float dx = side ? engine::random().range(0.0f, 1.0f) : engine::random().range(-1.0f, 0.0f);
  const float dz = engine::random().range(-1.0f, 1.0f);
  return {p.x + dx, p.y, p.z + dz};
}

void TitleManager::ZodezersKeepDistance() {
  const std::vector<engine::Object*>& troop = gorillas();
  if (troop.size() < 2) return;

  // Positions are read once into a flat list and written back once. A's position during its turn
  // and B's live position are both the list's entry, so this is the same as reading the transforms.
  spacingMembers_.clear();
  spacing_.clear();
  for (engine::Object* g : troop) {
    if (removed(g)) continue;
    spacingMembers_.push_back(g);
    spacing_.push_back(g->transform().position());
  }
  const std::size_t n = spacing_.size();
  const float step = engine::time().fixed_delta_time();
  engine::Vec3* pos = spacing_.data();

  for (std::size_t a = 0; a < n; ++a) {
    const engine::Vec3 pA = pos[a];
    engine::Vec3 moved = pA;
    bool pushed = false;
    for (std::size_t b = 0; b < n; ++b) {
      const engine::Vec3 d{pA.x - pos[b].x, pA.y - pos[b].y, pA.z - pos[b].z};
      const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
      if (!(squared < kNearSquared) || b == a) continue;
      const float dist = std::sqrt(squared);
      if (!(dist < kMinDistance)) continue;
      const engine::Vec3 dir = dist > kNoDirection ? engine::Vec3{d.x / dist, d.y / dist, d.z / dist} : engine::Vec3{};
      moved = {moved.x + dir.x * step, moved.y + dir.y * step, moved.z + dir.z * step};
      pushed = true;
    }
    if (!pushed) continue;
    pos[a] = moved;
    spacingMembers_[a]->transform().set_position(moved);
  }
}

void TitleManager::KillZodezers() {
  for (engine::Object* g : gorillas())
    if (!removed(g)) engine::destroy(g);
  gorillas().clear();
  Key::InitZodezer();
}

void TitleManager::on_destroy() {
  // The members are scene objects and go with the scene; the list must not outlive them.
  gorillas().clear();
}

// --- Add-gorilla offer ---

void TitleManager::OpenAddZodezerDialog() {
  if (addZodezerDialog) show(addZodezerDialog->object(), true);
  PlayClip(2);
}

void TitleManager::OnZodezerAddAds() {
  if (addZodezerDialog) show(addZodezerDialog->object(), false);
  AdManager* ads = AdManager::main.get();
  if (!ads) {
    engine::log::warn("広告がありません: ゴリラは増えません");
    return;
  }
  // The controller outlives the scene; the reward must not reach a manager that has gone.
  engine::WeakRef<TitleManager> self(this);
  ads->houshu = [self] {
    TitleManager* t = self.get();
    if (!t) return;
    t->ZodezerCopyAdd(kLeadCopy, true);
    if (t->addZodezerDialog) t->addZodezerDialog->SetTime();
  };
  start_routine(ads->ShowReward(0));
}

void TitleManager::OnZodezerAddTicket() {
  if (addZodezerDialog) show(addZodezerDialog->object(), false);
  // The dialog covers this button without a ticket; a press that gets through anyway spends none.
  if (Key::ticketNum() <= 0) {
    engine::log::warn("チケットがありません");
    return;
  }
  Key::SaveTicketNum(Key::ticketNum() - 1);
  ZodezerCopyAdd(kLeadCopy, true);
}

// --- Daily limited offer ---

void TitleManager::AddDialogOpen() {
  if (addnokoriText)
    addnokoriText->text = "1日" + std::to_string(Key::addnokoriMax) + "回限定！残り" + std::to_string(Key::addnokori()) + "回";
  if (addnokoriText_eng)
    addnokoriText_eng->text =
        std::to_string(Key::addnokori()) + " of " + std::to_string(Key::addnokoriMax) + " left today";
  show(addDialog, true);
  PlayClip(2);
  if (rewardButton) rewardButton->interactable = Key::addnokori() > 0;
}

void TitleManager::AddButton() {
  show(addDialog, false);
  AdManager* ads = AdManager::main.get();
  if (!ads) {
    engine::log::warn("広告がありません");
    return;
  }
  // The day's offer pays as the add-gorilla dialog's ad does: one more helper for today's festival,
  // besides spending one of the day's offers.
  engine::WeakRef<TitleManager> self(this);
  ads->houshu = [self] {
    Key::SaveAddnokori(Key::addnokori() - 1);
    TitleManager* t = self.get();
    if (!t) return;
    t->ZodezerCopyAdd(kLeadCopy, true);
    if (t->addZodezerDialog) t->addZodezerDialog->SetTime();
  };
  start_routine(ads->ShowReward(0));
}

}  // namespace bongaro
