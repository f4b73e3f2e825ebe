#pragma once
// The B+tree of an open index file, on its page cache: inserts, removes and
// moves of (key, record number) entries that write through (new pages first,
// then their parents, then the header), the cursor, and the walk that checks
// the whole tree. The file's "changing" flag is set before the first change
// of a handle and cleared by close() when every write went through.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/file_system.h"
#include "data/ntx_format.h"
#include "data/ntx_page_cache.h"
#include "data/status.h"

namespace cw::data::ntx {

class Tree : public PageCache {
 public:
  enum class Where { kEntry, kEof, kBof };
  struct Step {
    NodeRef node;
    int index;  // branch: child index 0..count; leaf: entry index
  };

  Tree(FileSystem& f, std::string p, std::unique_ptr<File> fl, Header h)
      : PageCache(std::move(fl), std::move(h)), fs(&f), path(std::move(p)) {}
  ~Tree() { (void)close(); }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // What the integrity walk has seen: each page once, and the entries.
  struct Walk {
    std::vector<bool> seen;
    uint64_t entries = 0;
  };

  // Data pages durable first, then the flag that says they are whole. A
  // handle whose change failed half-way keeps the flag (that failure was
  // reported when it happened): the file is not whole and must be rebuilt.
  Status close();

  // The header write that ends an insert or a remove; within a move the
  // one write comes at the end of both.
  bool in_move = false;
  Status header_after_change() { return in_move ? Status::Ok() : write_header(); }

  // Moves the entry (old_key, recno) to new_key: the remove and the insert
  // write their pages as they go, and the header once at the end, only when
  // it changed (a move within a leaf leaves it as it was).
  Status move(const std::string& old_key, const std::string& new_key, uint32_t recno);

  // Before the first write of a change: forget the cursor and, once per
  // handle, mark the file as being changed (durably, so that a crash at any
  // later point is noticed when the file is next opened).
  Status begin_change();

  // Marks the handle unusable when a change failed after it began writing.
  Status finish_change(Status st);

  // Reads the path from the root to the leaf that holds (or would hold) t.
  Status descend(const Target& t, std::vector<Node>* branches, std::vector<int>* child_idx, Node* leaf);

  // With `table_records`, the header written at the end of the insert
  // carries the table's new record count as well.
  Status insert(const std::string& key, uint32_t recno, std::optional<uint32_t> table_records = std::nullopt);

  Status insert_into_empty(const Target& t);

  // Writes `cur` (one entry longer than before), splitting it and its
  // ancestors as far as they overflow.
  Status store_after_insert(Node cur, std::vector<Node>& branches, const std::vector<int>& child_idx);

  Status remove(const std::string& key, uint32_t recno);

  // Writes `cur` (one entry shorter than before), refilling it from a
  // sibling or merging it with one as far as nodes fall below half full.
  Status store_after_remove(Node cur, std::vector<Node>& branches, const std::vector<int>& child_idx);

  // `sep` is the index of the parent entry that separates left from right.
  static void borrow_from_left(Node& left, Node& right, Node& parent, int sep);

  static void borrow_from_right(Node& left, Node& right, Node& parent, int sep);

  // Moves everything of right into left and drops their separator.
  static void merge(Node& left, Node& right, Node& parent, int sep);

  void forget_cursor();

  void take_current();

  Status fail_cursor(Status st);

  // From the given subtree down to its first (or last) entry.
  Status descend_edge(uint32_t page, int level, bool leftmost);

  // To the first entry >= t (> t when `after`), or past the end.
  Status seek_target(const Target& t, bool after);

  Status forward();

  Status backward();

  // One step on (ahead) or back from the current entry. In a sound tree the
  // step lands on an entry strictly after (before) the one it left; one that
  // does not has reached a page a second time or a page out of order, as in a
  // damaged file whose branches point to one child more than once. Refusing
  // that step keeps a walk from showing entries twice and ends it within as
  // many steps as the file has entries (a file of 33 such pages would
  // otherwise be walked for more than 113^31 steps).
  Status step(bool ahead);

  // The entries after the current one, up to `max` of them, appended to
  // `recnos` and `keys` (key_len bytes each) in key order; the cursor ends on
  // the last one given (or past the end). Each entry is checked to come
  // after the one before it, as a step does.
  Status collect_ahead(size_t max, std::vector<uint32_t>* recnos, std::string* keys);

  Status to_edge(bool leftmost);

  // Checks the subtree at `page`, whose entries must lie in [lo, hi).
  Status check_subtree(uint32_t page, int level, bool is_root, const std::optional<Target>& lo,
                       const std::optional<Target>& hi, Walk* w);

  Status check_integrity();

  FileSystem* fs = nullptr;
  std::string path;
  bool marked_changing = false;  // this handle set the "changing" flag
  bool broken = false;           // a change failed half-way; the file can no longer be trusted
  bool closed = false;

  Where where = Where::kEof;
  std::vector<Step> cursor;  // root to leaf, valid when where == kEntry
  std::string cur_key;
  uint32_t cur_recno = 0;
};

}  // namespace cw::data::ntx
