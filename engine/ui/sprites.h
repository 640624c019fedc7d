#pragma once
// The pictures Images show by name (Image::sprite): procedural icons, rendered model icons. Kept as
// plain RGBA pixels so they can be made before any renderer exists; each renderer uploads a picture
// to a texture the first time it draws it, and again after it changes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

struct SpriteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, straight alpha, rows top to bottom
};

// Registers or replaces the picture called `name`. Refuses (false, with a warning) an empty name, a
// size outside 1..8192 or pixel data of the wrong length.
bool set_sprite(std::string_view name, SpriteImage image);
bool remove_sprite(std::string_view name);
void clear_sprites();
// Null when there is no such picture. The pointer stays valid until the picture is replaced or removed.
const SpriteImage* find_sprite(std::string_view name);
// Changes whenever a picture is set or removed, so renderers know their textures may be stale.
std::uint64_t sprite_generation();
// How many times `name` has been set (0 when it is not registered); a renderer re-uploads on change.
std::uint64_t sprite_version(std::string_view name);

}  // namespace engine::ui
