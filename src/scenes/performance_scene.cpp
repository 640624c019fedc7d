/*
 * Builds what the player performs with: the audio player, the beat manager with its pad template,
 * the score label and two particle effects. build_performance makes these objects and then links
 * them by plain pointers, so that the manager, the lead gorilla's BongaroSupport and the
 * TitleManager can reach one another. Pads are described once, as an inactive template; PadLook
 * gives a copy its place, size, colour and note name when it starts, all worked out from the pad's
 * id. The title, its keyboard area and score object, the world root and the lead must already
 * exist, because they are used without a null check.
 */
#include "src/scenes/performance_scene.h"

#include <array>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/object.h"
#include "engine/ui/fade_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/animator.h"
#include "engine/world/particle_system.h"
#include "src/assets/sound_clips.h"
#include "src/game/title_manager.h"
#include "src/performance/audio_effect.h"
#include "src/performance/bongaro_manager.h"
#include "src/performance/bongaro_support.h"
#include "src/performance/keyboard.h"
#include "src/scenes/game_scene.h"
#include "src/scenes/ui_builder.h"

namespace bongaro::scenes {
namespace {

using engine::Object;
using engine::Vec2;
namespace ui = engine::ui;
namespace world = engine::world;

// One colour per degree of the scale, like the bars of a toy xylophone; the upper octave is paler.
constexpr std::array<engine::Color, 7> kBarColors = {
    engine::Color::rgb8(235, 70, 70),   engine::Color::rgb8(245, 150, 50), engine::Color::rgb8(245, 215, 60),
    engine::Color::rgb8(110, 200, 80),  engine::Color::rgb8(60, 190, 200), engine::Color::rgb8(70, 120, 225),
    engine::Color::rgb8(160, 90, 210)};
// Indexed by the same degree as kBarColors, so the two arrays must keep the same length and order.
constexpr std::array<const char*, 7> kNoteNames = {"ド", "レ", "ミ", "ファ", "ソ", "ラ", "シ"};

constexpr float kBarWidth = 128;
// Five bars at this pitch span 4 * 140 + 128 = 688, which fits the 700-wide row parents and leaves
// a gap of 12 between neighbours.
constexpr float kBarPitch = 140;  // centre to centre
constexpr int kBarsPerRow = 5;

engine::Color paler(engine::Color c, float k) { return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a}; }

// Places and colours a pad copy by its id once it is made: bars shorten as the notes rise.
class PadLook : public engine::ComponentOf<PadLook> {
 public:
  // Reads the id from the Keyboard on the same object, so the id has to be set before the copy
  // starts; later changes to it are not followed. The id must not be negative, since id % 7
  // indexes the colour and name arrays. For id 9 the column is 4, so x = (4 - 2) * 140 = 280, the
  // height is 132 - 27 = 105, and degree 2 gives the third colour and "ミ", paled by 0.3 because
  // the id is past 6.
  void start() override {
    auto* pad = object()->get<Keyboard>();
    auto* rect = object()->get<ui::RectTransform>();
    if (!pad || !rect) return;
    const int id = pad->id;
    const int column = id % kBarsPerRow;
    // Sets the place within a row only; which row a bar belongs to depends on the parent its copy
    // is put under.
    rect->anchored_position = {(static_cast<float>(column) - 2) * kBarPitch, 0};
    rect->size_delta = {kBarWidth, 132 - 3.0f * static_cast<float>(id)};
    const int degree = id % 7;
    const engine::Color base = paler(kBarColors[static_cast<std::size_t>(degree)], id >= 7 ? 0.3f : 0.0f);
    if (auto* bar = object()->get<ui::Image>()) {
      bar->gradient = true;
      bar->gradient_top = paler(base, 0.25f);
      bar->gradient_bottom = base;
    }
    if (Object* note = object()->find("note"))
      if (auto* text = note->get<ui::Label>()) text->text = kNoteNames[static_cast<std::size_t>(degree)];
  }
};

Keyboard* build_pads(GameScene& g, BongaroManager& bongaro) {
  Object* area = g.title->keyboard;
  // Low notes at the bottom row, high ones at the top.
  bongaro.keybordParent1 = node(area, "keybordParent1", Place::at({0.5f, 0}, {0, 75}, {700, 140}));
  bongaro.keybordParent2 = node(area, "keybordParent2", Place::at({0.5f, 0.5f}, {0, 0}, {700, 140}));
  bongaro.keybordParent3 = node(area, "keybordParent3", Place::at({0.5f, 1}, {0, -75}, {700, 140}));

  ui::Image* bar = panel(area, "keybord", Place::center({0, 0}, {kBarWidth, 120}), kBarColors[0], 18);
  Object* tmpl = bar->object();
  label(tmpl, "note", Place::fill(), "", 34, engine::Color::white())->outline = true;
  tmpl->add<PadLook>();
  Keyboard& pad = tmpl->add<Keyboard>();
  tmpl->add<engine::AudioSource>();
  // Inactive, so the template does not appear as a pad of its own. The returned pointer ends up in
  // bongaro.keybord, and build_keyboard_play adds its key hint to this same object.
  tmpl->set_active(false);
  return &pad;
}

// Both colours and the size are the caller's choice and the motion is shared. Sizes range from 60%
// of `size` up to `size`, so 0.26 gives 0.156 to 0.26.
world::ParticleSystem* beat_effect(Object* parent, const std::string& name, engine::Color a, engine::Color b,
                                   float size) {
  Object* o = Object::create(name, parent);
  o->transform().local_position = {0, 1.7f, -0.6f};
  auto& p = o->add<world::ParticleSystem>();
  auto& s = p.settings();
  s.start_color_a = a;
  s.start_color_b = b;
  s.start_speed = {2.0f, 4.0f};
  s.start_size = {size * 0.6f, size};
  s.start_lifetime = {0.5f, 0.9f};
  s.gravity = {0, -5, 0};
  s.drag = 0.5f;
  s.shape = world::EmitterShape::hemisphere;
  s.randomize_direction = true;
  s.end_size_factor = 0.3f;
  return &p;
}

// Channel volume over the volume step: quiet steps stay quiet, the loud end rises steeply, as the
// ear hears loudness.
engine::AnimationCurve volume_curve() { return engine::AnimationCurve{{0, 0, 0, 0.3f}, {1, 1, 1.7f, 0}}; }

void build_audio_player() {
  Object* o = Object::create("AudioEffect");
  auto& player = o->add<AudioEffect>();
  player.clips = assets::music_clips();
  player.taru_curve = volume_curve();
  // Separate child objects give music, its effects and other sounds a source each, so one can be
  // set without touching the others.
  player.bgm = &Object::create("bgm", o)->add<engine::AudioSource>();
  player.bgm_se = &Object::create("bgm_se", o)->add<engine::AudioSource>();
  player.se = &Object::create("se", o)->add<engine::AudioSource>();
}

}  // namespace

void build_performance(GameScene& g) {
  build_audio_player();

  Object* manager = Object::create("BongaroManager");
  BongaroManager& bongaro = manager->add<BongaroManager>();
  bongaro.titleManager = g.title;
  bongaro.instrumentSE = assets::instrument_clips();
  bongaro.startTimes = assets::instrument_start_times();
  bongaro.sampleAudio = &Object::create("sampleAudio", manager)->add<engine::AudioSource>();
  bongaro.keybord = build_pads(g, bongaro);

  ui::Label* count = label(g.title->countObj->object(), "countText", Place::fill(), "0", 88, palette::kGold);
  count->outline = true;
  count->bold = true;
  bongaro.countText = count;

  // The coins: a gold between pale and deep, larger than a spark so that the rim reads.
  bongaro.vfxs[0] = beat_effect(g.world, "vfx1", engine::Color::rgb8(255, 214, 70), engine::Color::rgb8(250, 180, 40),
                                0.26f);
  bongaro.vfxs[0]->look = world::ParticleSystem::Look::coin;
  bongaro.vfxs[1] = beat_effect(g.world, "vfx2", engine::Color::rgb8(255, 90, 160), engine::Color::rgb8(90, 200, 255),
                                0.2f);

  bongaro.animator = g.lead->get<world::Animator>();
  g.lead->add<BongaroSupport>().bongaroManager = &bongaro;
  // build_keyboard_play reads this pointer to reach the manager and the pad template, so it has to
  // run after this function.
  g.title->bongaro = &bongaro;
}

}  // namespace bongaro::scenes
