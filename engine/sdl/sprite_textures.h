#pragma once
// One renderer's textures of the named pictures in engine/ui/sprites.h, uploaded on first use and again after
// the picture changes.
#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine::sdl {

class SpriteTextures {
 public:
  explicit SpriteTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~SpriteTextures();
  SpriteTextures(const SpriteTextures&) = delete;
  SpriteTextures& operator=(const SpriteTextures&) = delete;

  // The texture of the picture `name`, or null when there is none (a warning is logged once per name).
  // `serial` tells what the texture holds (see next_texture_serial).
  SDL_Texture* find(std::string_view name, std::uint64_t* serial = nullptr);
  void clear();

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    std::uint64_t version = 0;     // of the picture uploaded
    std::uint64_t checked_at = 0;  // library generation when last compared
    std::uint64_t serial = 0;
    bool warned = false;
  };
  SDL_Texture* find(Entry& e, std::string_view name);

  SDL_Renderer* renderer_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace engine::sdl
