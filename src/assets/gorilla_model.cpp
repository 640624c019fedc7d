// The gorilla's meshes per skin and the object tree that carries them.
#include <array>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/world/animator.h"
#include "engine/world/mesh_renderer.h"
#include "src/assets/gorilla.h"
#include "src/assets/gorilla_rig.h"
#include "src/assets/mesh_builder.h"

namespace bongaro::assets {

namespace {

using engine::Object;
using engine::world::MeshPtr;
using engine::world::MeshRenderer;

Color darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// One skin's parts. Both arms share one mesh, as do both forearms and both legs, so a side can
// differ in its placement but not in its shape.
struct GorillaMeshes {
  MeshPtr body, head, arm, forearm, leg;
};

MeshPtr body_mesh(const GorillaLook& look) {
  MeshBuilder b("gorilla_body");
  const bool coat = look.accessory == GorillaAccessory::happi_coat;
  // Torso: chest patch in front, saddle on the back; a happi coat covers all but the chest opening.
  b.ellipsoid({0, 0.38f, 0}, {0.44f, 0.46f, 0.36f}, 8, 6, [&](Vec3 d) {
    // The first match wins, so the chest is tested before the coat and stays open. Straight ahead
    // (d.z = 1) gives the face colour, d.z = 0.5 at mid height gives the coat's trim, and the
    // sides and back get its main colour.
    if (d.z > 0.62f && d.y > -0.35f && d.y < 0.7f) return look.face;
    if (coat) return d.z > 0.45f && d.y > -0.4f ? look.accessory_trim : look.accessory_main;
    if (d.z < -0.2f) return look.back;
    return look.fur;
  });
  // Shoulder hump.
  b.ellipsoid({0, 0.72f, -0.05f}, {0.38f, 0.2f, 0.28f}, 6, 4, [&](Vec3 d) {
    if (coat) return look.accessory_main;
    // The back colour reaches further forward here than on the torso (up to 0.3 against -0.2), so
    // a saddle runs over the shoulders.
    return d.z < 0.3f ? look.back : look.fur;
  });
  if (coat) {
    b.set_layer(1);
    // Hem of the coat around the hips, and a red sash.
    b.cylinder({0, -0.02f, 0}, 0.47f, 0.45f, 0.16f, 8, look.accessory_main, false, false);
    // The hem runs from -0.02 up to 0.14, which is where the sash starts; move one and the other
    // must follow.
    b.cylinder({0, 0.14f, 0}, 0.455f, 0.45f, 0.05f, 8, Color::rgb8(200, 30, 36), false, false);
  }
  return b.build();
}

MeshPtr head_mesh(const GorillaLook& look) {
  MeshBuilder b("gorilla_head");
  // Skull with the face mask in front.
  b.ellipsoid({0, 0.17f, 0}, {0.24f, 0.25f, 0.23f}, 8, 5, [&](Vec3 d) {
    return d.z > 0.4f && d.y < 0.45f && d.y > -0.75f ? look.face : look.fur;
  });
  const Color dark_face = darker(look.face, 0.55f);
  for (float side : {-1.0f, 1.0f}) b.ellipsoid({side * 0.245f, 0.18f, 0}, {0.05f, 0.07f, 0.04f}, 5, 3, look.ears);
  // Features lie on the skull and the muzzle: drawn over them.
  b.set_layer_bias(0.15f);
  // A layer applies to what is added after it, so the order of these calls decides what covers
  // what: skull and ears on 0, muzzle, brow and eye patches on 1, eyes, nostrils and mouth on 2.
  b.set_layer(1);
  b.ellipsoid({0, 0.05f, 0.16f}, {0.15f, 0.1f, 0.1f}, 6, 3, look.eye_patches ? look.face : darker(look.face, 1.15f));
  b.box({0, 0.235f, 0.19f}, {0.3f, 0.06f, 0.08f}, look.eye_patches ? look.fur : darker(look.fur, 0.8f));  // brow
  for (float side : {-1.0f, 1.0f})
    if (look.eye_patches) b.box({side * 0.09f, 0.16f, 0.205f}, {0.11f, 0.09f, 0.03f}, look.ears);
  b.set_layer(2);
  for (float side : {-1.0f, 1.0f}) {
    b.box({side * 0.085f, 0.165f, 0.225f}, {0.06f, 0.05f, 0.03f}, look.eyes);
    b.box({side * 0.035f, 0.09f, 0.255f}, {0.04f, 0.025f, 0.02f}, dark_face);  // nostril
  }
  b.box({0, 0.0f, 0.25f}, {0.13f, 0.02f, 0.02f}, darker(dark_face, 0.6f));  // mouth

  // Accessories start on layer 2, still set from the eyes. The happi coat adds nothing here
  // because body_mesh and arm_mesh draw it.
  switch (look.accessory) {
    case GorillaAccessory::headband:
      // Broad enough to read in a small icon.
      b.cylinder({0, 0.2f, 0.01f}, 0.258f, 0.25f, 0.1f, 8, look.accessory_main, false, false);
      b.set_layer(3);
      b.disc({0, 0.235f, 0.25f}, 0.042f, 8, look.accessory_trim, true, Quat::euler({90, 0, 0}));  // red sun
      b.box({0, 0.235f, -0.25f}, {0.08f, 0.07f, 0.05f}, look.accessory_main);  // knot
      b.box({-0.04f, 0.17f, -0.27f}, {0.05f, 0.14f, 0.02f}, look.accessory_main, Quat::euler({0, 0, -20}));
      b.box({0.04f, 0.17f, -0.27f}, {0.05f, 0.14f, 0.02f}, look.accessory_main, Quat::euler({0, 0, 20}));
      break;
    case GorillaAccessory::horns:
      for (float side : {-1.0f, 1.0f})
        b.cylinder({side * 0.1f, 0.36f, 0.03f}, 0.045f, 0.0f, 0.13f, 6, look.accessory_main, false, false,
                   Quat::euler({0, 0, -side * 18}));
      break;
    case GorillaAccessory::crown: {
      b.cylinder({0, 0.36f, 0}, 0.15f, 0.16f, 0.07f, 8, look.accessory_main, false, false);
      for (int i = 0; i < 5; ++i) {
        // Five points, 72 degrees apart; the added quarter circle puts the first at +z, above the
        // jewel. Their bases sit at 0.43, the top of the band (0.36 + 0.07).
        float a = engine::kPi * 2 * static_cast<float>(i) / 5 + engine::kPi / 2;
        b.cylinder({std::cos(a) * 0.14f, 0.43f, std::sin(a) * 0.14f}, 0.035f, 0.0f, 0.07f, 4, look.accessory_main,
                   false, false);
      }
      b.box({0, 0.395f, 0.158f}, {0.04f, 0.04f, 0.02f}, look.accessory_trim);  // jewel
      break;
    }
    case GorillaAccessory::none:
    case GorillaAccessory::happi_coat:
      break;
  }
  return b.build();
}

MeshPtr arm_mesh(const GorillaLook& look) {
  MeshBuilder b("gorilla_arm");
  const bool sleeve = look.accessory == GorillaAccessory::happi_coat;
  // The tube ends 0.04 below the elbow and the forearm's begins 0.02 above it, so the two overlap
  // by 0.06 and their open ends are tucked into each other.
  b.cylinder({0, -rig::kUpperArm - 0.04f, 0}, 0.12f, 0.15f, rig::kUpperArm + 0.06f, 6,
             sleeve ? look.accessory_main : look.limb_fur, false, true);
  b.set_layer(1);
  if (sleeve) b.cylinder({0, -0.2f, 0}, 0.155f, 0.16f, 0.06f, 6, look.accessory_trim, false, false);
  return b.build();
}

MeshPtr forearm_mesh(const GorillaLook& look) {
  MeshBuilder b("gorilla_forearm");
  b.cylinder({0, -0.34f, 0}, 0.13f, 0.11f, 0.36f, 6, look.limb_fur, false, false);
  // The fist is centred kForearm below the elbow, the length the clips assume when they place it;
  // shifting it here would make the fists miss the chest.
  b.box({0, -rig::kForearm, 0.01f}, {0.2f, 0.16f, 0.22f}, darker(look.face, 0.85f));  // fist
  return b.build();
}

MeshPtr leg_mesh(const GorillaLook& look) {
  MeshBuilder b("gorilla_leg");
  b.cylinder({0, -0.42f, 0}, 0.13f, 0.15f, 0.44f, 6, look.limb_fur, false, false);
  // The sole lies at -0.45 - 0.05 = -0.5 and the hip 0.5 above the root, so the feet stand at the
  // root's height.
  b.box({0, -0.45f, 0.05f}, {0.22f, 0.1f, 0.32f}, darker(look.face, 0.8f));  // foot
  return b.build();
}

// A skin's meshes are built on its first request and then kept, so gorillas of one skin share
// them. The index is not checked here: build_gorilla brings it into range first.
const GorillaMeshes& meshes_for(int skin_id) {
  static std::array<std::unique_ptr<GorillaMeshes>, kSkinCount> cache;
  auto& slot = cache[static_cast<std::size_t>(skin_id)];
  if (!slot) {
    const GorillaLook& look = gorilla_look(skin_id);
    slot = std::make_unique<GorillaMeshes>(
        GorillaMeshes{body_mesh(look), head_mesh(look), arm_mesh(look), forearm_mesh(look), leg_mesh(look)});
  }
  return *slot;
}

Object* part(const char* name, Object* parent, Vec3 position, const MeshPtr& mesh, Quat rotation = {}) {
  Object* o = Object::create(name, parent);
  o->transform().local_position = position;
  o->transform().local_rotation = rotation;
  o->add<MeshRenderer>(mesh);
  return o;
}

}  // namespace

// The names of the body, head, arms and forearms are the ones the clips' tracks carry, so a
// renamed part would no longer match its track. The legs hang from the root rather than the body,
// so they stay planted when a clip pitches or lifts the body.
Object* build_gorilla(int skin_id, Object* parent) {
  if (skin_id < 0 || skin_id >= kSkinCount) {
    engine::log::warn("gorilla: no skin {}, using skin 0", skin_id);
    skin_id = 0;
  }
  const GorillaLook& look = gorilla_look(skin_id);
  const GorillaMeshes& m = meshes_for(skin_id);

  Object* root = Object::create("gorilla_" + std::string(look.name), parent);
  Object* body = part("body", root, rig::kBody, m.body);
  part("head", body, rig::kHead, m.head);
  for (float side : {-1.0f, 1.0f}) {
    const bool left = side < 0;
    Object* arm = part(left ? "armL" : "armR", body, rig::shoulder(side), m.arm, rig::arm_rest(side));
    part(left ? "forearmL" : "forearmR", arm, {0, -rig::kUpperArm, 0}, m.forearm);
    part(left ? "legL" : "legR", root, rig::hip(side), m.leg);
  }
  auto& animator = root->add<engine::world::Animator>(gorilla_controller());
  animator.advance(0);  // stand in the idle pose from the first frame
  return root;
}

}  // namespace bongaro::assets
