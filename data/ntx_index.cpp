// The index as the rest of the engine sees it (data/ntx_index.h), on the
// parts in data/ntx_format.h (the file format), data/ntx_page_cache.h (its
// pages), data/ntx_tree.h (the B+tree) and data/ntx_builder.h (a new file).
#include "data/ntx_index.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "data/atomic_file.h"
#include "data/ntx_builder.h"
#include "data/ntx_format.h"
#include "data/ntx_tree.h"

namespace cw::data {

using namespace ntx;

// Adds nothing to Tree: the header, the cursor and the broken and closed flags used below are all
// Tree's own members.
struct NtxIndex::Impl : Tree {
  using Tree::Tree;
};

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
NtxIndex::~NtxIndex() = default;

// Sorts entries that come in any order, then builds from them. The same key and record number
// given twice is not dropped: the tree writer refuses it and the build fails.
Status NtxIndex::build(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                       uint32_t stamp, uint32_t table_records, std::vector<IndexEntry> entries,
                       std::unique_ptr<NtxIndex>* out) {
  CW_RETURN_IF_ERROR(check_build_request(key_expr, key_len, entries.size()));
  for (IndexEntry& e : entries) {
    if (e.recno == 0) return Status::Invalid("record number 0 in index");
    // Keys must be fitted before the sort, since padding can change their order. With key_len 3,
    // "AB" sorts before "AB\x01", but once padded with a blank (0x20) it sorts after it.
    if (e.key.size() != static_cast<size_t>(key_len)) e.key = fit_key(e.key, key_len);
  }
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    int c = a.key.compare(b.key);  // std::string compares as unsigned char
    // Equal keys go by record number, which gives the strictly ascending order write_tree demands.
    return c != 0 ? c < 0 : a.recno < b.recno;
  });
  const size_t kl = static_cast<size_t>(key_len);
  return build_sorted(fs, path, key_expr, key_len, stamp, table_records, entries.size(),
                      [&](uint64_t i, char* dst) {
                        std::memcpy(dst, entries[i].key.data(), kl);
                        put_le32(dst + kl, entries[i].recno);
                      },
                      out);
}

// Adapts a writer of single entries to the run form. With key_len 10 an entry takes 14 bytes, so
// entry 3 of a run is written at byte 42.
Status NtxIndex::build_sorted(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                              uint32_t stamp, uint32_t table_records, uint64_t count, const EntryWriter& put,
                              std::unique_ptr<NtxIndex>* out) {
  const size_t es = static_cast<size_t>(key_len) + 4;
  return build_sorted(
      fs, path, key_expr, key_len, stamp, table_records, count,
      [&](uint64_t first, uint64_t n, char* dst) {
        for (uint64_t k = 0; k < n; ++k) put(first + k, dst + k * es);
      },
      out);
}

Status NtxIndex::build_sorted(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                              uint32_t stamp, uint32_t table_records, uint64_t count, const EntryRunWriter& put,
                              std::unique_ptr<NtxIndex>* out) {
  // Must come before Geometry, whose capacities are worked out from the key length.
  CW_RETURN_IF_ERROR(check_build_request(key_expr, key_len, count));
  Header hdr;
  hdr.stamp = stamp;
  hdr.table_records = table_records;
  hdr.key_len = key_len;
  hdr.key_expr = key_expr;
  Geometry geo(key_len);
  // write_tree fills in the root, height and counts of `hdr` and writes the header page after the
  // tree pages.
  CW_RETURN_IF_ERROR(
      write_file_atomically(fs, path, [&](File& file) { return write_tree(&file, geo, count, put, &hdr); }));
  // The new file is read back through open(), so it passes the same header and size checks as any
  // other index before the caller gets it.
  return open(fs, path, out);
}

// Only the header page is read and checked here, not the tree pages. `out` is set only on success.
Status NtxIndex::open(FileSystem& fs, const std::string& path, std::unique_ptr<NtxIndex>* out, bool writable) {
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(path, writable ? OpenMode::kReadWrite : OpenMode::kRead, &file));
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file->size(&size));
  if (size < kPageSize) return corrupt();
  char page[kPageSize];
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(0, kPageSize, page, &got));
  Header hdr;
  if (got != kPageSize || !decode_header(page, &hdr)) return corrupt();
  // A file still marked as changing was left half-way through a change.
  if (hdr.flags != 0) return corrupt();
  // Widened before multiplying, because 4,194,304 pages already make 2^32 bytes.
  if (size != static_cast<uint64_t>(hdr.page_count) * kPageSize) return corrupt();
  *out = std::unique_ptr<NtxIndex>(new NtxIndex(std::make_unique<Impl>(fs, path, std::move(file), std::move(hdr))));
  return Status::Ok();
}

const std::string& NtxIndex::key_expr() const { return impl_->hdr.key_expr; }
int NtxIndex::key_len() const { return impl_->hdr.key_len; }
uint32_t NtxIndex::stamp() const { return impl_->hdr.stamp; }
uint32_t NtxIndex::table_records() const { return impl_->hdr.table_records; }
uint64_t NtxIndex::entry_count() const { return impl_->hdr.entry_count; }

Status NtxIndex::sync() {
  if (impl_->broken || impl_->closed) return corrupt();
  return impl_->file->sync();
}

Status NtxIndex::close() { return impl_->close(); }

// Only sets the flag and writes nothing; from then on sync() returns the corrupt status.
void NtxIndex::abandon() { impl_->closed = true; }

Status NtxIndex::set_table_records(uint32_t n) {
  if (impl_->broken) return corrupt();
  if (impl_->hdr.table_records == n) return Status::Ok();
  // Comes before the header in memory is altered, so a failure here leaves the old count in place.
  // An unchanged count has already returned without any write.
  CW_RETURN_IF_ERROR(impl_->begin_change());
  impl_->hdr.table_records = n;
  return impl_->finish_change(impl_->write_header());
}

Status NtxIndex::insert(std::string_view key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  // Zero is kept free: seek() uses it as a bound below every entry, and recno() returns it when
  // there is no current entry.
  if (recno == 0) return Status::Invalid("record number 0 in index");
  return impl_->insert(fit_key(key, impl_->hdr.key_len), recno);
}

Status NtxIndex::insert(std::string_view key, uint32_t recno, uint32_t table_records) {
  if (impl_->broken) return corrupt();
  if (recno == 0) return Status::Invalid("record number 0 in index");
  // Hands the table's record count over with the entry, in one tree call instead of an insert
  // followed by set_table_records().
  return impl_->insert(fit_key(key, impl_->hdr.key_len), recno, table_records);
}

Status NtxIndex::move(std::string_view old_key, std::string_view new_key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  // Both keys are compared in their stored form. With key length 5, a change from "ABCDEF" to
  // "ABCDEG" gives "ABCDE" twice.
  return impl_->move(fit_key(old_key, impl_->hdr.key_len), fit_key(new_key, impl_->hdr.key_len), recno);
}

Status NtxIndex::remove(std::string_view key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  return impl_->remove(fit_key(key, impl_->hdr.key_len), recno);
}

Status NtxIndex::first() {
  if (impl_->broken) return corrupt();
  return impl_->to_edge(true);
}

Status NtxIndex::last() {
  if (impl_->broken) return corrupt();
  return impl_->to_edge(false);
}

// From before the first entry this goes to the first one. At the end it stays put and still
// returns Ok, so callers must test eof().
Status NtxIndex::next() {
  if (impl_->broken) return corrupt();
  switch (impl_->where) {
    case Impl::Where::kEntry: return impl_->step(true);
    case Impl::Where::kBof: return impl_->to_edge(true);
    case Impl::Where::kEof: break;
  }
  return Status::Ok();
}

Status NtxIndex::next_entries(size_t max, std::vector<uint32_t>* recnos, std::string* keys) {
  if (impl_->broken) return corrupt();
  // From before the start, the first entry is itself part of the result: with max 10 it is
  // appended here and 9 are left for collect_ahead(). Keys are appended at full length with no
  // separator, so the key length is what divides them.
  if (impl_->where == Impl::Where::kBof) {
    CW_RETURN_IF_ERROR(impl_->to_edge(true));
    if (impl_->where != Impl::Where::kEntry || max == 0) return Status::Ok();
    recnos->push_back(impl_->cur_recno);
    keys->append(impl_->cur_key);
    --max;
  }
  if (impl_->where != Impl::Where::kEntry) return Status::Ok();
  return impl_->collect_ahead(max, recnos, keys);
}

Status NtxIndex::prev() {
  if (impl_->broken) return corrupt();
  switch (impl_->where) {
    case Impl::Where::kEntry: return impl_->step(false);
    case Impl::Where::kEof:
      // As in the table: one step back from the end is the last entry.
      if (impl_->hdr.root == 0) {
        // An empty index has no last entry to step back to. Afterwards bof() and eof() are both
        // true.
        impl_->where = Impl::Where::kBof;
        return Status::Ok();
      }
      return impl_->to_edge(false);
    case Impl::Where::kBof: break;
  }
  return Status::Ok();
}

// When nothing matches, the cursor still moves, to the first entry above the prefix or to the end.
// An empty prefix matches the first entry, if there is one.
Status NtxIndex::seek(std::string_view prefix, bool* found) {
  *found = false;
  if (impl_->broken) return corrupt();
  const size_t kl = static_cast<size_t>(impl_->hdr.key_len);
  // Blanks past the key's length change nothing: a key equals its text
  // with trailing blanks.
  while (prefix.size() > kl && prefix.back() == ' ') prefix.remove_suffix(1);
  if (prefix.size() > kl) {
    // No key begins with a longer text; stop after every key equal to its start.
    std::string start(prefix.substr(0, kl));
    // With key length 3, "ABCD" sorts after every "ABC" entry, so the cursor goes past them all,
    // whatever their record numbers, and `found` stays false.
    return impl_->seek_target(Target{start, kMaxRecno}, true);
  }
  // Padding with the smallest byte and record 0 puts the target before every
  // entry that begins with the prefix.
  std::string low(prefix);
  // Blank padding would miss keys with bytes below a blank: for prefix "AB" and key length 3, the
  // key "AB\x01" sorts before "AB ".
  low.resize(kl, '\0');
  CW_RETURN_IF_ERROR(impl_->seek_target(Target{low, 0}, false));
  *found = impl_->where == Impl::Where::kEntry && std::string_view(impl_->cur_key).substr(0, prefix.size()) == prefix;
  return Status::Ok();
}

Status NtxIndex::position(std::string_view key, uint32_t recno) {
  if (impl_->broken) return corrupt();
  std::string k = fit_key(key, impl_->hdr.key_len);
  CW_RETURN_IF_ERROR(impl_->seek_target(Target{k, recno}, false));
  // The search stops at the first entry not below the target, which may be a neighbour, so key and
  // record number are both compared. On a mismatch the cursor is dropped instead of being left on
  // that neighbour.
  if (impl_->where == Impl::Where::kEntry && impl_->cur_key == k && impl_->cur_recno == recno) return Status::Ok();
  impl_->forget_cursor();
  return Status::NotFound("no such index entry", 0);
}

// An empty index counts as at its end wherever the cursor stands, so a loop that tests eof() first
// never reads an entry from it.
bool NtxIndex::eof() const { return impl_->where == Impl::Where::kEof || impl_->hdr.root == 0; }
bool NtxIndex::bof() const { return impl_->where == Impl::Where::kBof; }

// The reference is to the cursor's own string; copy it before moving the cursor if the text is
// still needed.
const std::string& NtxIndex::key() const {
  static const std::string kNone;
  return impl_->where == Impl::Where::kEntry ? impl_->cur_key : kNone;
}

uint32_t NtxIndex::recno() const { return impl_->where == Impl::Where::kEntry ? impl_->cur_recno : 0; }

Status NtxIndex::check_integrity() { return impl_->check_integrity(); }

}  // namespace cw::data
