/*
 * Keeps a texture per picture name and rebuilds it when the picture's version changes. The public
 * find() gets or creates the entry, then the private one brings it up to date, comparing the
 * library's generation before the picture's own version. Names without a picture keep an entry
 * too, which remembers that the warning was given.
 */
#include "engine/sdl/sprite_textures.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/sdl/draw_ops.h"
#include "engine/ui/sprites.h"

namespace engine::sdl {

SpriteTextures::~SpriteTextures() { clear(); }

// Needs the renderer still alive, since SDL frees a renderer's textures along with it.
void SpriteTextures::clear() {
  for (auto& [name, e] : entries_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  entries_.clear();
}

SDL_Texture* SpriteTextures::find(std::string_view name, std::uint64_t* serial) {
  auto it = entries_.find(name);
  if (it == entries_.end()) it = entries_.emplace(std::string(name), Entry{}).first;
  Entry& e = it->second;
  SDL_Texture* found = find(e, name);
  if (serial) *serial = e.serial;
  return found;
}

SDL_Texture* SpriteTextures::find(Entry& e, std::string_view name) {
  const std::uint64_t generation = ui::sprite_generation();
  // While the library's generation stands still, the last answer holds, null included, without
  // looking the name up again.
  if (e.checked_at == generation) return e.texture;
  e.checked_at = generation;
  const std::uint64_t version = ui::sprite_version(name);
  // Version 0 means no picture, so it must not match a new entry's 0 and skip the warning below.
  if (version != 0 && version == e.version) return e.texture;
  if (e.texture) SDL_DestroyTexture(e.texture);
  e.texture = nullptr;
  e.version = version;
  const ui::SpriteImage* image = version ? ui::find_sprite(name) : nullptr;
  if (!image) {
    if (!e.warned)
      log::warn("renderer: no picture named \"{}\"; images show their plain shape, picture slots nothing", name);
    e.warned = true;
    return nullptr;
  }
  // Re-armed, so a picture that disappears later is warned about again.
  e.warned = false;
  e.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, image->width, image->height);
  if (!e.texture) {
    log::warn("renderer: cannot make a texture for \"{}\": {}", name, SDL_GetError());
    return nullptr;
  }
  // The targets' own format, so software blits need no conversion.
  std::vector<Uint32> argb(image->rgba.size() / 4);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const std::uint8_t* p = &image->rgba[i * 4];
    argb[i] = (Uint32{p[3]} << 24) | (Uint32{p[0]} << 16) | (Uint32{p[1]} << 8) | Uint32{p[2]};
  }
  SDL_UpdateTexture(e.texture, nullptr, argb.data(), image->width * 4);
  e.serial = next_texture_serial();
  SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
  return e.texture;
}

}  // namespace engine::sdl
