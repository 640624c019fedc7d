/*
 * Streams a whole class through Storage::find, serialising each object and handing it to the
 * caller's callback.
 */
#include "server/store/record_export.h"

#include <limits>

namespace server {

std::int64_t export_json_lines(Storage& storage, const std::string& class_name,
                               const std::function<void(std::string_view)>& line) {
  Query q;
  q.class_name = class_name;
  q.order.push_back(OrderKey{"createDate", false});
  // The default limit of 100 would cut the export short.
  q.limit = std::numeric_limits<std::int64_t>::max();
  std::int64_t n = 0;
  std::string text;
  storage.find(q, [&](const ObjectView& o) {
    // One buffer serves all objects, so the view given to line holds only during that call.
    text.clear();
    append_object_json(text, o);
    line(text);
    ++n;
  });
  return n;
}

}  // namespace server
