/*
 * Keeps pictures by name in one process-wide library, built on first use. Setting a picture checks
 * it, moves its pixels in and stamps it with a fresh version; setting, removing and clearing also
 * advance the generation. A caller can compare the generation first and look up single versions
 * only when it has moved. Nothing here locks, so calls must not overlap across threads.
 */
#include "engine/ui/sprites.h"

#include <map>

#include "engine/core/log.h"

namespace engine::ui {
namespace {

struct Entry {
  SpriteImage image;
  std::uint64_t version = 0;
};

struct Library {
  std::map<std::string, Entry, std::less<>> sprites;
  std::uint64_t generation = 1;
  std::uint64_t next_version = 1;
};

Library& library() {
  static Library l;
  return l;
}

constexpr int kMaxSide = 8192;

}  // namespace

bool set_sprite(std::string_view name, SpriteImage image) {
  if (name.empty()) {
    log::warn("sprites: a picture needs a name");
    return false;
  }
  // The sides are tested first, which keeps the product small: at most 8192 * 8192 * 4 =
  // 268,435,456.
  if (image.width < 1 || image.height < 1 || image.width > kMaxSide || image.height > kMaxSide ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    log::warn("sprites: refused picture \"{}\" ({}x{}, {} bytes)", name, image.width, image.height, image.rgba.size());
    return false;
  }
  Library& l = library();
  auto it = l.sprites.find(name);
  if (it == l.sprites.end()) it = l.sprites.emplace(std::string(name), Entry{}).first;
  it->second.image = std::move(image);
  // One counter serves all names, so a picture removed and set again gets a number it never had
  // before.
  it->second.version = l.next_version++;
  ++l.generation;
  return true;
}

bool remove_sprite(std::string_view name) {
  Library& l = library();
  auto it = l.sprites.find(name);
  if (it == l.sprites.end()) return false;
  l.sprites.erase(it);
  ++l.generation;
  return true;
}

void clear_sprites() {
  Library& l = library();
  l.sprites.clear();
  ++l.generation;
}

const SpriteImage* find_sprite(std::string_view name) {
  Library& l = library();
  auto it = l.sprites.find(name);
  return it == l.sprites.end() ? nullptr : &it->second.image;
}

std::uint64_t sprite_generation() { return library().generation; }

std::uint64_t sprite_version(std::string_view name) {
  Library& l = library();
  auto it = l.sprites.find(name);
  return it == l.sprites.end() ? 0 : it->second.version;
}

}  // namespace engine::ui
