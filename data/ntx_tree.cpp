/*
 * Changes follow one pattern: descend copies the path from root to leaf, the leaf is edited in
 * memory, and a store step writes it and climbs the saved branches as far as splits, borrows or
 * merges alter them. begin_change comes before the first page write and finish_change takes the
 * outcome, so a failure in between leaves the handle broken and the file marked. Reading keeps a
 * separate path of shared nodes in cursor, which forward and backward climb to reach the
 * neighbouring leaf; begin_change discards that path.
 */
#include "data/ntx_tree.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"

namespace cw::data::ntx {

Status Tree::close() {
  if (closed) return Status::Ok();
  // Set before anything can fail, so the destructor's call after an explicit close does nothing,
  // even if that close returned an error.
  closed = true;
  if (broken) return Status::Ok();
  if (!marked_changing) return Status::Ok();
  CW_RETURN_IF_ERROR(file->sync());
  hdr.flags &= ~kFlagChanging;
  CW_RETURN_IF_ERROR(write_header());
  return file->sync();
}

Status Tree::move(const std::string& old_key, const std::string& new_key, uint32_t recno) {
  const Header before = hdr;
  in_move = true;
  Status st = remove(old_key, recno);
  if (st.ok()) st = insert(new_key, recno);
  in_move = false;
  // insert can refuse new_key as a duplicate without setting broken itself. The entry count, then
  // one lower than before, shows that the remove had already rewritten pages.
  if (!st.ok()) {
    // A remove that went through left the file's header behind.
    if (hdr.entry_count != before.entry_count) broken = true;
    return st;
  }
  // Even moving the only entry can match: the remove frees the root page and the insert takes the
  // same page straight back. The flags are not compared because begin_change writes them itself.
  const bool same = hdr.root == before.root && hdr.height == before.height &&
                    hdr.page_count == before.page_count && hdr.free_head == before.free_head &&
                    hdr.entry_count == before.entry_count;
  return same ? Status::Ok() : finish_change(write_header());
}

Status Tree::begin_change() {
  forget_cursor();
  if (marked_changing) return Status::Ok();
  hdr.flags |= kFlagChanging;
  Status st = write_header();
  if (st.ok()) st = file->sync();
  if (!st.ok()) {
    broken = true;
    return st;
  }
  marked_changing = true;
  return Status::Ok();
}

Status Tree::finish_change(Status st) {
  if (!st.ok()) broken = true;
  return st;
}

// branches and child_idx run in step from the root down: at height 3, branches[0] is level 2,
// branches[1] is level 1, and child_idx[k] is the child taken from branches[k]. The tree must not
// be empty.
Status Tree::descend(const Target& t, std::vector<Node>* branches, std::vector<int>* child_idx, Node* leaf) {
  uint32_t page = hdr.root;
  for (int level = static_cast<int>(hdr.height) - 1; level > 0; --level) {
    Node n;
    CW_RETURN_IF_ERROR(read_node(page, level, &n));
    int i = n.child_for(t);
    page = n.child(i);
    branches->push_back(std::move(n));
    child_idx->push_back(i);
  }
  return read_node(page, 0, leaf);
}

Status Tree::insert(const std::string& key, uint32_t recno, std::optional<uint32_t> table_records) {
  Target t{key, recno};
  if (hdr.root == 0) {
    CW_RETURN_IF_ERROR(begin_change());
    if (table_records) hdr.table_records = *table_records;
    return finish_change(insert_into_empty(t));
  }
  std::vector<Node> branches;
  std::vector<int> child_idx;
  Node leaf;
  CW_RETURN_IF_ERROR(descend(t, &branches, &child_idx, &leaf));
  // The first entry not below t is both where a duplicate would stand and where the new entry
  // goes. A duplicate is refused before begin_change, so it writes nothing.
  int pos = leaf.bound(t, false);
  if (pos < leaf.count() && leaf.compare(pos, t) == 0) return Status::Invalid("entry already in index");
  CW_RETURN_IF_ERROR(begin_change());
  if (table_records) hdr.table_records = *table_records;
  leaf.insert_entry(pos, t.key, t.recno, 0);
  return finish_change(store_after_insert(std::move(leaf), branches, child_idx));
}

Status Tree::insert_into_empty(const Target& t) {
  Node leaf = new_node(0);
  CW_RETURN_IF_ERROR(alloc_page(&leaf.page));
  leaf.insert_entry(0, t.key, t.recno, 0);
  CW_RETURN_IF_ERROR(write_node(leaf));
  hdr.root = leaf.page;
  hdr.height = 1;
  hdr.entry_count = 1;
  return header_after_change();
}

Status Tree::store_after_insert(Node cur, std::vector<Node>& branches, const std::vector<int>& child_idx) {
  for (size_t depth = branches.size();; --depth) {
    if (cur.count() <= geo.cap(cur.level)) {
      CW_RETURN_IF_ERROR(write_node(cur));
      break;
    }
    Node right = new_node(cur.level);
    CW_RETURN_IF_ERROR(alloc_page(&right.page));
    // With 5 entries mid is 2. A leaf keeps entries 0 and 1, gives 2 to 4 to the right node and
    // copies entry 2 as separator. A branch keeps 0 and 1, passes entry 2 up and gives away 3 and
    // 4 with children 3 to 5.
    int mid = cur.count() / 2;
    std::string sep_key;
    uint32_t sep_recno;
    if (cur.level == 0) {
      right.entries = cur.entries.substr(static_cast<size_t>(mid) * cur.esize);
      cur.entries.resize(static_cast<size_t>(mid) * cur.esize);
      sep_key = std::string(right.key(0));
      sep_recno = right.recno(0);
    } else {
      // The middle separator moves up; its child becomes the right node's first.
      sep_key = std::string(cur.key(mid));
      sep_recno = cur.recno(mid);
      right.child0 = cur.child(mid + 1);
      right.entries = cur.entries.substr(static_cast<size_t>(mid + 1) * cur.esize);
      cur.entries.resize(static_cast<size_t>(mid) * cur.esize);
    }
    CW_RETURN_IF_ERROR(write_node(right));
    CW_RETURN_IF_ERROR(write_node(cur));
    if (depth == 0) {
      if (hdr.height >= kMaxHeight) return Status::Overflow("index tree too deep");
      Node root = new_node(cur.level + 1);
      CW_RETURN_IF_ERROR(alloc_page(&root.page));
      root.child0 = cur.page;
      root.insert_entry(0, sep_key, sep_recno, right.page);
      CW_RETURN_IF_ERROR(write_node(root));
      hdr.root = root.page;
      ++hdr.height;
      break;
    }
    Node& parent = branches[depth - 1];
    // The node just split is child i of the parent. An entry inserted at i carries the right half
    // as child i + 1, directly after it.
    parent.insert_entry(child_idx[depth - 1], sep_key, sep_recno, right.page);
    cur = std::move(parent);
  }
  ++hdr.entry_count;
  return header_after_change();
}

Status Tree::remove(const std::string& key, uint32_t recno) {
  Target t{key, recno};
  if (hdr.root == 0) return Status::NotFound("no such index entry", 0);
  std::vector<Node> branches;
  std::vector<int> child_idx;
  Node leaf;
  CW_RETURN_IF_ERROR(descend(t, &branches, &child_idx, &leaf));
  int pos = leaf.bound(t, false);
  if (pos >= leaf.count() || leaf.compare(pos, t) != 0) return Status::NotFound("no such index entry", 0);
  CW_RETURN_IF_ERROR(begin_change());
  // A branch separator equal to the erased entry may stay: it still divides smaller entries from
  // larger ones and need not exist in a leaf.
  leaf.erase_entry(pos);
  return finish_change(store_after_remove(std::move(leaf), branches, child_idx));
}

Status Tree::store_after_remove(Node cur, std::vector<Node>& branches, const std::vector<int>& child_idx) {
  for (size_t depth = branches.size();; --depth) {
    if (depth == 0) {  // cur is the root
      // The root has no minimum fill. An emptied leaf leaves root 0 and height 0; an emptied
      // branch hands the root to its one remaining child, the node the last merge kept.
      if (cur.count() > 0) {
        CW_RETURN_IF_ERROR(write_node(cur));
      } else if (cur.level == 0) {
        CW_RETURN_IF_ERROR(free_page(cur.page));
        hdr.root = 0;
        hdr.height = 0;
      } else {
        hdr.root = cur.child0;
        --hdr.height;
        CW_RETURN_IF_ERROR(free_page(cur.page));
      }
      break;
    }
    if (cur.count() >= geo.min_fill(cur.level)) {
      CW_RETURN_IF_ERROR(write_node(cur));
      break;
    }
    Node& parent = branches[depth - 1];
    int i = child_idx[depth - 1];
    // A sibling lends only if it keeps at least min entries. Otherwise the two merge: with min 4,
    // a sibling at 4 and cur at 3 make a leaf of 7 or, with the separator brought down, a branch
    // of 8.
    int min = geo.min_fill(cur.level);
    if (i > 0) {
      Node left;
      CW_RETURN_IF_ERROR(read_node(parent.child(i - 1), cur.level, &left));
      if (left.count() > min) {
        borrow_from_left(left, cur, parent, i - 1);
        CW_RETURN_IF_ERROR(write_node(left));
        CW_RETURN_IF_ERROR(write_node(cur));
        CW_RETURN_IF_ERROR(write_node(parent));
        break;
      }
      merge(left, cur, parent, i - 1);
      CW_RETURN_IF_ERROR(write_node(left));
      CW_RETURN_IF_ERROR(free_page(cur.page));
    } else {
      Node right;
      CW_RETURN_IF_ERROR(read_node(parent.child(1), cur.level, &right));
      if (right.count() > min) {
        borrow_from_right(cur, right, parent, 0);
        CW_RETURN_IF_ERROR(write_node(right));
        CW_RETURN_IF_ERROR(write_node(cur));
        CW_RETURN_IF_ERROR(write_node(parent));
        break;
      }
      merge(cur, right, parent, 0);
      CW_RETURN_IF_ERROR(write_node(cur));
      CW_RETURN_IF_ERROR(free_page(right.page));
    }
    cur = std::move(parent);
  }
  --hdr.entry_count;
  return header_after_change();
}

void Tree::borrow_from_left(Node& left, Node& right, Node& parent, int sep) {
  int last = left.count() - 1;
  if (right.level == 0) {
    right.insert_entry(0, left.key(last), left.recno(last), 0);
    parent.set_separator(sep, right.key(0), right.recno(0));
  } else {
    std::string up_key(left.key(last));
    uint32_t up_recno = left.recno(last);
    // The entry turns through the parent. Left [1 2 3] with children a b c d, separator 4 and
    // right [6] with children e f become left [1 2] with a b c, separator 3 and right [4 6] with d
    // e f. This insert comes first because it needs the old separator and the old child0.
    right.insert_entry(0, parent.key(sep), parent.recno(sep), right.child0);
    right.child0 = left.child(last + 1);
    parent.set_separator(sep, up_key, up_recno);
  }
  left.erase_entry(last);
}

void Tree::borrow_from_right(Node& left, Node& right, Node& parent, int sep) {
  if (left.level == 0) {
    left.insert_entry(left.count(), right.key(0), right.recno(0), 0);
    right.erase_entry(0);
    // Set after the erase: the entry that moved left must compare below the separator, so right's
    // new first entry is used.
    parent.set_separator(sep, right.key(0), right.recno(0));
  } else {
    left.insert_entry(left.count(), parent.key(sep), parent.recno(sep), right.child0);
    parent.set_separator(sep, right.key(0), right.recno(0));
    right.child0 = right.child(1);
    right.erase_entry(0);
  }
}

void Tree::merge(Node& left, Node& right, Node& parent, int sep) {
  // right.child0 has no key of its own, so in a branch the separator comes down to stand before
  // it. Between leaves the separator is only a bound and can go.
  if (left.level > 0) left.insert_entry(left.count(), parent.key(sep), parent.recno(sep), right.child0);
  left.entries += right.entries;
  parent.erase_entry(sep);
}

void Tree::forget_cursor() {
  where = Where::kEof;
  cursor.clear();
}

void Tree::take_current() {
  const Step& leaf = cursor.back();
  cur_key.assign(leaf.node->key(leaf.index));
  cur_recno = leaf.node->recno(leaf.index);
  where = Where::kEntry;
}

Status Tree::fail_cursor(Status st) {
  forget_cursor();
  return st;
}

// Pushes onto whatever path cursor already holds, so it serves a walk from the root as well as one
// resumed halfway up. A branch has one more child than entries, hence count for its last child but
// count - 1 in a leaf.
Status Tree::descend_edge(uint32_t page, int level, bool leftmost) {
  for (;; --level) {
    NodeRef n;
    Status st = read_shared(page, level, &n);
    if (!st.ok()) return fail_cursor(st);
    int idx = leftmost ? 0 : (level > 0 ? n->count() : n->count() - 1);
    if (level > 0) page = n->child(idx);
    cursor.push_back({std::move(n), idx});
    if (level == 0) break;
  }
  take_current();
  return Status::Ok();
}

Status Tree::seek_target(const Target& t, bool after) {
  forget_cursor();
  if (hdr.root == 0) return Status::Ok();
  uint32_t page = hdr.root;
  for (int level = static_cast<int>(hdr.height) - 1;; --level) {
    NodeRef n;
    Status st = read_shared(page, level, &n);
    if (!st.ok()) return fail_cursor(st);
    int idx = level > 0 ? n->child_for(t) : n->bound(t, after);
    if (level > 0) page = n->child(idx);
    cursor.push_back({std::move(n), idx});
    if (level == 0) break;
  }
  const Step& leaf = cursor.back();
  if (leaf.index < leaf.node->count()) {
    take_current();
    return Status::Ok();
  }
  // Everything in this leaf is smaller: the answer is the next leaf's first.
  cursor.back().index = leaf.node->count() - 1;
  // With separator 30 between leaves [10 20] and [35 40], a seek for 25 ends in the first leaf at
  // index 2. Putting the index back to 1 lets forward run off the leaf and climb to 35.
  return forward();
}

// Needs a non-empty cursor. Once the leaf is used up, steps are dropped until a branch has a child
// further right, and the walk goes down that child's left edge. If none has, the path ends up
// empty.
Status Tree::forward() {
  Step& leaf = cursor.back();
  if (++leaf.index < leaf.node->count()) {
    take_current();
    return Status::Ok();
  }
  cursor.pop_back();
  while (!cursor.empty()) {
    Step& s = cursor.back();
    if (s.index < s.node->count()) {
      ++s.index;
      return descend_edge(s.node->child(s.index), s.node->level - 1, true);
    }
    cursor.pop_back();
  }
  where = Where::kEof;
  return Status::Ok();
}

Status Tree::backward() {
  Step& leaf = cursor.back();
  if (--leaf.index >= 0) {
    take_current();
    return Status::Ok();
  }
  cursor.pop_back();
  while (!cursor.empty()) {
    Step& s = cursor.back();
    if (s.index > 0) {
      --s.index;
      return descend_edge(s.node->child(s.index), s.node->level - 1, false);
    }
    cursor.pop_back();
  }
  where = Where::kBof;
  return Status::Ok();
}

Status Tree::step(bool ahead) {
  const std::string was_key = cur_key;
  const uint32_t was_recno = cur_recno;
  CW_RETURN_IF_ERROR(ahead ? forward() : backward());
  if (where != Where::kEntry) return Status::Ok();
  const int c = cur_key.compare(was_key);  // as unsigned bytes, like the tree
  const bool after = c != 0 ? c > 0 : cur_recno > was_recno;
  const bool same = c == 0 && cur_recno == was_recno;
  // Going back, an equal entry gives after == ahead, so same needs its own test. Going ahead under
  // one key, record 5 to 7 passes and 7 to 5 is refused.
  if (same || after != ahead) return fail_cursor(corrupt());
  return Status::Ok();
}

Status Tree::collect_ahead(size_t max, std::vector<uint32_t>* recnos, std::string* keys) {
  size_t taken = 0;
  while (taken < max && where == Where::kEntry) {
    Step& leaf = cursor.back();
    const Node& node = *leaf.node;
    const int rest = node.count() - (leaf.index + 1);
    // On entry 2 of a 5-entry leaf with max 10, take is 2. The next round gets 0, which here can
    // only mean that the leaf is used up.
    const int take = static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(rest, 0)), max - taken));
    if (take == 0) {
      // Across to the next leaf: a step, with its checks.
      CW_RETURN_IF_ERROR(step(true));
      if (where != Where::kEntry) break;
      recnos->push_back(cur_recno);
      keys->append(cur_key);
      ++taken;
      continue;
    }
    // The rest of this leaf in one go; each entry must still come after
    // the one before it, as a step demands of a page.
    const char* prev_key = cur_key.data();
    // prev_key points into cur_key, then into the leaf, which the cursor keeps alive; cur_key must
    // not change until the loop ends.
    uint32_t prev_recno = cur_recno;
    const size_t key_len = node.key_len;
    for (int i = leaf.index + 1; i <= leaf.index + take; ++i) {
      // Keys are short: a loop here costs less than a call.
      int c = 0;
      for (size_t b = 0; b < key_len; ++b) {
        const auto x = static_cast<unsigned char>(node.at(i)[b]), y = static_cast<unsigned char>(prev_key[b]);
        if (x != y) {
          c = x < y ? -1 : 1;
          break;
        }
      }
      const uint32_t r = node.recno(i);
      if (c < 0 || (c == 0 && r <= prev_recno)) return fail_cursor(corrupt());
      prev_key = node.at(i);
      prev_recno = r;
      recnos->push_back(r);
      keys->append(node.at(i), key_len);
    }
    leaf.index += take;
    take_current();
    taken += static_cast<size_t>(take);
  }
  return Status::Ok();
}

Status Tree::to_edge(bool leftmost) {
  forget_cursor();
  if (hdr.root == 0) return Status::Ok();
  return descend_edge(hdr.root, static_cast<int>(hdr.height) - 1, leftmost);
}

Status Tree::check_subtree(uint32_t page, int level, bool is_root, const std::optional<Target>& lo,
                     const std::optional<Target>& hi, Walk* w) {
  // The range test guards the index into seen. Refusing a page met twice also stops the recursion
  // when links form a loop.
  if (page == 0 || page >= hdr.page_count || w->seen[page]) return corrupt();
  w->seen[page] = true;
  Node n;
  CW_RETURN_IF_ERROR(read_node(page, level, &n));
  if (!is_root && n.count() < geo.min_fill(level)) return corrupt();
  for (int i = 0; i < n.count(); ++i) {
    Target here{n.key(i), n.recno(i)};
    if (level == 0 && here.recno == 0) return corrupt();
    if (i > 0 && n.compare(i - 1, here) >= 0) return corrupt();
    if (lo && n.compare(i, *lo) < 0) return corrupt();
    if (hi && n.compare(i, *hi) >= 0) return corrupt();
  }
  if (level == 0) {
    w->entries += static_cast<uint64_t>(n.count());
    return Status::Ok();
  }
  // Separators 10 and 20 in a node bounded by [5, 30) give its children [5, 10), [10, 20) and [20,
  // 30). An absent outer bound is passed on as absent.
  for (int c = 0; c <= n.count(); ++c) {
    std::optional<Target> clo = c == 0 ? lo : std::optional<Target>(Target{n.key(c - 1), n.recno(c - 1)});
    std::optional<Target> chi = c == n.count() ? hi : std::optional<Target>(Target{n.key(c), n.recno(c)});
    CW_RETURN_IF_ERROR(check_subtree(n.child(c), level - 1, false, clo, chi, w));
  }
  return Status::Ok();
}

Status Tree::check_integrity() {
  if (broken) return corrupt();
  // The walk is of the file: every page is read from it again.
  forget_pages();
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file->size(&size));
  if (size != static_cast<uint64_t>(hdr.page_count) * kPageSize) return corrupt();
  Walk w;
  w.seen.assign(hdr.page_count, false);
  w.seen[0] = true;
  if (hdr.root != 0) {
    CW_RETURN_IF_ERROR(
        check_subtree(hdr.root, static_cast<int>(hdr.height) - 1, true, std::nullopt, std::nullopt, &w));
  }
  if (w.entries != hdr.entry_count) return corrupt();
  for (uint32_t p = hdr.free_head; p != 0;) {
    // seen still holds the tree walk's marks, so a page both in the tree and on the free list is
    // refused, and a list that loops ends here.
    if (p >= hdr.page_count || w.seen[p]) return corrupt();
    w.seen[p] = true;
    char buf[kPageSize];
    CW_RETURN_IF_ERROR(read_page(p, buf));
    if (get_le32(buf + kPgCrc) != page_crc(buf, kPgCrc) || static_cast<uint8_t>(buf[kPgKind]) != kKindFree) {
      return corrupt();
    }
    p = get_le32(buf + kPgLink);
  }
  // Every page is either in the tree or on the free list.
  if (std::find(w.seen.begin(), w.seen.end(), false) != w.seen.end()) return corrupt();
  return Status::Ok();
}

}  // namespace cw::data::ntx
