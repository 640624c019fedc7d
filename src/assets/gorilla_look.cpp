#include "src/assets/gorilla.h"

namespace bongaro::assets {

namespace {

using engine::Color;

constexpr Color rgb(int r, int g, int b) { return Color::rgb8(r, g, b); }

const std::array<GorillaLook, kSkinCount> kLooks = {{
    // 0: the everyday charcoal gorilla
    {"classic", rgb(62, 57, 64), rgb(56, 51, 58), rgb(62, 57, 64), rgb(104, 88, 86), rgb(62, 57, 64), rgb(18, 12, 10)},
    // 1: warm brown fur, tan face
    {"brown", rgb(146, 90, 48), rgb(132, 80, 42), rgb(146, 90, 48), rgb(222, 176, 128), rgb(146, 90, 48), rgb(30, 18, 8)},
    // 2: black with a silver saddle
    {"silverback", rgb(34, 32, 36), rgb(30, 28, 32), rgb(200, 200, 206), rgb(72, 64, 66), rgb(34, 32, 36), rgb(12, 8, 8),
     false, GorillaAccessory::none, {}, {}, 150},
    // 3: ash-grey fur and a festival headband (white with a red sun at the brow)
    {"headband", rgb(152, 140, 128), rgb(138, 126, 116), rgb(152, 140, 128), rgb(200, 174, 154), rgb(152, 140, 128),
     rgb(20, 12, 8),
     false, GorillaAccessory::headband, rgb(246, 244, 238), rgb(214, 36, 40)},
    // 4: indigo happi coat with white trim
    {"happi", rgb(28, 26, 30), rgb(28, 26, 30), rgb(28, 26, 30), rgb(92, 80, 78), rgb(28, 26, 30), rgb(16, 10, 8),
     false, GorillaAccessory::happi_coat, rgb(36, 58, 150), rgb(240, 240, 236)},
    // 5: golden
    {"golden", rgb(232, 184, 56), rgb(220, 168, 44), rgb(244, 204, 90), rgb(252, 226, 150), rgb(232, 184, 56), rgb(70, 40, 10)},
    // 6: panda: white body and head, black limbs, ears and eye patches
    {"panda", rgb(238, 238, 232), rgb(26, 26, 28), rgb(238, 238, 232), rgb(246, 240, 236), rgb(26, 26, 28), rgb(10, 10, 10),
     true},
    // 7: snow: pale blue-white fur, rosy face
    {"snow", rgb(214, 226, 240), rgb(200, 214, 232), rgb(214, 226, 240), rgb(236, 196, 196), rgb(214, 226, 240), rgb(40, 60, 110)},
    // 8: oni: red fur and two horns
    {"oni", rgb(176, 38, 34), rgb(160, 32, 30), rgb(176, 38, 34), rgb(236, 120, 96), rgb(176, 38, 34), rgb(250, 220, 60),
     false, GorillaAccessory::horns, rgb(250, 240, 210), rgb(250, 240, 210)},
    // 9: king: plum fur and a golden crown with a red jewel
    {"king", rgb(92, 52, 96), rgb(84, 46, 88), rgb(92, 52, 96), rgb(160, 120, 150), rgb(92, 52, 96), rgb(20, 8, 20),
     false, GorillaAccessory::crown, rgb(246, 200, 40), rgb(220, 20, 60)},
}};

}  // namespace

const GorillaLook& gorilla_look(int skin_id) {
  return kLooks[skin_id >= 0 && skin_id < kSkinCount ? static_cast<std::size_t>(skin_id) : 0];
}

}  // namespace bongaro::assets
