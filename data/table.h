#pragma once
// One open table with its attached index, if any, and its record pointer:
// what a work area holds. The operations are those of dBASE on the current
// work area: move (top, bottom, skip, go to, seek), read fields, append,
// replace, delete and pack, build and attach the index.
//
// Order. With an index attached, the record order is the index's key order
// (equal keys by record number); without one, record-number order. Every
// change to the table updates the attached index before it returns.
//
// Position. Like dBASE, the pointer stands on a record or at the end: past
// the last record (eof() true, recno() == record_count() + 1, fields read
// blank). Stepping back before the first record sets bof() and leaves the
// pointer on the first record. An empty table is at its end and bof() after
// go_top().
//
// Index and table are tied: the index was built for this table when its
// stamp equals the table's (both kept in the files). An attached index whose
// stamp differs, whose key expression names fields the table does not have,
// or whose key length does not match them, is refused as
// Status::Corrupt("index file corrupted: NAME.ntx"); so is an index found
// damaged later, by an entry whose record lies past the table or does not
// carry the entry's key (a key changed in place by another program), and the
// table is then marked so that the next attach rebuilds it. An index that belongs to the table
// but may not have followed its last changes (a crash between writing the
// table and the index, or a change made while it was not attached) is rebuilt
// in place, from the table, instead of being refused; see table.cpp. When
// that table was cut off with records marked deleted (a delete whose pack
// never ran; this program packs after every deletion), the pack is finished
// first.
//
// The commit point. Every change is written to the files before it returns,
// but it is durable only after commit(): module code calls commit() (or
// WorkAreas::commit()) at the end of each change the user confirmed, before
// the screen returns. A crash loses at most the changes since the last
// commit; everything committed survives, and the index is rebuilt from the
// table when the crash left it behind. close() commits too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/date.h"
#include "data/data_location.h"
#include "data/dbf_file.h"
#include "data/key_expression.h"
#include "data/ntx_index.h"
#include "data/open_error.h"
#include "data/record.h"
#include "data/status.h"
#include "data/table_layout.h"

namespace cw::data {

class SortedKeys;  // data/sorted_keys.h
class TableOrder;  // data/table_order.h

// The message of Status::Corrupt for an index that does not belong to its
// table or is damaged; the table services add ": " and the index file name.
inline constexpr const char* kIndexCorrupted = "index file corrupted";

// The key expression the application builds an index of that name on, for
// a table of that layout ("" when it builds none).
using KnownKeyExpression = std::function<std::string(std::string_view index_name, const TableLayout& layout)>;

// What every open table needs of its surroundings.
struct TableEnv {
  DataLocation* location = nullptr;
  const Clock* clock = nullptr;
  OpenErrorHandler* open_errors = nullptr;  // may be null: no retry
  // The fixed key expression of an index of this program, by index name and
  // table layout ("" when unknown). Used only to rebuild an index that was
  // cut off in the middle of a change and can no longer be read.
  KnownKeyExpression known_key_expression;
};

class Table {
 public:
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens NAME.dbf on the default drive: trailing blanks dropped, the name
  // checked (data/file_name.h), found whatever the case of the file's name.
  // A missing file or drive raises the open-error prompt (env.open_errors).
  // The pointer stands on the first record.
  static Status open(const TableEnv& env, std::string_view name, bool read_only, std::unique_ptr<Table>* out);
  // Creates NAME.dbf with `layout` and no records, replacing an existing
  // file (written beside it and renamed), and opens it. With
  // `index_to_follow`, the table is marked as having its index still to
  // follow until one is built: attaching a missing index of a known key
  // (TableEnv::known_key_expression) then builds it instead of failing, so a
  // crash between creating the table and building its index leaves no table
  // without its index.
  static Status create(const TableEnv& env, std::string_view name, const TableLayout& layout,
                       std::unique_ptr<Table>* out, bool index_to_follow = false);
  // The same, with the given records (each exactly record_length bytes),
  // written complete before the file takes its name: a crash leaves the old
  // file or the whole new one, never one half filled.
  static Status create(const TableEnv& env, std::string_view name, const TableLayout& layout,
                       const std::vector<std::string>& records, std::unique_ptr<Table>* out);

  // The commit point: makes every change so far durable (the table's records
  // and its record count; see data/dbf_file.h). The index follows at close(); until then a crash
  // has it rebuilt from the table at the next open (see table.cpp). Call it
  // at the end of each change the user confirmed. Costs nothing when nothing
  // changed.
  Status commit();

  // Commits and closes the index and the table; any failure is returned.
  // The destructor does the same and drops the Status.
  Status close();

  const std::string& name() const { return name_; }  // as opened, without trailing blanks
  const std::string& path() const { return dbf_->path(); }
  const TableLayout& layout() const { return dbf_->layout(); }
  int field_count() const { return layout().field_count(); }
  uint32_t record_count() const { return dbf_->record_count(); }
  bool read_only() const { return read_only_; }

  // ---- index ----
  // Attaches NAME.ntx; the pointer goes to the first record in key order.
  Status attach_index(std::string_view index_name);
  // Builds NAME.ntx on `key_expr` from the table's records (written beside
  // and renamed into place; an existing file is replaced) and attaches it.
  Status build_index(std::string_view key_expr, std::string_view index_name);
  void detach_index();
  bool has_index() const { return index_ != nullptr; }
  // The key expression of the attached index; "" without one.
  std::string key_expression() const { return index_ ? key_.text() : std::string(); }
  // The attached index, for integrity checks; null without one.
  NtxIndex* index() { return index_.get(); }

  // ---- position ----
  Status go_top();
  Status go_bottom();
  // Moves n records (back when negative) in the current order. Running past
  // the last record stops at the end (eof); running before the first sets
  // bof and stays on the first. *moved (may be null) receives how many
  // records were stepped onto; stepping onto the end does not count.
  Status skip(long n = 1, long* moved = nullptr);
  // The move a table browser wants: at most |n| records, never off the
  // records (stops on the first or the last one). *moved is signed. From the
  // end, a step back lands on the last record and counts as one.
  Status skip_rows(long n, long* moved);
  // To record `recno`; a number outside 1..record_count() goes to the end,
  // so a remembered end position (record_count() + 1) is returned to as well.
  Status go_to(uint32_t recno);
  // With an index: to the first record, in key order, whose key begins with
  // `prefix` (found); otherwise to the end (not found). An empty prefix finds
  // the first record. Without an index: Status::Invalid.
  Status seek(std::string_view prefix, bool* found = nullptr);
  // With an index: to the first record, in key order, whose key is not
  // below `key` (compared on the key's length); to the end when there is
  // none. found() tells whether that record's key begins with `key`.
  Status seek_at_or_after(std::string_view key);
  bool found() const { return found_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  uint32_t recno() const { return eof_ ? record_count() + 1 : recno_; }

  // ---- current record ----
  // A view of the current record, valid until the pointer moves or the
  // record changes.
  Record record() const { return Record(layout(), buf_); }
  bool deleted() const { return record().deleted(); }
  std::string text(std::string_view field) const { return record().text(field); }
  double number(std::string_view field) const { return record().number(field); }
  Date date(std::string_view field) const { return record().date(field); }

  // Reads record `recno` in record order without moving the pointer.
  Status read_record(uint32_t recno, std::string* bytes);

  // ---- changes (each written through before it returns) ----
  // A new record at the end: blank texts, zero numbers, empty dates; the
  // pointer stands on it.
  Status append_blank();
  // A new record whose same-named fields are copied from `source`
  // (character fields cut or padded, numbers re-formatted to this table's
  // width and decimals, dates copied; fields of another type stay blank).
  Status append_copy(const Record& source);
  // Appends a copy (as append_copy) of every record `next` supplies, one
  // after another until it supplies none (*record null), as one change: the
  // records go to the file in large writes, the count after each, and then
  // the index follows (each entry inserted, or the index built again when
  // more records came than the table held). The pointer stands on the last
  // record appended. All or nothing: after a failure the records appended
  // so far are taken back (take_back_appends).
  using RecordFeed = std::function<Status(const Record** record)>;
  Status append_copies(const RecordFeed& next);
  // Character fields: the text cut or blank-padded to the width. Numeric
  // fields: Status::Overflow("field numeric overflow") when the value does
  // not fit. A type that does not match the field, an unknown field or no
  // current record (at the end) is Status::Invalid.
  Status replace(std::string_view field, std::string_view text);
  Status replace(std::string_view field, const char* text) { return replace(field, std::string_view(text)); }
  Status replace(std::string_view field, double value);
  Status replace(std::string_view field, int value) { return replace(field, static_cast<double>(value)); }
  Status replace(std::string_view field, const Date& value);
  // Copies the same-named fields of `source` (as append_copy does) into the
  // current record and writes it in one step: either every field changes
  // or none does.
  Status replace_from(const Record& source);
  Status delete_record();
  Status recall();
  // Removes every deleted record (the table written anew beside and renamed
  // into place), rebuilds the attached index and goes to the first record.
  Status pack();
  // The same, removing also every record `also_drop` accepts, in the same
  // one rewrite: a block delete that a crash leaves wholly done or not done
  // at all (marking the records one by one and then packing can be cut off
  // with some of them marked).
  Status pack(const std::function<bool(const Record&)>& also_drop);

  // Takes back the records appended since the last commit beyond the first
  // `keep`: a change of many appends that failed half-way (a copy between
  // estimates) is then not there at all. The pointer goes to the end.
  void take_back_appends(uint32_t keep);

  // Writes the table anew holding exactly `records` (each a whole record,
  // flag first, of this table's record length), beside the old file and
  // renamed into place, then rebuilds the attached index; the pointer goes
  // to the first record. The stale mark is set first, so a crash leaves the
  // old table or the new one, and an index that does not follow it is
  // rebuilt when the table is next opened with it.
  Status rewrite(const std::vector<std::string>& records);

  // The record loop: visits every record from the first in the current order
  // to the end. `visit` may read, replace or delete the current record; a
  // Status other than Ok stops the loop and is returned.
  Status for_each(const std::function<Status(Table&)>& visit);
  // Reads every record once in record order, many at a time, without moving
  // the pointer: for a pass over the whole table whose result does not
  // depend on the order (sums). Records marked deleted are passed over; a
  // Status other than Ok stops the pass and is returned.
  Status scan(const std::function<Status(const Record&)>& visit);

 private:
  Table(const TableEnv& env, std::string name, std::unique_ptr<DbfFile> dbf, bool read_only, bool cut_off);
  static Status create_file(const TableEnv& env, std::string_view name, const TableLayout& layout,
                            const DbfFile::RecordSource& records, bool index_to_follow, std::unique_ptr<Table>* out);

  // The index is damaged: marks the table so the next attach rebuilds it and
  // returns the "index file corrupted: NAME" status.
  Status index_corrupted();
  // Recovery at open: rebuilds an index that may not have followed the
  // table (see table.cpp).
  Status recover_index(const std::string& index_name, const std::string& path, std::unique_ptr<NtxIndex> found);
  // An index refused at attach (not this table's, or unreadable).
  Status refused_index() const;
  // A damaged-index status from the index, named and marked.
  Status from_index(Status st);
  // A change that failed after it began writing: the index may have missed
  // it; the table keeps its mark so the next open rebuilds the index.
  Status failed_change(Status st);
  Status commit_table();
  // Loads the record of the index cursor's entry, checking that it exists
  // and carries the entry's key.
  Status load_index_entry(bool keep = false);
  Status write_current_changed(const std::string& bytes);
  Status append_bytes_changed(const std::string& bytes);

  // `keep`: a record found by a seek, likely to be asked for again.
  Status load(uint32_t recno, bool keep = false);
  Status go_edge(bool top);
  Status in_order(const std::function<Status(TableOrder&)>& move);
  Status enter(uint32_t recno);
  void set_eof();
  Status position_index();  // the index cursor onto (key of buf_, recno_)
  Status begin_change();
  void index_fell_behind() { index_in_step_ = false; }
  Status write_current(const std::string& bytes);
  Status append_bytes(const std::string& bytes);
  // Where each field of this table is copied from: the field number in the
  // source's layout (-1: none, or another type) and whether the two fields
  // are defined alike.
  struct FieldCopy {
    int from;
    bool alike;
  };
  std::vector<FieldCopy> field_map(const TableLayout& source) const;
  Status copy_fields(const Record& source, std::string* bytes) const;
  Status copy_fields(const Record& source, const std::vector<FieldCopy>& map, std::string* bytes) const;
  // Every record's key under key_, in record order.
  Status collect_keys(SortedKeys* keys);
  // Adds the key under key_ of `record` (its stored bytes) to `keys`.
  void add_key(std::string_view record, SortedKeys* keys) const;
  // Writes the table anew without its deleted records, when it has any.
  // With `keys`, the key of every record kept is added to it.
  Status drop_deleted(bool* rewritten, const std::function<bool(const Record&)>& also_drop = {},
                      SortedKeys* keys = nullptr);
  // From `collected` keys (in record order) when given, else from the table.
  // With `settle`, the table is then committed and its mark cleared; without,
  // both wait for the caller's commit point and close().
  Status rebuild_index(const std::string& path, const KeyExpression& key, SortedKeys* collected = nullptr,
                       bool settle = true);
  Status new_stamp(uint32_t* stamp);

  TableEnv env_;
  std::string name_;
  std::unique_ptr<DbfFile> dbf_;
  bool read_only_;

  std::unique_ptr<NtxIndex> index_;
  std::string index_path_;
  std::string index_file_;  // its file name, for messages
  KeyExpression key_;
  // False when the index file may not agree with the table: the table's
  // stale mark was found set, or it was changed without its index, or an
  // index change failed half-way.
  bool index_in_step_;
  // The stale mark was set when the table was opened: the last session that
  // changed it was cut off.
  bool cut_off_;

  // A walk in index order from the first record: how many entries it has
  // stood on. Reaching the end, it must have visited every record of the
  // table; an index that leaves entries out would otherwise hide records.
  // Any other move or change ends the walk.
  bool walk_from_top_ = false;
  uint32_t walk_seen_ = 0;

  // Reading ahead. A walk that keeps stepping ahead one record at a time
  // (a report, an export, every pass in key order) is given the records
  // after the current one in runs: the next run's record numbers (and keys)
  // are taken from the order at once and their records read together, in
  // file order (DbfFile::read_scattered), instead of one read at a random
  // place per record. Runs start small, so that a browse moving a few rows
  // reads no more than it shows, and grow while the walk goes on. Any other
  // move or any change drops the run.
  Status step_ahead(long n, long* moved);
  Status read_ahead(uint32_t from, uint64_t walked);
  Status enter_from_run(size_t i);
  void drop_read_ahead();
  // Puts the index cursor back on the current record when a run dropped
  // part-way left it ahead.
  Status settle_cursor();
  std::vector<uint32_t> run_recnos_;
  std::string run_keys_;
  struct FreeBytes {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, FreeBytes> run_records_;  // as read, in file order
  std::vector<uint32_t> run_at_;  // where each of the run's records is in it
  size_t run_capacity_ = 0;       // bytes run_records_ holds
  size_t run_next_ = 0;      // the run's next record to give
  bool run_reached_end_ = false;  // the order has nothing after the run
  uint64_t steps_ahead_ = 0;      // records stepped ahead since another move
  size_t next_run_length_ = 0;
  bool cursor_ahead_ = false;

  // The record delete_record() last marked, for the pack that follows
  // (0: none); a pack checks that it still is marked.
  uint32_t last_deleted_ = 0;

  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;
  std::string buf_;  // the current record; blanks at the end
};

}  // namespace cw::data
