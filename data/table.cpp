// Table: a .dbf file with its attached .ntx index and the record pointer.
//
// How the table and its index stay together across a crash. The table file
// carries the stamp of its index and a "stale" mark (dbf_file.cpp); the
// index carries the same stamp and the table's record count.
//
//  - Before the first change of a session to a table that has an index (or
//    had one: a nonzero stamp), the stale mark is set in the table header and
//    synced. Only then are the table and the index written. The mark stays
//    set while the table is open: commit() makes the table durable (records,
//    then the record count) and syncs the index, without clearing it. When
//    the table is closed with its index having followed every change and
//    nothing having failed, the index is closed first (its own writes made
//    durable), the table committed, and only then the mark is cleared. A
//    table found with the mark set was cut off, or changed without its
//    index, or a write to it failed, and its index is rebuilt from the table
//    when it is next attached, whatever state the index file was left in or
//    when it is missing (the index file itself refuses to open when it was
//    cut off in the middle of a change; its key expression then comes from
//    TableEnv::known_key_expression).
//  - Any change that fails after it began writing leaves the mark set (the
//    index may have missed it), and so does a failure while closing.
//  - A new table that is to get an index is written with the mark set:
//    until its index is built, a crash leaves a table that gets its index at
//    the next attach.
//  - A record reached through the index must carry the key of its entry and
//    lie inside the table; otherwise the index is damaged ("index file
//    corrupted: NAME.ntx"), for example when another program changed a key
//    in place. The mark is then set, so the next attach rebuilds it.
//  - An index whose stamp matches the table's but whose record count differs
//    was left behind by a crash between writing the table and the index: it
//    belongs to this table and is rebuilt (beside, then renamed) rather than
//    refused. A stamp that differs means the index was built for another
//    table (or the table was replaced): "index file corrupted".
//  - Every whole-file rewrite (pack, index build) goes to a file beside the
//    old one and is renamed into place, so a crash leaves the old file or the
//    new one, and the stale mark tells the next open to rebuild the index.
#include "data/table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <vector>

#include "data/file_name.h"
#include "data/sorted_keys.h"
#include "data/table_order.h"

namespace cw::data {

namespace {

constexpr uint32_t kChunkRecords = 512;
// A pack reads and writes in runs of about this many bytes.
constexpr size_t kPackChunkBytes = 1024 * 1024;

std::string base_name_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Table::Table(const TableEnv& env, std::string name, std::unique_ptr<DbfFile> dbf, bool read_only, bool cut_off)
    : env_(env),
      name_(std::move(name)),
      dbf_(std::move(dbf)),
      read_only_(read_only),
      index_in_step_(!dbf_->index_stale()),
      cut_off_(cut_off) {
  buf_ = layout().blank_record();
}

Status Table::index_corrupted() {
  drop_read_ahead();
  // Whatever is wrong with the index, the next attach rebuilds it.
  index_fell_behind();
  if (!read_only_ && dbf_ && !dbf_->index_stale()) (void)dbf_->set_index_state(dbf_->stamp(), true);
  return Status::Corrupt(std::string(kIndexCorrupted) + ": " + index_file_);
}

Status Table::from_index(Status st) {
  if (st.code() == Status::Code::kCorrupt) return index_corrupted();
  return st;
}

Status Table::failed_change(Status st) {
  if (!st.ok()) index_fell_behind();
  return st;
}

Status Table::commit_table() { return failed_change(dbf_->commit()); }

Table::~Table() { (void)close(); }

namespace {

// Checks a table name and runs `attempt` on the path of NAME.dbf on the
// default drive (whether or not the file exists yet), under the open-error
// prompt. *clean receives the checked name.
Status with_table_file(const TableEnv& env, std::string_view name, std::string* clean,
                       const std::function<Status(const std::string& file, const std::string& path, bool exists)>& attempt) {
  CW_RETURN_IF_ERROR(check_base_name(name, clean));
  const std::string file = *clean + ".dbf";
  return with_open_retry(env.open_errors, file, [&]() -> Status {
    std::string path;
    bool exists = false;
    CW_RETURN_IF_ERROR(env.location->resolve(Drive::kDefault, file, &path, &exists));
    return attempt(file, path, exists);
  });
}

}  // namespace

Status Table::open(const TableEnv& env, std::string_view name, bool read_only, std::unique_ptr<Table>* out) {
  std::string clean;
  std::unique_ptr<DbfFile> dbf;
  CW_RETURN_IF_ERROR(with_table_file(env, name, &clean, [&](const std::string& file, const std::string& path, bool exists) {
    if (!exists) return Status::NotFound("open " + file + ": no such file", kDosFileNotFound);
    return DbfFile::open(env.location->fs(), path, !read_only, env.clock->today(), &dbf);
  }));
  const bool cut_off = dbf->index_stale();
  out->reset(new Table(env, clean, std::move(dbf), read_only, cut_off));
  return (*out)->go_top();
}

Status Table::create(const TableEnv& env, std::string_view name, const TableLayout& layout,
                     std::unique_ptr<Table>* out, bool index_to_follow) {
  auto none = [](std::string*, bool* got) {
    *got = false;
    return Status::Ok();
  };
  return create_file(env, name, layout, none, index_to_follow, out);
}

Status Table::create(const TableEnv& env, std::string_view name, const TableLayout& layout,
                     const std::vector<std::string>& records, std::unique_ptr<Table>* out) {
  size_t next = 0;
  auto each = [&](std::string* rec, bool* got) {
    *got = next < records.size();
    if (*got) *rec = records[next++];
    return Status::Ok();
  };
  return create_file(env, name, layout, each, false, out);
}

Status Table::create_file(const TableEnv& env, std::string_view name, const TableLayout& layout,
                          const DbfFile::RecordSource& records, bool index_to_follow, std::unique_ptr<Table>* out) {
  std::string clean;
  std::unique_ptr<DbfFile> dbf;
  CW_RETURN_IF_ERROR(with_table_file(env, name, &clean, [&](const std::string&, const std::string& path, bool) {
    dbf.reset();
    return DbfFile::write_new(env.location->fs(), path, layout, 0, index_to_follow, env.clock->today(), records,
                              &dbf);
  }));
  out->reset(new Table(env, clean, std::move(dbf), false, false));
  return (*out)->go_top();
}

// The index is not synced here. It is derived from the table, and while a
// session changes it both the table's mark and the index's own "changing"
// flag are set (and synced): a crash at any point of the session has the
// index rebuilt from the committed table at the next open, whatever of its
// writes reached the disk. Closing the table syncs the index before either
// mark is cleared. A sync here would buy nothing and cost one per change.
Status Table::commit() {
  if (!dbf_ || read_only_) return Status::Ok();
  return commit_table();
}

Status Table::close() {
  if (!dbf_) return Status::Ok();
  drop_read_ahead();
  // The index first: its writes durable and its "changing" mark cleared.
  Status st;
  if (index_) st = failed_change(index_->close());
  index_.reset();
  if (!read_only_) {
    Status committed = commit_table();
    if (st.ok()) st = committed;
    // The mark goes only when table and index are both whole and in step.
    if (st.ok() && dbf_->index_stale() && index_in_step_) st = dbf_->set_index_state(dbf_->stamp(), false);
  }
  dbf_.reset();
  return st;
}

// ---- position ----

Status Table::load(uint32_t recno, bool keep) {
  CW_RETURN_IF_ERROR(dbf_->read_record(recno, &buf_, keep));
  recno_ = recno;
  eof_ = false;
  return Status::Ok();
}

void Table::set_eof() {
  eof_ = true;
  recno_ = record_count() + 1;
  buf_ = layout().blank_record();
}

Status Table::position_index() {
  if (!index_ || eof_) return Status::Ok();
  Status st = index_->position(key_.key_of(record()), recno_);
  if (st.code() == Status::Code::kNotFound) return index_corrupted();
  if (st.ok()) cursor_ahead_ = false;
  return from_index(st);
}

Status Table::load_index_entry(bool keep) {
  const uint32_t recno = index_->recno();
  // An entry for a record the table does not have is the index's fault.
  if (recno < 1 || recno > record_count()) return index_corrupted();
  CW_RETURN_IF_ERROR(load(recno, keep));
  if (key_.key_of(record()) != index_->key()) return index_corrupted();
  return Status::Ok();
}

Status Table::go_top() { return go_edge(true); }
Status Table::go_bottom() { return go_edge(false); }

// Runs `move` on the cursor of the current order: the attached index's key
// order, or record order.
Status Table::in_order(const std::function<Status(TableOrder&)>& move) {
  if (index_) {
    IndexOrder keys(*index_);
    return from_index(move(keys));
  }
  RecordOrder records(record_count());
  return move(records);
}

// Onto the record the cursor of the current order gave: through the index,
// the record must carry its entry's key.
Status Table::enter(uint32_t recno) { return index_ ? load_index_entry() : load(recno); }

// The first or last record in the current order; an empty table is at its
// end and before its beginning at once.
Status Table::go_edge(bool top) {
  bof_ = false;
  walk_from_top_ = false;
  drop_read_ahead();
  uint32_t at = 0;
  CW_RETURN_IF_ERROR(in_order([&](TableOrder& order) { return order.edge(top, &at); }));
  if (at == 0) {
    set_eof();
    bof_ = true;
    // An empty index of a table with records leaves them all out.
    if (index_ && record_count() > 0) return index_corrupted();
    return Status::Ok();
  }
  CW_RETURN_IF_ERROR(enter(at));
  if (index_) {
    // A walk in key order from the first record counts the entries it
    // passes: one that reaches the end having seen fewer than the table's
    // records found an index that leaves records out.
    walk_from_top_ = top;
    walk_seen_ = 1;
  }
  return Status::Ok();
}

Status Table::skip(long n, long* moved) {
  long m = 0;
  if (n > 0) {
    bof_ = false;
    if (!eof_) CW_RETURN_IF_ERROR(step_ahead(n, &m));
  } else if (n < 0) {
    bof_ = false;
    walk_from_top_ = false;
    drop_read_ahead();
    CW_RETURN_IF_ERROR(settle_cursor());
    if (record_count() == 0) {
      bof_ = true;
    } else {
      uint32_t at = recno_;
      const bool from_end = eof_;
      CW_RETURN_IF_ERROR(in_order([&](TableOrder& order) {
        for (long i = 0; i < -n; ++i) {
          uint32_t prev = 0;
          // One step back from the end is the last record.
          CW_RETURN_IF_ERROR(from_end && i == 0 ? order.edge(false, &prev) : order.step(false, at, &prev));
          if (prev == 0 && !(from_end && i == 0)) {
            // Before the first: stay on it.
            bof_ = true;
            return order.edge(true, &at);
          }
          at = prev;
          ++m;
        }
        return Status::Ok();
      }));
      CW_RETURN_IF_ERROR(enter(at));
    }
  }
  if (moved) *moved = m;
  return Status::Ok();
}

// When a walk has gone on long enough to be read ahead (more steps in a
// row than a screen has rows, so a browse showing a page reads only what it
// shows), a run's first length, and when runs become as long as
// kReadAheadBytes allow: a report over the whole table reads it in a few
// passes of large reads, a table that fits in one run at once. Runs in
// between double.
constexpr uint64_t kStepsBeforeRuns = 32;
constexpr size_t kFirstRunLength = 64;
constexpr uint64_t kStepsBeforeLongRuns = 512;
constexpr size_t kReadAheadBytes = size_t{32} << 20;

void Table::FreeBytes::operator()(char* p) const { std::free(p); }

// The bytes of a run. A long run is read at random once the walk takes its
// records in key order: in pages of 2 MiB, where the system has them, it
// costs the processor far fewer page-table walks than in pages of 4 KiB.
namespace {
char* run_buffer(size_t bytes) {
  constexpr size_t kLargePage = size_t{2} << 20;
  char* p = nullptr;
  if (bytes < 2 * kLargePage) {
    p = static_cast<char*>(std::malloc(bytes));
  } else {
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    p = static_cast<char*>(std::aligned_alloc(kLargePage, rounded));
#ifdef MADV_HUGEPAGE
    if (p) (void)::madvise(p, rounded, MADV_HUGEPAGE);
#endif
  }
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

Status Table::step_ahead(long n, long* moved) {
  long m = 0;
  uint32_t at = recno_;
  bool in_run = false;  // `at` is the run's record run_next_ - 1
  while (m < n) {
    if (run_next_ < run_recnos_.size()) {
      const size_t take = std::min(static_cast<size_t>(n - m), run_recnos_.size() - run_next_);
      run_next_ += take;
      m += static_cast<long>(take);
      at = run_recnos_[run_next_ - 1];
      in_run = true;
      continue;
    }
    if (run_reached_end_) break;
    if (steps_ahead_ + static_cast<uint64_t>(m) >= kStepsBeforeRuns) {
      CW_RETURN_IF_ERROR(read_ahead(at, steps_ahead_ + static_cast<uint64_t>(m)));
      continue;
    }
    CW_RETURN_IF_ERROR(settle_cursor());
    uint32_t next = 0;
    CW_RETURN_IF_ERROR(in_order([&](TableOrder& order) { return order.step(true, at, &next); }));
    if (next == 0) break;
    at = next;
    in_run = false;
    ++m;
  }
  steps_ahead_ += static_cast<uint64_t>(m);
  if (index_) walk_seen_ += static_cast<uint32_t>(m);
  *moved = m;
  if (m < n) {
    const bool walked_all = index_ && walk_from_top_;
    walk_from_top_ = false;
    drop_read_ahead();
    set_eof();
    if (walked_all && walk_seen_ != record_count()) return index_corrupted();
    return Status::Ok();
  }
  return in_run ? enter_from_run(run_next_ - 1) : enter(at);
}

Status Table::read_ahead(uint32_t from, uint64_t walked) {
  const size_t len = static_cast<size_t>(layout().record_length());
  const size_t longest = std::max<size_t>(1, kReadAheadBytes / len);
  if (next_run_length_ == 0) next_run_length_ = kFirstRunLength;
  const bool fits = static_cast<uint64_t>(record_count()) * len <= kReadAheadBytes;
  const size_t want = fits || walked >= kStepsBeforeLongRuns ? longest : std::min(longest, next_run_length_);
  next_run_length_ = std::min(longest, want * 2);
  run_recnos_.clear();
  run_keys_.clear();
  run_next_ = 0;
  // The run follows the index cursor, which must stand on the current
  // record; until the run is read whole, it is somewhere ahead.
  CW_RETURN_IF_ERROR(settle_cursor());
  cursor_ahead_ = true;
  CW_RETURN_IF_ERROR(in_order([&](TableOrder& order) { return order.ahead(from, want, &run_recnos_, &run_keys_); }));
  const size_t got = run_recnos_.size();
  if (got < want) run_reached_end_ = true;
  for (uint32_t r : run_recnos_) {
    // An entry for a record the table does not have is the index's fault.
    if (r < 1 || r > record_count()) {
      run_recnos_.clear();
      return index_corrupted();
    }
  }
  const size_t room = dbf_->scattered_room(got);
  if (room > run_capacity_) {
    run_records_.reset(run_buffer(room));
    run_capacity_ = room;
  }
  run_at_.resize(got);
  Status st = dbf_->read_scattered(run_recnos_.data(), got, run_records_.get(), room, run_at_.data());
  if (!st.ok()) {
    run_recnos_.clear();
    return st;
  }
  // The cursor stands on the run's last entry: where the pointer is once
  // the run is taken to its end.
  cursor_ahead_ = false;
  return Status::Ok();
}

// How many records ahead of the one taken the run's next ones are
// fetched into the processor's cache: they lie anywhere in the run's
// buffer, in file order, while they are taken in the order's.
constexpr size_t kRunPrefetch = 8;

Status Table::enter_from_run(size_t i) {
  const size_t len = static_cast<size_t>(layout().record_length());
  if (i + kRunPrefetch < run_at_.size()) {
    const char* soon = run_records_.get() + run_at_[i + kRunPrefetch];
    for (size_t b = 0; b < len; b += 64) __builtin_prefetch(soon + b);
    __builtin_prefetch(soon + len - 1);
  }
  buf_.assign(run_records_.get() + run_at_[i], len);
  recno_ = run_recnos_[i];
  eof_ = false;
  if (index_) {
    const size_t key_len = static_cast<size_t>(key_.key_length());
    if (!key_.matches(record(), std::string_view(run_keys_).substr(i * key_len, key_len))) return index_corrupted();
  }
  return Status::Ok();
}

void Table::drop_read_ahead() {
  // A run dropped before it was taken to its end left the index cursor
  // on a later entry than the pointer's.
  if (!run_recnos_.empty() || run_reached_end_) cursor_ahead_ = true;
  run_recnos_.clear();
  run_keys_.clear();
  run_next_ = 0;
  run_reached_end_ = false;
  steps_ahead_ = 0;
  next_run_length_ = 0;
  if (run_capacity_ > (size_t{1} << 20)) {
    run_records_.reset();
    run_capacity_ = 0;
  }
}

Status Table::settle_cursor() {
  if (!cursor_ahead_) return Status::Ok();
  if (!index_) {
    cursor_ahead_ = false;
    return Status::Ok();
  }
  return position_index();
}

Status Table::skip_rows(long n, long* moved) {
  long m = 0;
  if (n > 0) {
    if (!eof_) {
      CW_RETURN_IF_ERROR(skip(n, &m));
      if (eof_) CW_RETURN_IF_ERROR(go_bottom());
    }
  } else if (n < 0) {
    CW_RETURN_IF_ERROR(skip(n, &m));
    m = -m;
  }
  *moved = m;
  return Status::Ok();
}

Status Table::go_to(uint32_t recno) {
  bof_ = false;
  walk_from_top_ = false;
  drop_read_ahead();
  if (recno < 1 || recno > record_count()) {
    set_eof();
    return Status::Ok();
  }
  CW_RETURN_IF_ERROR(load(recno));
  return position_index();
}

Status Table::seek(std::string_view prefix, bool* found) {
  if (!index_) return Status::Invalid("seek: " + name_ + ".dbf has no index attached");
  bof_ = false;
  walk_from_top_ = false;
  drop_read_ahead();
  bool f = false;
  if (prefix.empty()) {
    CW_RETURN_IF_ERROR(go_top());
    bof_ = false;
    f = !eof_;
  } else {
    CW_RETURN_IF_ERROR(from_index(index_->seek(prefix, &f)));
    if (f) {
      CW_RETURN_IF_ERROR(load_index_entry(/*keep=*/true));
    } else {
      set_eof();
    }
  }
  found_ = f;
  if (found) *found = f;
  return Status::Ok();
}

Status Table::seek_at_or_after(std::string_view key) {
  if (!index_) return Status::Invalid("seek: " + name_ + ".dbf has no index attached");
  bof_ = false;
  walk_from_top_ = false;
  drop_read_ahead();
  bool f = false;
  CW_RETURN_IF_ERROR(index_->seek(key, &f));
  if (index_->eof()) {
    set_eof();
  } else {
    CW_RETURN_IF_ERROR(load(index_->recno()));
  }
  found_ = f;
  return Status::Ok();
}

Status Table::read_record(uint32_t recno, std::string* bytes) { return dbf_->read_record(recno, bytes); }

// ---- index ----

Status Table::new_stamp(uint32_t* stamp) {
  uint32_t s = 0;
  try {
    std::random_device rd;
    while (s == 0) s = rd();
  } catch (const std::exception&) {
    // No random source: the address of this table and the record count are
    // still unlikely to repeat for another table in the same folder.
    s = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)) ^ (record_count() * 2654435761u) ^ 0x5A17C3E9u;
    if (s == 0) s = 1;
  }
  *stamp = s;
  return Status::Ok();
}

Status Table::collect_keys(SortedKeys* keys) {
  const uint32_t n = record_count();
  const size_t len = static_cast<size_t>(layout().record_length());
  // Reads as large as the heap of the build allows: a quarter of the
  // entries' own bytes, from 16 KiB to 1 MiB.
  const size_t entry_bytes = static_cast<size_t>(n) * (keys->key_length() + 4);
  const size_t read_bytes = std::clamp<size_t>(entry_bytes / 4, 16 * 1024, 1024 * 1024);
  const uint32_t per_read = static_cast<uint32_t>(std::max<size_t>(1, read_bytes / len));
  std::string chunk;
  for (uint32_t first = 1; first <= n; first += per_read) {
    uint32_t count = std::min(per_read, n - first + 1);
    CW_RETURN_IF_ERROR(dbf_->read_records(first, count, &chunk));
    CW_RETURN_IF_ERROR(dbf_->check_flags(first, chunk));
    for (uint32_t i = 0; i < count; ++i) add_key(std::string_view(chunk).substr(i * len, len), keys);
  }
  return Status::Ok();
}

void Table::add_key(std::string_view record, SortedKeys* keys) const {
  char key[KeyExpression::kMaxKeyLength];
  key_.put_key(Record(layout(), record), key);
  keys->add(key);
}

Status Table::rebuild_index(const std::string& path, const KeyExpression& key, SortedKeys* collected, bool settle) {
  if (read_only_) return Status::Invalid(name_ + ".dbf is open for reading only");
  uint32_t stamp = dbf_->stamp();
  if (stamp == 0) CW_RETURN_IF_ERROR(new_stamp(&stamp));
  // The mark first: a crash while the index is being replaced makes the
  // next attach rebuild it again.
  if (!dbf_->index_stale() || dbf_->stamp() != stamp) CW_RETURN_IF_ERROR(dbf_->set_index_state(stamp, true));
  // The old file is about to be replaced: no use making it whole first.
  if (index_) index_->abandon();
  index_.reset();
  index_in_step_ = false;
  key_ = key;
  std::optional<SortedKeys> own;
  SortedKeys* keys_ptr = collected;
  if (keys_ptr == nullptr) {
    own.emplace(static_cast<size_t>(key.key_length()), record_count());
    keys_ptr = &*own;
    CW_RETURN_IF_ERROR(collect_keys(keys_ptr));
  }
  SortedKeys& keys = *keys_ptr;
  keys.sort();
  std::unique_ptr<NtxIndex> idx;
  CW_RETURN_IF_ERROR(with_open_retry(env_.open_errors, base_name_of(path), [&]() {
    return NtxIndex::build_sorted(env_.location->fs(), path, key.text(), key.key_length(), stamp, record_count(),
                                  keys.size(),
                                  NtxIndex::EntryRunWriter([&](uint64_t first, uint64_t n, char* dst) {
                                    keys.put_run(first, n, dst);
                                  }),
                                  &idx);
  }));
  index_ = std::move(idx);
  index_path_ = path;
  index_file_ = base_name_of(path);
  // Within a change (settle false) the table is not committed here: its
  // records count from the caller's commit point, and the mark stays set
  // until close() finds the two files in step.
  if (!settle) {
    index_in_step_ = true;
    return Status::Ok();
  }
  // The table durable up to the records just indexed, then the mark cleared:
  // the two files are in step on disk.
  CW_RETURN_IF_ERROR(commit_table());
  index_in_step_ = true;
  // The mark's clearing need not be synced: all it stands for is durable.
  return dbf_->set_index_state(stamp, false, /*sync=*/false);
}

Status Table::build_index(std::string_view key_expr, std::string_view index_name) {
  drop_read_ahead();
  std::string clean;
  CW_RETURN_IF_ERROR(check_base_name(index_name, &clean));
  KeyExpression key;
  CW_RETURN_IF_ERROR(KeyExpression::parse(key_expr, layout(), &key));
  const std::string file = clean + ".ntx";
  std::string path;
  CW_RETURN_IF_ERROR(with_open_retry(env_.open_errors, file, [&]() {
    bool exists = false;
    return env_.location->resolve(Drive::kDefault, file, &path, &exists);
  }));
  CW_RETURN_IF_ERROR(failed_change(rebuild_index(path, key)));
  return go_top();
}

Status Table::attach_index(std::string_view index_name) {
  std::string clean;
  CW_RETURN_IF_ERROR(check_base_name(index_name, &clean));
  const std::string file = clean + ".ntx";
  detach_index();
  std::string path;
  std::unique_ptr<NtxIndex> idx;
  bool exists = false;
  CW_RETURN_IF_ERROR(with_open_retry(env_.open_errors, file, [&]() {
    return env_.location->resolve(Drive::kDefault, file, &path, &exists);
  }));
  index_file_ = exists ? base_name_of(path) : file;
  // A table that is marked and whose index is missing (a crash before its
  // first index was built, or an index lost since) gets it built below on
  // the key this program uses for it, instead of an open error.
  const bool rebuild_missing =
      !exists && !index_in_step_ && !read_only_ && env_.known_key_expression &&
      !env_.known_key_expression(clean, layout()).empty();
  Status st = Status::Corrupt(kIndexCorrupted);
  if (!rebuild_missing) {
    st = with_open_retry(env_.open_errors, file, [&]() -> Status {
      CW_RETURN_IF_ERROR(env_.location->resolve(Drive::kDefault, file, &path, &exists));
      if (!exists) return Status::NotFound("open " + file + ": no such file", kDosFileNotFound);
      return NtxIndex::open(env_.location->fs(), path, &idx, !read_only_);
    });
    if (!st.ok() && st.code() != Status::Code::kCorrupt) return st;
  }

  if (!index_in_step_) return recover_index(clean, path, st.ok() ? std::move(idx) : nullptr);
  if (!st.ok()) return refused_index();
  if (idx->stamp() == 0 || idx->stamp() != dbf_->stamp()) return refused_index();
  KeyExpression key;
  if (!KeyExpression::parse(idx->key_expr(), layout(), &key).ok() || key.key_length() != idx->key_len()) {
    return refused_index();
  }
  // Same stamp, other record count: the process stopped between writing
  // the table and writing the index. The index is this table's, only
  // behind. The same for one that does not hold an entry for every record
  // it describes: a walk over it would pass records over.
  if (idx->table_records() != record_count() || idx->entry_count() != idx->table_records()) {
    return recover_index(clean, path, std::move(idx));
  }
  index_ = std::move(idx);
  key_ = key;
  index_path_ = path;
  return go_top();
}

// Recovery at open. The index file `found` (null when it is missing or
// could not be read) may not have followed the table's last changes: the
// table's stale mark was found set (a session cut off, a change made
// without the index, a write that failed), or the index is this table's
// but counts other records. It is rebuilt from the table (beside, then
// renamed) on the key it was built on or, when the file was cut off too
// badly to tell, on the key this program uses for that index name; a
// table cut off with records marked deleted first has its pack finished.
Status Table::recover_index(const std::string& index_name, const std::string& path, std::unique_ptr<NtxIndex> found) {
  KeyExpression key;
  bool have_key = found && KeyExpression::parse(found->key_expr(), layout(), &key).ok() &&
                  key.key_length() == found->key_len();
  if (!have_key && env_.known_key_expression) {
    std::string known = env_.known_key_expression(index_name, layout());
    have_key = !known.empty() && KeyExpression::parse(known, layout(), &key).ok();
  }
  if (!have_key) return refused_index();
  found.reset();
  if (!index_in_step_ && cut_off_ && !read_only_) {
    // Deletion is always followed at once by a pack, so deleted records
    // in a table that was cut off (or whose pack failed) are the remains
    // of a delete (or block delete) whose pack never finished: finish it,
    // or a line the user had deleted would come back, and vanish again at
    // the next pack even if edited in between.
    bool rewritten = false;
    CW_RETURN_IF_ERROR(drop_deleted(&rewritten));
  }
  CW_RETURN_IF_ERROR(failed_change(rebuild_index(path, key)));
  return go_top();
}

// An index that does not belong to this table (or cannot be read at all)
// is refused without touching the table: it may be another table's.
Status Table::refused_index() const { return Status::Corrupt(std::string(kIndexCorrupted) + ": " + index_file_); }

void Table::detach_index() {
  drop_read_ahead();
  cursor_ahead_ = false;
  // An index whose close failed is not whole: the table keeps its mark, so
  // the next attach rebuilds it.
  if (index_ && !index_->close().ok()) index_fell_behind();
  index_.reset();
  key_ = KeyExpression();
}

// ---- changes ----

Status Table::begin_change() {
  if (read_only_) return Status::Invalid(name_ + ".dbf is open for reading only");
  walk_from_top_ = false;
  drop_read_ahead();
  const bool indexed = index_ != nullptr || dbf_->stamp() != 0;
  if (indexed && !dbf_->index_stale()) CW_RETURN_IF_ERROR(dbf_->set_index_state(dbf_->stamp(), true));
  if (!index_ && dbf_->stamp() != 0) index_fell_behind();
  return Status::Ok();
}

Status Table::write_current(const std::string& bytes) {
  if (eof_) return Status::Invalid(name_ + ".dbf: no current record");
  if (bytes == buf_) return Status::Ok();
  CW_RETURN_IF_ERROR(begin_change());
  return failed_change(write_current_changed(bytes));
}

Status Table::write_current_changed(const std::string& bytes) {
  std::string old_key;
  if (index_) old_key = key_.key_of(record());
  CW_RETURN_IF_ERROR(dbf_->write_record(recno_, bytes));
  buf_ = bytes;
  if (!index_) return Status::Ok();
  std::string new_key = key_.key_of(record());
  if (new_key == old_key) return Status::Ok();
  Status st = index_->move(old_key, new_key, recno_);
  if (st.code() == Status::Code::kNotFound) st = index_corrupted();
  if (!st.ok()) {
    index_fell_behind();
    return st;
  }
  return position_index();
}

Status Table::append_bytes(const std::string& bytes) {
  CW_RETURN_IF_ERROR(begin_change());
  return failed_change(append_bytes_changed(bytes));
}

Status Table::append_bytes_changed(const std::string& bytes) {
  CW_RETURN_IF_ERROR(dbf_->append_record(bytes));
  recno_ = record_count();
  buf_ = bytes;
  eof_ = false;
  bof_ = false;
  if (!index_) return Status::Ok();
  Status st = index_->insert(key_.key_of(record()), recno_, record_count());
  if (!st.ok()) {
    // The append failed as a whole: the record is not counted (it lies past
    // the counted ones, as a crash would leave it), and the index, which may
    // hold it or not, is rebuilt at the next open.
    dbf_->take_back_appends(recno_ - 1);
    set_eof();
    return st;
  }
  return position_index();
}

void Table::take_back_appends(uint32_t keep) {
  drop_read_ahead();
  if (keep >= record_count()) return;
  index_fell_behind();
  if (index_) {
    // Out of the index too, so that the rest of the session agrees; when that
    // fails the index is broken and refuses all further work, and the next
    // open rebuilds it. A record the change had not indexed yet (a copy
    // stops part-way through its entries) has no entry to remove.
    Status st;
    std::string bytes;
    for (uint32_t r = record_count(); r > keep && st.ok(); --r) {
      st = dbf_->read_record(r, &bytes);
      if (st.ok()) st = index_->remove(key_.key_of(Record(layout(), bytes)), r);
      if (st.code() == Status::Code::kNotFound) st = Status::Ok();
    }
    if (st.ok()) (void)index_->set_table_records(keep);
  }
  dbf_->take_back_appends(keep);
  set_eof();
}

Status Table::append_blank() { return append_bytes(layout().blank_record()); }

Status Table::append_copy(const Record& source) {
  std::string bytes = layout().blank_record();
  CW_RETURN_IF_ERROR(copy_fields(source, &bytes));
  return append_bytes(bytes);
}

Status Table::append_copies(const RecordFeed& next) {
  CW_RETURN_IF_ERROR(begin_change());
  const uint32_t before = record_count();
  const size_t len = static_cast<size_t>(layout().record_length());
  const std::string blank = layout().blank_record();
  std::vector<FieldCopy> map;
  const TableLayout* mapped = nullptr;
  std::string chunk, bytes;
  auto append_all = [&]() -> Status {
    for (;;) {
      const Record* r = nullptr;
      CW_RETURN_IF_ERROR(next(&r));
      if (r == nullptr) break;
      if (&r->layout() != mapped) {
        map = field_map(r->layout());
        mapped = &r->layout();
      }
      bytes = blank;
      CW_RETURN_IF_ERROR(copy_fields(*r, map, &bytes));
      chunk += bytes;
      if (chunk.size() >= kChunkRecords * len) {
        CW_RETURN_IF_ERROR(dbf_->append_records(chunk));
        chunk.clear();
      }
    }
    CW_RETURN_IF_ERROR(dbf_->append_records(chunk));
    const uint32_t after = record_count();
    if (!index_ || after == before) return Status::Ok();
    // Built anew as part of this change: a failure after it must still be
    // able to take the records back, so nothing is committed here.
    if (after - before > before) return rebuild_index(index_path_, key_, nullptr, /*settle=*/false);
    for (uint32_t recno = before + 1; recno <= after; ++recno) {
      CW_RETURN_IF_ERROR(dbf_->read_record(recno, &bytes));
      CW_RETURN_IF_ERROR(index_->insert(key_.key_of(Record(layout(), bytes)), recno, recno));
    }
    return Status::Ok();
  };
  if (Status st = append_all(); !st.ok()) {
    // All or nothing: the records appended so far are taken back.
    take_back_appends(before);
    return failed_change(st);
  }
  if (record_count() == before) return Status::Ok();
  bof_ = false;
  CW_RETURN_IF_ERROR(load(record_count()));
  return index_ ? position_index() : Status::Ok();
}

std::vector<Table::FieldCopy> Table::field_map(const TableLayout& source) const {
  std::vector<FieldCopy> map(static_cast<size_t>(layout().field_count()));
  for (int i = 0; i < layout().field_count(); ++i) {
    const FieldDef& f = layout().field(i);
    int j = source.find(f.name);
    if (j >= 0 && source.field(j).type != f.type) j = -1;
    map[static_cast<size_t>(i)] = {j, j >= 0 && source.field(j) == f};
  }
  return map;
}

Status Table::copy_fields(const Record& source, std::string* bytes) const {
  return copy_fields(source, field_map(source.layout()), bytes);
}

Status Table::copy_fields(const Record& source, const std::vector<FieldCopy>& map, std::string* bytes) const {
  for (int i = 0; i < layout().field_count(); ++i) {
    const FieldDef& f = layout().field(i);
    const FieldCopy& c = map[static_cast<size_t>(i)];
    if (c.from < 0) continue;
    char* at = bytes->data() + layout().offset(i);
    const std::string_view raw = source.raw(c.from);
    std::string value;
    switch (f.type) {
      case kNumericField:
        // A number already stored as this field stores it is copied as it stands.
        if (c.alike && is_stored_number_text(raw, f)) {
          std::memcpy(at, raw.data(), raw.size());
          continue;
        }
        CW_RETURN_IF_ERROR(format_number_field(source.number(c.from), f, &value));
        break;
      case kDateField: value = source.date(c.from).to_dbf(); break;
      default: {
        // The text cut or blank-padded to the width (fit_text), in place.
        const size_t n = std::min(raw.size(), static_cast<size_t>(f.width));
        std::memcpy(at, raw.data(), n);
        std::memset(at + n, ' ', static_cast<size_t>(f.width) - n);
        continue;
      }
    }
    std::memcpy(at, value.data(), value.size());
  }
  return Status::Ok();
}

Status Table::replace(std::string_view field, std::string_view text) {
  RecordDraft draft(layout(), buf_, name_);
  CW_RETURN_IF_ERROR(draft.set(field, text));
  return write_current(draft.bytes());
}

Status Table::replace(std::string_view field, double value) {
  RecordDraft draft(layout(), buf_, name_);
  CW_RETURN_IF_ERROR(draft.set(field, value));
  return write_current(draft.bytes());
}

Status Table::replace(std::string_view field, const Date& value) {
  RecordDraft draft(layout(), buf_, name_);
  CW_RETURN_IF_ERROR(draft.set(field, value));
  return write_current(draft.bytes());
}

Status Table::replace_from(const Record& source) {
  if (eof_) return Status::Invalid(name_ + ".dbf: no current record");
  std::string bytes = buf_;
  CW_RETURN_IF_ERROR(copy_fields(source, &bytes));
  return write_current(bytes);
}

Status Table::delete_record() {
  if (eof_) return Status::Invalid(name_ + ".dbf: no current record");
  std::string bytes = buf_;
  bytes[0] = '*';
  CW_RETURN_IF_ERROR(write_current(bytes));
  last_deleted_ = recno_;
  return Status::Ok();
}

Status Table::recall() {
  if (eof_) return Status::Invalid(name_ + ".dbf: no current record");
  std::string bytes = buf_;
  bytes[0] = ' ';
  return write_current(bytes);
}

Status Table::pack() { return pack({}); }

Status Table::pack(const std::function<bool(const Record&)>& also_drop) {
  if (read_only_) return Status::Invalid(name_ + ".dbf is open for reading only");
  bool rewritten = false;
  // The keys of the records kept are taken as they are written: the new
  // table is read once, not again for its index.
  std::optional<SortedKeys> keys;
  if (index_) keys.emplace(static_cast<size_t>(key_.key_length()), record_count());
  CW_RETURN_IF_ERROR(drop_deleted(&rewritten, also_drop, keys ? &*keys : nullptr));
  if (rewritten && index_) CW_RETURN_IF_ERROR(failed_change(rebuild_index(index_path_, key_, &*keys)));
  return go_top();
}

Status Table::drop_deleted(bool* rewritten, const std::function<bool(const Record&)>& also_drop, SortedKeys* keys) {
  *rewritten = false;
  const uint32_t n = record_count();
  const size_t len = static_cast<size_t>(layout().record_length());
  auto dropped = [&](std::string_view r) { return r[0] == '*' || (also_drop && also_drop(Record(layout(), r))); };
  const uint32_t per_read = static_cast<uint32_t>(std::max<size_t>(1, kPackChunkBytes / len));
  bool any_deleted = false;
  std::string chunk;
  // The record this session last marked deleted, when it still is: no need
  // to read the table up to a deleted record before reading it whole.
  const uint32_t hint = last_deleted_;
  last_deleted_ = 0;
  if (hint >= 1 && hint <= n) {
    CW_RETURN_IF_ERROR(dbf_->read_records(hint, 1, &chunk));
    any_deleted = chunk[0] == '*';
  }
  for (uint32_t first = 1; first <= n && !any_deleted; first += per_read) {
    uint32_t count = std::min(per_read, n - first + 1);
    CW_RETURN_IF_ERROR(dbf_->read_records(first, count, &chunk));
    CW_RETURN_IF_ERROR(dbf_->check_flags(first, chunk));
    for (uint32_t i = 0; i < count; ++i) any_deleted = any_deleted || dropped(std::string_view(chunk).substr(i * len, len));
  }
  if (!any_deleted) return Status::Ok();

  CW_RETURN_IF_ERROR(begin_change());
  // Until the new file is in place the marks are in the table, and only the
  // mark left set has the next open finish the pack: also when the change
  // never returns (N at the open-error prompt ends the program from inside
  // it, and closing the table on the way out must not clear the mark).
  const bool was_in_step = index_in_step_;
  index_fell_behind();
  // The records kept go to the new file in runs straight from the chunk
  // read, each run as many records in a row as are kept.
  uint32_t next = 1, chunk_first = 1, chunk_count = 0;
  DbfFile::RecordRuns kept = [&](std::string_view* run, bool* got) -> Status {
    for (;;) {
      if (next > n) {
        *got = false;
        return Status::Ok();
      }
      if (next >= chunk_first + chunk_count) {
        chunk_first = next;
        chunk_count = std::min(per_read, n - next + 1);
        CW_RETURN_IF_ERROR(dbf_->read_records(chunk_first, chunk_count, &chunk));
        CW_RETURN_IF_ERROR(dbf_->check_flags(chunk_first, chunk));
      }
      const std::string_view all(chunk);
      const uint32_t end = chunk_first + chunk_count;
      // Past the dropped records, then up to the next one dropped (each
      // record is asked once).
      uint32_t from = 0, to = end;
      for (; next < end; ++next) {
        const std::string_view r = all.substr((next - chunk_first) * len, len);
        if (dropped(r)) {
          if (from == 0) continue;
          to = next++;
          break;
        }
        if (from == 0) from = next;
        if (keys) add_key(r, keys);
      }
      if (from == 0) continue;
      *run = all.substr((from - chunk_first) * len, static_cast<size_t>(to - from) * len);
      *got = true;
      return Status::Ok();
    }
  };
  std::unique_ptr<DbfFile> fresh;
  const std::string path = dbf_->path();
  // The records are read from the old file, so what it holds must be the
  // table: the pack's own copy is complete even if it is cut off.
  Status st = with_open_retry(env_.open_errors, name_ + ".dbf", [&]() {
    next = 1;
    chunk_first = 1;
    chunk_count = 0;
    fresh.reset();
    if (keys) *keys = SortedKeys(keys->key_length(), n);
    return DbfFile::write_new(env_.location->fs(), path, layout(), dbf_->stamp(), dbf_->index_stale(),
                              env_.clock->today(), kept, &fresh);
  });
  // The old handle goes only once the new file is in its place (even when
  // making that durable failed): until the rename it was the table.
  if (fresh) {
    dbf_ = std::move(fresh);
    *rewritten = true;
    if (recno_ > record_count()) set_eof();
  }
  // Without an index to rebuild, a table written whole is in step again.
  if (st.ok() && !index_) index_in_step_ = was_in_step;
  return failed_change(st);
}

Status Table::scan(const std::function<Status(const Record&)>& visit) {
  const uint32_t n = record_count();
  const size_t len = static_cast<size_t>(layout().record_length());
  std::string chunk;
  for (uint32_t first = 1; first <= n; first += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, n - first + 1);
    CW_RETURN_IF_ERROR(dbf_->read_records(first, count, &chunk));
    CW_RETURN_IF_ERROR(dbf_->check_flags(first, chunk));
    for (uint32_t i = 0; i < count; ++i) {
      const Record r(layout(), std::string_view(chunk).substr(i * len, len));
      if (!r.deleted()) CW_RETURN_IF_ERROR(visit(r));
    }
  }
  return Status::Ok();
}

Status Table::rewrite(const std::vector<std::string>& records) {
  if (read_only_) return Status::Invalid(name_ + ".dbf is open for reading only");
  const size_t len = static_cast<size_t>(layout().record_length());
  for (const auto& r : records) {
    if (r.size() != len || (r[0] != ' ' && r[0] != '*')) return Status::Invalid(name_ + ".dbf: not a record of this table");
  }
  CW_RETURN_IF_ERROR(begin_change());
  size_t next = 0;
  DbfFile::RecordSource source = [&](std::string* rec, bool* got) -> Status {
    *got = next < records.size();
    if (*got) *rec = records[next++];
    return Status::Ok();
  };
  std::unique_ptr<DbfFile> fresh;
  const std::string path = dbf_->path();
  Status st = with_open_retry(env_.open_errors, name_ + ".dbf", [&]() {
    next = 0;
    fresh.reset();
    return DbfFile::write_new(env_.location->fs(), path, layout(), dbf_->stamp(), dbf_->index_stale(),
                              env_.clock->today(), source, &fresh);
  });
  // As for a pack: the old handle goes only once the new file is in its
  // place, even when making that durable failed.
  if (fresh) dbf_ = std::move(fresh);
  CW_RETURN_IF_ERROR(failed_change(st));
  if (index_) CW_RETURN_IF_ERROR(failed_change(rebuild_index(index_path_, key_)));
  return go_top();
}

Status Table::for_each(const std::function<Status(Table&)>& visit) {
  CW_RETURN_IF_ERROR(go_top());
  while (!eof_) {
    CW_RETURN_IF_ERROR(visit(*this));
    CW_RETURN_IF_ERROR(skip(1));
  }
  return Status::Ok();
}

}  // namespace cw::data
