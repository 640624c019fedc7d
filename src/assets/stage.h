#pragma once
// The festival stage behind the gorillas: a plank floor (top at y = 0) with a night backdrop and a
// moon, a string of paper lanterns, festival banners on poles at both sides and a taiko drum at the
// back. The gorillas stand around the origin facing the camera on the -z side.
#include "engine/core/object.h"

namespace bongaro::assets {

// Root "stage" with children "floor", "backdrop", "lanterns" (lantern0..), "banners" (banner0..) and
// "taiko".
engine::Object* build_stage(engine::Object* parent);

}  // namespace bongaro::assets
