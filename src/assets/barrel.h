#pragma once
// The festival barrel the gorilla smashes (a straw-wrapped sake barrel with a red label and rope
// hoops) and its broken pieces. Both stand with their origin at the barrel's centre: the barrel is
// 0.9 high, so it rests on the floor at a height of 0.45.
#include "engine/core/object.h"

namespace bongaro::assets {

inline constexpr float kBarrelHeight = 0.9f;
inline constexpr float kBarrelRadius = 0.36f;

// Root "taru" with one MeshRenderer.
engine::Object* build_barrel(engine::Object* parent);

// Root "taruBreak": staves, lid halves and rope pieces as children "piece0", "piece1", ..., laid out
// where they sat in the whole barrel, and a BarrelShards component that throws them apart when the
// copy starts and removes the copy a few seconds later. A scene keeps its template of it inactive.
engine::Object* build_barrel_pieces(engine::Object* parent);

}  // namespace bongaro::assets
