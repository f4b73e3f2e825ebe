#pragma once
// A key index file (.ntx): a page-based B-tree of (key, record number)
// entries kept in ascending order of the key bytes and, for equal keys, of
// the record number. The file format is described in docs/ntx-format.md and
// in data/ntx_format.h.
//
// The header ties the index to its table: it holds the key expression, the
// key length, a stamp chosen when the index is built (the table keeps the same
// stamp) and the number of records of the table it describes. A file whose
// magic, sizes or pages do not add up is reported as Status::Corrupt
// ("index file corrupted").
//
// Opening reads the header only; every operation reads just the pages on its
// path. insert and remove cost O(log n) page reads and writes; each change is
// written through to the file before it returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/file_system.h"
#include "data/status.h"

namespace cw::data {

struct IndexEntry {
  std::string key;  // exactly key_len bytes
  uint32_t recno;   // 1-based record number in the table
};

class NtxIndex {
 public:
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  // Writes a complete new index beside `path` (data/atomic_file.h), syncs it and
  // renames it into place, so a crash leaves the old file or the new one.
  // Entries may come in any order; keys are cut or blank-padded to key_len.
  static Status build(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                      uint32_t stamp, uint32_t table_records, std::vector<IndexEntry> entries,
                      std::unique_ptr<NtxIndex>* out);

  // The same from entries already in ascending order: `put(i, dst)` writes
  // entry i (0 <= i < count) as key_len key bytes and the record number
  // (4 bytes, little-endian). Entries out of order or twice are refused
  // (Status::Invalid) and nothing is written. `put` may be called more than
  // once for an entry.
  using EntryWriter = std::function<void(uint64_t i, char* dst)>;
  static Status build_sorted(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                             uint32_t stamp, uint32_t table_records, uint64_t count, const EntryWriter& put,
                             std::unique_ptr<NtxIndex>* out);
  // The same with `put(first, n, dst)` writing entries first .. first + n - 1
  // one after another at dst, a leaf's worth at a time.
  using EntryRunWriter = std::function<void(uint64_t first, uint64_t n, char* dst)>;
  static Status build_sorted(FileSystem& fs, const std::string& path, const std::string& key_expr, int key_len,
                             uint32_t stamp, uint32_t table_records, uint64_t count, const EntryRunWriter& put,
                             std::unique_ptr<NtxIndex>* out);

  // Opens an existing index for reading and writing (or, not `writable`,
  // for reading only: a change then fails); reads the header only.
  static Status open(FileSystem& fs, const std::string& path, std::unique_ptr<NtxIndex>* out, bool writable = true);

  const std::string& key_expr() const;
  int key_len() const;
  uint32_t stamp() const;
  uint32_t table_records() const;
  // Records the table's record count in the header (written through).
  Status set_table_records(uint32_t n);

  // Makes every change written so far durable; the file stays marked as
  // being changed (the table's commit point).
  Status sync();
  // Syncs the changes and clears the "changing" mark (synced too). An error
  // (or a change that failed half-way earlier) leaves the mark set, so the
  // file is refused and rebuilt from its table at the next open. The
  // destructor closes too and drops the Status. Nothing else may be called
  // after close().
  Status close();
  // Lets the handle go without writing anything more, for an index about
  // to be replaced by a new build: the file keeps its "changing" mark if it
  // had one.
  void abandon();

  // Changes. Keys are cut or blank-padded to key_len. Changes leave the
  // cursor undefined; position it again afterwards.
  Status insert(std::string_view key, uint32_t recno);
  // An insert for a record appended to the table: the table's new record
  // count goes into the same header write (set_table_records in one step).
  Status insert(std::string_view key, uint32_t recno, uint32_t table_records);
  Status remove(std::string_view key, uint32_t recno);  // NotFound when absent
  // The entry (old_key, recno) under new_key instead: a remove and an insert
  // with one header write at the end, none when the header did not change.
  // NotFound (nothing changed) when the entry is absent.
  Status move(std::string_view old_key, std::string_view new_key, uint32_t recno);

  // Cursor. After first/last/seek/position/next/prev, eof() is true when the
  // cursor stands past the last entry (or the index is empty) and bof() when
  // prev() stepped before the first one.
  Status first();
  Status last();
  Status next();
  Status prev();
  // To the first entry whose key is >= prefix (compared on the prefix's
  // length); *found is true when that entry's key begins with prefix.
  Status seek(std::string_view prefix, bool* found);
  // To the entry (key, recno) exactly; NotFound when absent.
  Status position(std::string_view key, uint32_t recno);
  // The entries after the cursor's, up to `max`, appended to `recnos` and
  // `keys` (key_len bytes each) in key order, as that many next() would
  // give them; the cursor ends on the last one (or past the end).
  Status next_entries(size_t max, std::vector<uint32_t>* recnos, std::string* keys);
  bool eof() const;
  bool bof() const;
  const std::string& key() const;  // current entry; valid unless eof/bof
  uint32_t recno() const;

  // Walks the whole tree and checks order, fill, counts and links.
  // For tests and for the maintenance utilities.
  Status check_integrity();
  uint64_t entry_count() const;

  struct Impl;

 private:
  explicit NtxIndex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace cw::data
