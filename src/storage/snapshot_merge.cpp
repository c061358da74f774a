/*
 * Merges an imported snapshot into the stored one. Every stored record is kept, and an incoming
 * record is appended only when its id is not yet in the same list. Incoming note boards (kind 0)
 * join the categories, and every incoming to-do is moved onto the stored board of kind 1. A TagMap
 * is built before any to-do is appended; it adds the incoming tags that match no stored tag, so
 * the tag ids it rewrites on to-dos, templates, presets and filters point at tags in the merged
 * list.
 */
#include "storage/snapshot_merge.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "storage/unicode_text.hpp"

namespace pinlet::storage {
namespace {

using IdSet = std::unordered_set<std::string>;

// Appends each incoming record whose id is not there yet; `adapt` fixes it up first.
template <class Record, class Adapt>
void append_new(std::vector<Record>& current, const std::vector<Record>& incoming, Adapt adapt) {
  // `ids` grows with each appended record, so when incoming repeats an id, only its first record
  // is taken.
  IdSet ids;
  for (const auto& record : current) ids.insert(record.id);
  for (const auto& record : incoming) {
    if (!ids.insert(record.id).second) continue;
    current.push_back(record);
    // `adapt` changes the copy placed in `current`, never the incoming record.
    adapt(current.back());
  }
}

template <class Record>
void append_new(std::vector<Record>& current, const std::vector<Record>& incoming) {
  // Appends new records unchanged.
  append_new(current, incoming, [](Record&) {});
}

// Incoming tag ids onto the stored tags: a tag of the same name (compared as the validator
// compares names) or of the same id stands for the incoming one.
class TagMap {
 public:
  TagMap(std::vector<TagRecord>& tags, const std::vector<TagRecord>& incoming) {
    std::unordered_map<std::string, std::string> id_by_name;
    for (const auto& tag : tags) {
      id_by_name.emplace(full_lower_case(tag.name), tag.id);
      known_.insert(tag.id);
    }
    for (const auto& tag : incoming) {
      const std::string name = full_lower_case(tag.name);
      // A name match is tested before an id match. With stored tags {a, "Work"} and {b, "Home"},
      // an incoming {b, "work"} maps b to a.
      if (auto same_name = id_by_name.find(name); same_name != id_by_name.end()) {
        mapped_.emplace(tag.id, same_name->second);
      } else if (known_.contains(tag.id)) {
        mapped_.emplace(tag.id, tag.id);
      } else {
        // A new tag is appended and registered under its name, so a later incoming tag with the
        // same lower-cased name maps onto it.
        tags.push_back(tag);
        id_by_name.emplace(name, tag.id);
        known_.insert(tag.id);
        mapped_.emplace(tag.id, tag.id);
      }
    }
  }

  // Mapped ids are replaced, known ids kept, all others dropped; the order stays.
  void rewrite(std::vector<std::string>& tag_ids) const {
    std::vector<std::string> rewritten;
    for (const auto& id : tag_ids) {
      if (auto found = mapped_.find(id); found != mapped_.end()) {
        rewritten.push_back(found->second);
      } else if (known_.contains(id)) {
        rewritten.push_back(id);
      }
    }
    tag_ids = std::move(rewritten);
  }

 private:
  std::unordered_map<std::string, std::string> mapped_;
  IdSet known_;
};

}  // namespace

StorageResult<AppSnapshot> merge_snapshots(AppSnapshot current, const AppSnapshot& incoming) {
  // Only the stored kind-1 board is kept. Incoming kind-1 boards are never copied, because only
  // kind 0 passes the filter below.
  const auto board = std::ranges::find_if(current.categories, [](const CategoryRecord& c) { return c.kind == 1; });
  if (board == current.categories.end()) return std::unexpected(StorageError::invalid_import("缺少固定待办分类"));
  const std::string board_id = board->id;

  std::vector<CategoryRecord> note_boards;
  std::ranges::copy_if(incoming.categories, std::back_inserter(note_boards),
                       [](const CategoryRecord& c) { return c.kind == 0; });
  append_new(current.categories, note_boards);

  // Building the map appends the unmatched incoming tags to current.tags, before any record that
  // refers to them is appended.
  const TagMap tags(current.tags, incoming.tags);
  auto rewrite_tags = [&](auto& record) { tags.rewrite(record.tag_ids); };
  append_new(current.todos, incoming.todos, [&](TodoRecord& todo) {
    // Every appended to-do goes onto the stored board, whatever board it named.
    todo.category_id = board_id;
    tags.rewrite(todo.tag_ids);
  });
  // Notes and advanced reminders are appended without any adaptation.
  append_new(current.notes, incoming.notes);
  append_new(current.templates, incoming.templates, rewrite_tags);
  append_new(current.quick_add_presets, incoming.quick_add_presets, rewrite_tags);
  append_new(current.saved_filters, incoming.saved_filters, rewrite_tags);
  append_new(current.advanced_reminders, incoming.advanced_reminders);
  return current;
}

}  // namespace pinlet::storage
