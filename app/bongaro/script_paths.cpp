/*
 * Finds the engine object a script path names, adding indexes such as "row[2]" to what
 * engine::find takes. split cuts a path into Segments for both the syntax check and the indexed
 * search, so the two agree on what is well formed. A path without an index goes straight to
 * engine::find. A lone indexed name is counted over the whole tree, while a longer path is
 * followed level by level from the top.
 */
#include "app/bongaro/script_paths.h"

#include <charconv>
#include <vector>

#include "engine/core/object.h"

namespace bongaro::app {
namespace {

// name points into the path it was parsed from, so a Segment must not outlive that text.
struct Segment {
  std::string_view name;
  int index = -1;  // -1: the first match, as engine::find takes it
  bool ok = true;
};

Segment parse_segment(std::string_view s) {
  Segment seg{s};
  const auto open = s.find('[');
  if (open == std::string_view::npos) {
    seg.ok = !s.empty() && s.find(']') == std::string_view::npos;
    return seg;
  }
  seg.name = s.substr(0, open);
  std::string_view digits = s.substr(open + 1);
  if (seg.name.empty() || digits.size() < 2 || digits.back() != ']') {
    seg.ok = false;
    return seg;
  }
  digits.remove_suffix(1);
  int n = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Refuses "a[1][2]", where from_chars stops at the inner bracket, "a[-1]", and a number too
  // large for int.
  seg.ok = ec == std::errc() && end == digits.data() + digits.size() && n >= 0;
  seg.index = n;
  return seg;
}

std::vector<Segment> split(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::vector<Segment> out;
  // Runs at least once, so the result is never empty and resolve can read segments[0]. "", "a/"
  // and "a//b" each give an empty segment, which is not ok.
  while (true) {
    const auto slash = path.find('/');
    out.push_back(parse_segment(path.substr(0, slash)));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Depth-first, as engine::find looks for a lone name.
void collect_named(engine::Object* o, std::string_view name, std::vector<engine::Object*>& out) {
  // An inactive object ends the search of its whole subtree.
  if (!o->active_in_hierarchy()) return;
  if (o->name() == name) out.push_back(o);
  for (engine::Object* c : o->children()) collect_named(c, name, out);
}

engine::Object* pick(const std::vector<engine::Object*>& found, int index) {
  const auto i = static_cast<std::size_t>(index < 0 ? 0 : index);
  return i < found.size() ? found[i] : nullptr;
}

// A path: at each level, an index counts the active objects of that name among the siblings; a
// name without one tries each of them in turn, as engine::find does.
engine::Object* resolve(engine::ObjectView level, const std::vector<Segment>& segments, std::size_t i) {
  const Segment& s = segments[i];
  std::vector<engine::Object*> named;
  for (engine::Object* o : level)
    if (o->active_in_hierarchy() && o->name() == s.name) named.push_back(o);
  // An index settles on one candidate before going deeper: "row[1]/ok" gives null when the second
  // row has no ok, while "row/ok" goes on to later rows.
  if (s.index >= 0) {
    engine::Object* at = pick(named, s.index);
    named.assign(at ? 1 : 0, at);
  }
  for (engine::Object* at : named) {
    if (i + 1 == segments.size()) return at;
    if (engine::Object* found = resolve(at->children(), segments, i + 1)) return found;
  }
  return nullptr;
}

}  // namespace

std::string check_script_path(std::string_view path) {
  for (const Segment& s : split(path))
    if (!s.ok) return "bad name \"" + std::string(s.name) + "\" (an index is written name[N], N from 0)";
  return {};
}

engine::Object* find_script_object(std::string_view path) {
  if (path.find('[') == std::string_view::npos) return engine::find(path);
  const std::vector<Segment> segments = split(path);
  for (const Segment& s : segments)
    if (!s.ok) return nullptr;
  if (segments.size() == 1) {
    std::vector<engine::Object*> found;
    for (engine::Object* r : engine::top_level_objects()) collect_named(r, segments[0].name, found);
    return pick(found, segments[0].index);
  }
  return resolve(engine::top_level_objects(), segments, 0);
}

}  // namespace bongaro::app
