#pragma once
// What the PostgreSQL storage reads for the rank index: a snapshot scanned in parts side by
// side, and the follower of every writer's announcements, in commit order.

#include "server/store/storage.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace server {

class PostgresStorage;

// Every class member's sort keys as of one snapshot (Storage::scan_sort_keys).
void scan_postgres_snapshot(PostgresStorage& storage, const std::string& class_name,
                            const std::vector<std::string>& members, std::size_t parts,
                            const std::function<void(std::size_t, std::span<const SortKey>)>& visit);

// Starts following: the handler's reset with a snapshot first, then the changes after it.
std::unique_ptr<ChangeFollower> follow_postgres_changes(PostgresStorage& storage, ChangeHandler handler);

}  // namespace server
