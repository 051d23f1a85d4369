#pragma once
// The hash tables of the pane's large lookups (tens of thousands of accounts):
// open addressing keeps the entries in one block, where a node per entry would
// scatter them over the heap and make every lookup a cache miss.

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

namespace pane {

template <typename Key, typename Value> using HashMap = absl::flat_hash_map<Key, Value>;
template <typename Key> using HashSet = absl::flat_hash_set<Key>;

} // namespace pane
