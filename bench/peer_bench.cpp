// The data engine side by side with its peers, in one process: SQLite (the
// usual embedded store), shapelib (a plain dBASE reader) and floors (the
// least work any engine must do: read the bytes, sort, write the bytes).
//
// Every workload runs on estimate-line records of 183 bytes (the estimate
// detail table's fields) keyed by phase + cost code, at 10k, 100k and 1M
// records. Each round loads fresh data and runs every workload on every
// system; the order of the systems alternates from round to round, and the
// figure shown is the median over the rounds. The ratio is engine time
// divided by peer time (above 1 = the engine is slower).
//
// Usage: peer_bench [--dir D] [--rounds R] [--big-rounds R] [sizes...]
//   default sizes 10000 100000 1000000; R rounds (5) below 1M, big-rounds (3) at 1M.
#include <fcntl.h>
#include <shapefil.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bench/bench_stats.h"
#include "schema/layouts.h"
#include "data/ntx_index.h"
#include "data/record.h"
#include "data/table.h"
#include "data/work_areas.h"
#include "estimate/line_values.h"

// ---- heap use of the engine: every operator new of the process is counted ----

namespace {
std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};
}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  size_t live = g_live.fetch_add(n) + n;
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}
// The replaced delete frees what the replaced new took from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Inlined into a delete of a known object, GCC sees the step back to the
// size word as outside that object.
#pragma GCC diagnostic ignored "-Warray-bounds"
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live.fetch_sub(*reinterpret_cast<size_t*>(base));
  std::free(base);
}
#pragma GCC diagnostic pop
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;
using cw::data::FieldDef;
using cw::data::Record;
using cw::data::Status;
using cw::data::Table;
using cw::data::TableLayout;
using Clock = std::chrono::steady_clock;

double secs_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void must(const Status& st, const char* what) {
  if (!st.ok()) {
    std::fprintf(stderr, "peer_bench: %s: %s\n", what, st.message().c_str());
    std::exit(1);
  }
}

void must_sql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "peer_bench: sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

void must_true(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "peer_bench: %s\n", what);
    std::exit(1);
  }
}

// ---- the data ----

struct Line {
  std::string phase, phasedesc, costcode, trade, descript, compute, unit, notes;
  double length, width, height, qty, unitcost;
  int deprec;
};

constexpr int kPhases = 50;

std::string code_of(uint32_t v) {
  static const char* kChars = "0123456789ABCDEFGHJKLMNPRSTUVWXY";
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = kChars[(v >> (5 * i)) & 31];
  return s;
}

std::string phase_of(uint32_t p) {
  char b[3];
  std::snprintf(b, sizeof b, "%02u", p % 100);
  return b;
}

std::vector<Line> make_lines(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Line> lines(n);
  for (size_t i = 0; i < n; ++i) {
    Line& l = lines[i];
    uint32_t p = 1 + rng() % kPhases;
    l.phase = phase_of(p);
    l.phasedesc = "ROOM " + l.phase + " KITCHEN";
    l.costcode = code_of(rng());
    l.trade = phase_of(rng() % 40);
    l.descript = "REMOVE AND REPLACE DRYWALL " + std::to_string(i % 977);
    l.length = static_cast<double>(rng() % 20000) / 100.0;
    l.width = static_cast<double>(rng() % 20000) / 100.0;
    l.height = 8.0;
    l.compute = "1";
    l.qty = static_cast<double>(rng() % 100000) / 100.0;
    l.unit = "SF";
    l.unitcost = static_cast<double>(rng() % 1000000) / 100.0;
    l.deprec = static_cast<int>(rng() % 100);
    l.notes = "NOTE " + std::to_string(i);
  }
  return lines;
}

// The dBASE record bytes of a line in the estimate detail layout.
std::string record_bytes(const TableLayout& layout, const Line& l) {
  std::string b = layout.blank_record();
  auto put_text = [&](const char* name, const std::string& v) {
    int f = layout.find(name);
    b.replace(static_cast<size_t>(layout.offset(f)), static_cast<size_t>(layout.field(f).width),
              cw::data::fit_text(v, static_cast<size_t>(layout.field(f).width)));
  };
  auto put_num = [&](const char* name, double v) {
    int f = layout.find(name);
    std::string t;
    must(cw::data::format_number_field(v, layout.field(f), &t), "format");
    b.replace(static_cast<size_t>(layout.offset(f)), t.size(), t);
  };
  put_text("PHASE", l.phase);
  put_text("PHASEDESC", l.phasedesc);
  put_text("COSTCODE", l.costcode);
  put_text("TRADE", l.trade);
  put_text("DESCRIPT", l.descript);
  put_num("LENGTH", l.length);
  put_num("WIDTH", l.width);
  put_num("HEIGHT", l.height);
  put_text("COMPUTE", l.compute);
  put_num("QTY", l.qty);
  put_text("UNIT", l.unit);
  put_num("UNITCOST", l.unitcost);
  put_num("DEPREC", l.deprec);
  put_text("NOTES", l.notes);
  return b;
}

uint32_t estimate_record_length() { return static_cast<uint32_t>(cw::data::estimate_layout().record_length()); }

// ---- timing ----

struct Figure {
  std::vector<double> engine, peer;
  void add(double e, double p) {
    engine.push_back(e);
    peer.push_back(p);
  }
};

using cw::bench::median;

// Runs a and b in the order the round asks for and returns their times.
std::pair<double, double> pair_run(int round, const std::function<void()>& a, const std::function<void()>& b) {
  double ta = 0, tb = 0;
  auto run = [](const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    return secs_since(t0);
  };
  if (round % 2 == 0) {
    ta = run(a);
    tb = run(b);
  } else {
    tb = run(b);
    ta = run(a);
  }
  return {ta, tb};
}

// ---- files ----

// A buffer whose bytes are never filled before the read overwrites them:
// the floors pay for the read, not for clearing memory first.
struct RawBuffer {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  explicit RawBuffer(size_t n) : bytes(new char[n]), size(n) {}
  char* data() { return bytes.get(); }
};

size_t read_at(int fd, char* dst, size_t n, off_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, dst + done, n - done, at + static_cast<off_t>(done));
    must_true(r >= 0, "read");
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

struct DbfShape {
  uint32_t records = 0, header_len = 0, record_len = 0;
};

DbfShape shape_of(const char* h) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(h);
  DbfShape d;
  d.records = u[4] | (u[5] << 8) | (u[6] << 16) | (static_cast<uint32_t>(u[7]) << 24);
  d.header_len = u[8] | (u[9] << 8);
  d.record_len = u[10] | (u[11] << 8);
  return d;
}

// Streams a .dbf: the header bytes once, then its records in reads of about
// 1 MiB into one reused buffer: the least a pass over a table costs.
constexpr size_t kStreamBytes = 1 << 20;
void stream_table(const std::string& path, const std::function<void(const std::string& header)>& on_header,
                  const std::function<void(const char* recs, uint32_t first, uint32_t count)>& on_records) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  must_true(fd >= 0, "open for reading");
  char head[32];
  must_true(read_at(fd, head, 32, 0) == 32, "table header");
  const DbfShape d = shape_of(head);
  std::string header(d.header_len, '\0');
  must_true(read_at(fd, header.data(), d.header_len, 0) == d.header_len, "table header");
  on_header(header);
  const uint32_t per_read = static_cast<uint32_t>(std::max<size_t>(1, kStreamBytes / d.record_len));
  RawBuffer buf(static_cast<size_t>(per_read) * d.record_len);
  for (uint32_t first = 0; first < d.records; first += per_read) {
    const uint32_t count = std::min(per_read, d.records - first);
    const size_t want = static_cast<size_t>(count) * d.record_len;
    must_true(read_at(fd, buf.data(), want, d.header_len + static_cast<off_t>(first) * d.record_len) == want,
              "table records");
    on_records(buf.data(), first, count);
  }
  ::close(fd);
}

// Reads a whole file into an unfilled buffer.
RawBuffer read_whole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  must_true(fd >= 0, "open for reading");
  struct stat st;
  ::fstat(fd, &st);
  RawBuffer buf(static_cast<size_t>(st.st_size));
  must_true(read_at(fd, buf.data(), buf.size, 0) == buf.size, "read");
  ::close(fd);
  return buf;
}

void write_all(int fd, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, data + done, n - done);
    must_true(w > 0, "write");
    done += static_cast<size_t>(w);
  }
}

// Makes a file copied for a floor durable before the floor is timed, so
// that writing it back is not charged to the floor.
void sync_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  must_true(fd >= 0 && ::fsync(fd) == 0, "sync a copy");
  ::close(fd);
}

// A file written beside `path`, synced and renamed into place, the folder
// synced: the least a crash-safe whole-file write costs.
class SafeWrite {
 public:
  explicit SafeWrite(std::string path) : path_(std::move(path)), tmp_(path_ + ".tmp") {
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    must_true(fd_ >= 0, "open for writing");
  }
  void write(const char* data, size_t n) { write_all(fd_, data, n); }
  void finish() {
    must_true(::fdatasync(fd_) == 0, "sync");
    ::close(fd_);
    must_true(::rename(tmp_.c_str(), path_.c_str()) == 0, "rename");
    int dfd = ::open(fs::path(path_).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      (void)::fsync(dfd);
      ::close(dfd);
    }
  }

 private:
  std::string path_, tmp_;
  int fd_ = -1;
};

// ---- floors ----

// The key of an estimate line as the engine sorts it (data/sorted_keys.h):
// the key bytes high and the record number in the low 32 bits of one
// 16-byte number, so the floor sorts the same representation.
using PackedEntry = unsigned __int128;

PackedEntry pack_entry(const char* rec, size_t phase_at, size_t code_at, uint32_t recno) {
  unsigned __int128 v = 0;
  for (int j = 0; j < 2; ++j) v = (v << 8) | static_cast<unsigned char>(rec[phase_at + static_cast<size_t>(j)]);
  for (int j = 0; j < 4; ++j) v = (v << 8) | static_cast<unsigned char>(rec[code_at + static_cast<size_t>(j)]);
  v <<= 8 * 6;  // 12 key bytes, as the engine packs them
  return (v << 32) | recno;
}

struct KeyPlaces {
  size_t phase_at, code_at;
};

KeyPlaces key_places() {
  const TableLayout& layout = cw::data::estimate_layout();
  return {static_cast<size_t>(layout.offset(layout.find("PHASE"))),
          static_cast<size_t>(layout.offset(layout.find("COSTCODE")))};
}

// Sorts the packed entries and writes as many 1024-byte pages as the
// engine's index holds (leaves of 101 entries, branches of 72) beside
// `out_path`, synced and renamed. The sorted entries stay in `entries` for
// the cross-check.
void floor_write_index(std::vector<PackedEntry>& entries, const std::string& out_path) {
  std::sort(entries.begin(), entries.end());
  const size_t n = entries.size();
  const size_t leaves = (n + 100) / 101;
  size_t branches = 0;
  for (size_t level = leaves; level > 1; level = (level + 72) / 73) branches += (level + 72) / 73;
  constexpr size_t kPage = 1024, kBatch = 64;
  RawBuffer pages(kPage * kBatch);
  SafeWrite out(out_path);
  std::memset(pages.data(), 0, kPage);
  out.write(pages.data(), kPage);  // the header page
  size_t in_batch = 0;
  auto flush = [&] {
    out.write(pages.data(), in_batch * kPage);
    in_batch = 0;
  };
  for (size_t leaf = 0; leaf < leaves; ++leaf) {
    char* page = pages.data() + in_batch * kPage;
    const size_t from = leaf * 101, count = std::min<size_t>(101, n - from);
    std::memset(page, 0, 12);
    for (size_t i = 0; i < count; ++i) {
      const PackedEntry v = entries[from + i];
      char* dst = page + 12 + i * 10;
      for (size_t j = 0; j < 6; ++j) dst[j] = static_cast<char>(static_cast<unsigned>(v >> (32 + 8 * (11 - j))) & 0xFF);
      const uint32_t recno = static_cast<uint32_t>(v);
      std::memcpy(dst + 6, &recno, 4);
    }
    std::memset(page + 12 + count * 10, 0, kPage - 12 - count * 10);
    if (++in_batch == kBatch) flush();
  }
  for (size_t b = 0; b < branches; ++b) {
    std::memset(pages.data() + in_batch * kPage, 0, kPage);
    if (++in_batch == kBatch) flush();
  }
  flush();
  out.finish();
}

// The index-build floor: stream the table, pack each record's key with its
// number, sort, write the pages.
std::vector<PackedEntry> floor_index_build(const std::string& dbf_path, const std::string& out_path) {
  const KeyPlaces at = key_places();
  std::vector<PackedEntry> entries;
  stream_table(
      dbf_path, [&](const std::string& header) { entries.reserve(shape_of(header.data()).records); },
      [&](const char* recs, uint32_t first, uint32_t count) {
        const uint32_t rlen = estimate_record_length();
        for (uint32_t i = 0; i < count; ++i) {
          entries.push_back(pack_entry(recs + static_cast<size_t>(i) * rlen, at.phase_at, at.code_at, first + i + 1));
        }
      });
  floor_write_index(entries, out_path);
  return entries;
}

// The delete + pack floor: one streaming pass that writes the table anew
// without record `victim` (synced and renamed) and takes the kept records'
// keys, then the index written from them.
std::vector<PackedEntry> floor_delete_pack(const std::string& dbf_path, uint32_t victim, const std::string& out_dbf,
                                           const std::string& out_ntx) {
  const KeyPlaces at = key_places();
  const uint32_t rlen = estimate_record_length();
  std::vector<PackedEntry> entries;
  SafeWrite out(out_dbf);
  uint32_t kept = 0;
  stream_table(
      dbf_path,
      [&](const std::string& header) {
        std::string h = header;
        const uint32_t n = shape_of(h.data()).records - 1;
        for (int i = 0; i < 4; ++i) h[4 + static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
        out.write(h.data(), h.size());
        entries.reserve(n);
      },
      [&](const char* recs, uint32_t first, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
          if (first + i + 1 == victim) {
            out.write(recs, static_cast<size_t>(i) * rlen);
            out.write(recs + static_cast<size_t>(i + 1) * rlen, static_cast<size_t>(count - i - 1) * rlen);
            for (uint32_t k = 0; k < count; ++k) {
              if (k == i) continue;
              entries.push_back(pack_entry(recs + static_cast<size_t>(k) * rlen, at.phase_at, at.code_at, ++kept));
            }
            return;
          }
        }
        out.write(recs, static_cast<size_t>(count) * rlen);
        for (uint32_t k = 0; k < count; ++k) {
          entries.push_back(pack_entry(recs + static_cast<size_t>(k) * rlen, at.phase_at, at.code_at, ++kept));
        }
      });
  out.write("\x1a", 1);
  out.finish();
  floor_write_index(entries, out_ntx);
  return entries;
}

// The streaming floor of a walk that sums a field: read the table in large
// reads and parse QTY of every record.
double floor_scan(const std::string& dbf_path) {
  const TableLayout& layout = cw::data::estimate_layout();
  const int f = layout.find("QTY");
  const size_t at = static_cast<size_t>(layout.offset(f)), w = static_cast<size_t>(layout.field(f).width);
  const uint32_t rlen = estimate_record_length();
  double sum = 0;
  stream_table(
      dbf_path, [](const std::string&) {},
      [&](const char* recs, uint32_t, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
          const char* p = recs + static_cast<size_t>(i) * rlen + at;
          const char* e = p + w;
          while (p < e && *p == ' ') ++p;
          double v = 0;
          std::from_chars(p, e, v);
          sum += v;
        }
      });
  return sum;
}

// ---- SQLite ----

class Sql {
 public:
  explicit Sql(const std::string& path) {
    must_true(sqlite3_open(path.c_str(), &db_) == SQLITE_OK, "sqlite open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
  }
  ~Sql() {
    for (auto& [_, s] : stmts_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void exec(const char* sql) { must_sql(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql); }
  sqlite3_stmt* stmt(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
      sqlite3_reset(it->second);
      return it->second;
    }
    sqlite3_stmt* s = nullptr;
    must_sql(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_, sql);
    stmts_[sql] = s;
    return s;
  }
  sqlite3* db() { return db_; }
  void text(sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC); }
  void step_done(sqlite3_stmt* s) { must_sql(sqlite3_step(s), db_, "step"); }

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> stmts_;
};

constexpr const char* kSqlInsert =
    "INSERT INTO lines VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)";

void sql_insert(Sql& sql, const Line& l) {
  sqlite3_stmt* s = sql.stmt(kSqlInsert);
  sql.text(s, 1, l.phase);
  sql.text(s, 2, l.phasedesc);
  sql.text(s, 3, l.costcode);
  sql.text(s, 4, l.trade);
  sql.text(s, 5, l.descript);
  sqlite3_bind_double(s, 6, l.length);
  sqlite3_bind_double(s, 7, l.width);
  sqlite3_bind_double(s, 8, l.height);
  sql.text(s, 9, l.compute);
  sqlite3_bind_double(s, 10, l.qty);
  sql.text(s, 11, l.unit);
  sqlite3_bind_double(s, 12, l.unitcost);
  sqlite3_bind_int(s, 13, l.deprec);
  sql.text(s, 14, l.notes);
  sql.step_done(s);
}

// ---- the engine ----

struct Engine {
  cw::data::PosixFileSystem fs;
  cw::data::DataLocation location;
  cw::SystemClock clock;
  cw::data::TableEnv env;
  explicit Engine(const std::string& dir) : location(fs, dir) {
    env.location = &location;
    env.clock = &clock;
    env.known_key_expression = cw::data::standard_key_expression;
  }
  std::unique_ptr<Table> open(const char* name, bool with_index) {
    std::unique_ptr<Table> t;
    must(Table::open(env, name, false, &t), "open table");
    if (with_index) must(t->attach_index(name), "attach index");
    return t;
  }
};

// Adds a line as the line form saves it (estimate/line_values.h): the
// values put together in a draft record, appended in one step.
void engine_add_line(Table& t, const Line& l) {
  cw::estimate::LineValues v;
  v.phase = l.phase;
  v.phase_desc = l.phasedesc;
  v.costcode = l.costcode;
  v.trade = l.trade;
  v.descript = l.descript;
  v.length = l.length;
  v.width = l.width;
  v.height = l.height;
  v.compute = l.compute;
  v.qty = l.qty;
  v.unit = l.unit;
  v.unitcost = l.unitcost;
  v.deprec = l.deprec;
  v.notes = l.notes;
  must(cw::estimate::append_line(t, v), "append line");
}

// ---- the workloads ----

enum Row {
  kBulkLoad,
  kIndexBuildFloor,
  kIndexBuildSql,
  kSeekExact,
  kSeekPrefix,
  kScanShp,
  kScanFloor,
  kAddOff,
  kAddFull,
  kAddFloor,
  kReplaceKey,
  kReplaceFull,
  kDeletePack,
  kRowCount
};

struct RowInfo {
  const char* name;
  const char* unit;  // per op
  double scale;      // seconds to unit
  const char* goal;
};

const RowInfo kRows[kRowCount] = {
    {"bulk load / SQLite (1 txn, WAL, sync OFF)", "ms", 1e3, "<= 0.5"},
    {"index build / floor (packed keys+sort+write)", "ms", 1e3, "<= 1.2"},
    {"index build / SQLite CREATE INDEX", "ms", 1e3, "< 1"},
    {"exact-key seek / SQLite SELECT", "us", 1e6, "<= 0.5"},
    {"prefix seek (phase) / SQLite SELECT", "us", 1e6, "<= 0.5"},
    {"ordered scan sum / shapelib record order", "ms", 1e3, "<= 0.7"},
    {"ordered scan sum / streaming floor (read+parse)", "ms", 1e3, "<= 3"},
    {"add a line, no commit / SQLite autocommit sync OFF", "us", 1e6, "<= 1"},
    {"add a line + commit / SQLite WAL sync FULL", "us", 1e6, "<= 0.6"},
    {"add a line + commit / floor (record+count, 1 sync)", "us", 1e6, ""},
    {"replace indexed key / SQLite UPDATE sync OFF", "us", 1e6, "<= 0.5"},
    {"replace key + commit / SQLite UPDATE sync FULL", "us", 1e6, ""},
    {"delete one + pack / floor (one pass+index floor)", "ms", 1e3, "<= 1.2"},
};

struct SizeResult {
  size_t n = 0;
  int rounds = 0;
  Figure fig[kRowCount];
  double peak_mib = 0, entries_mib = 0, sql_index_mib = 0;
};

constexpr int kSeeks = 20000;
constexpr int kAdds = 100;
constexpr int kReplaces = 1000;

// Every record's phase + cost code in record order, as the engine holds them.
std::string engine_keys(Table& t) {
  std::string keys;
  keys.reserve(static_cast<size_t>(t.record_count()) * 6);
  const int phase = t.layout().find("PHASE"), code = t.layout().find("COSTCODE");
  for (uint32_t r = 1; r <= t.record_count(); ++r) {
    std::string bytes;
    must(t.read_record(r, &bytes), "read record");
    Record rec(t.layout(), bytes);
    keys += rec.text(phase);
    keys += rec.text(code);
  }
  return keys;
}

// The same from SQLite, in rowid order.
std::string sql_keys(Sql& sql) {
  std::string keys;
  sqlite3_stmt* s = sql.stmt("SELECT phase, costcode FROM lines ORDER BY rowid");
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    keys += cw::data::fit_text(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), 2);
    keys += cw::data::fit_text(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), 4);
  }
  must_sql(rc, sql.db(), "keys");
  sqlite3_reset(s);
  return keys;
}

// The record numbers of an index in key order.
std::vector<uint32_t> index_order(cw::data::NtxIndex& ix) {
  std::vector<uint32_t> order;
  order.reserve(ix.entry_count());
  for (must(ix.first(), "first"); !ix.eof(); must(ix.next(), "next")) order.push_back(ix.recno());
  return order;
}

void same_order(cw::data::NtxIndex& ix, const std::vector<PackedEntry>& floor, const char* what) {
  const std::vector<uint32_t> order = index_order(ix);
  bool same = order.size() == floor.size();
  for (size_t i = 0; same && i < order.size(); ++i) same = order[i] == static_cast<uint32_t>(floor[i]);
  must_true(same, what);
}

bool sums_agree(double a, double b) { return std::abs(a - b) < 1e-6 * std::max(1.0, std::abs(b)); }

// Bytes of a file from `from` on.
std::string file_tail(const std::string& path, size_t from) {
  RawBuffer b = read_whole(path);
  must_true(b.size >= from, "file shorter than its header");
  return std::string(b.data() + from, b.size - from);
}

off_t file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

SizeResult run_size(const std::string& dir, size_t n, int rounds) {
  SizeResult res;
  res.n = n;
  res.rounds = rounds;
  const TableLayout& layout = cw::data::estimate_layout();
  const std::vector<Line> lines = make_lines(n, 1);
  const std::vector<Line> extra = make_lines(kAdds, 2);
  std::vector<std::string> bytes;
  bytes.reserve(n);
  for (const Line& l : lines) bytes.push_back(record_bytes(layout, l));

  Engine eng(dir);
  const std::string dbf = dir + "/LINES.dbf", ntx = dir + "/LINES.ntx";
  const std::string db_path = dir + "/lines.sqlite";
  const int qty = layout.find("QTY");
  std::mt19937 rng(42);

  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "  %zu records, round %d of %d\n", n, round + 1, rounds);
    fs::remove(db_path);
    fs::remove(db_path + "-wal");
    fs::remove(db_path + "-shm");
    Sql sql(db_path);
    sql.exec(
        "CREATE TABLE lines (phase TEXT, phasedesc TEXT, costcode TEXT, trade TEXT, descript TEXT, "
        "length REAL, width REAL, height REAL, compute TEXT, qty REAL, unit TEXT, unitcost REAL, "
        "deprec INTEGER, notes TEXT)");

    // Bulk load.
    auto [tl, ts] = pair_run(
        round,
        [&] {
          std::unique_ptr<Table> t;
          must(Table::create(eng.env, "LINES", layout, &t), "create");
          // As copying lines between estimates does (WorkAreas::append_from).
          size_t next = 0;
          std::optional<Record> r;
          must(t->append_copies([&](const Record** out) {
                 *out = nullptr;
                 if (next < bytes.size()) {
                   r.emplace(layout, bytes[next++]);
                   *out = &*r;
                 }
                 return Status::Ok();
               }),
               "append");
          must(t->close(), "close");
        },
        [&] {
          sql.exec("BEGIN");
          for (const Line& l : lines) sql_insert(sql, l);
          sql.exec("COMMIT");
        });
    res.fig[kBulkLoad].add(tl, ts);
    {
      std::unique_ptr<Table> t = eng.open("LINES", false);
      must_true(engine_keys(*t) == sql_keys(sql), "bulk loads disagree");
    }

    // Index build against the floor and SQLite's CREATE INDEX. The engine
    // replaces the index file the round before left (none in the first
    // round); the floor replaces a copy of it, since putting a new file in
    // the place of an old one frees the old one's blocks.
    double t_engine = 0, t_floor = 0, t_sql = 0;
    {
      if (fs::exists(ntx)) {
        fs::copy_file(ntx, dir + "/FLOOR.ntx", fs::copy_options::overwrite_existing);
        sync_file(dir + "/FLOOR.ntx");
      }
      std::unique_ptr<Table> t = eng.open("LINES", false);
      std::vector<PackedEntry> floor_entries;
      auto run_engine = [&] {
        size_t live = g_live.load();
        g_peak.store(live);
        auto t0 = Clock::now();
        must(t->build_index(cw::data::kEstimateKey, "LINES"), "build index");
        t_engine = secs_since(t0);
        res.peak_mib = static_cast<double>(g_peak.load() - live) / (1024.0 * 1024.0);
      };
      auto run_floor = [&] {
        auto t0 = Clock::now();
        floor_entries = floor_index_build(dbf, dir + "/FLOOR.ntx");
        t_floor = secs_since(t0);
      };
      auto run_sql = [&] {
        sqlite3_int64 cur = 0, hi = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &cur, &hi, 1);
        auto t0 = Clock::now();
        sql.exec("CREATE INDEX lines_key ON lines (phase, costcode)");
        t_sql = secs_since(t0);
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &cur, &hi, 0);
        res.sql_index_mib = static_cast<double>(hi) / (1024.0 * 1024.0);
      };
      if (round % 2 == 0) {
        run_engine();
        run_floor();
        run_sql();
      } else {
        run_sql();
        run_floor();
        run_engine();
      }
      // The floor wrote as many pages as the engine, in the same order.
      must_true(file_size(dir + "/FLOOR.ntx") == file_size(ntx), "index floor and engine differ in size");
      same_order(*t->index(), floor_entries, "index build and its floor disagree");
      res.entries_mib = static_cast<double>(floor_entries.size() * 10) / (1024.0 * 1024.0);
      must(t->close(), "close");
      fs::remove(dir + "/FLOOR.ntx");
    }
    res.fig[kIndexBuildFloor].add(t_engine, t_floor);
    res.fig[kIndexBuildSql].add(t_engine, t_sql);

    // Seeks: exact keys and phases of existing lines. Each statement is
    // reset as soon as its row is read, so SQLite holds no read
    // transaction between seeks.
    std::vector<size_t> picks(kSeeks);
    for (size_t& p : picks) p = rng() % n;
    double sum_e = 0, sum_s = 0;
    {
      std::unique_ptr<Table> t = eng.open("LINES", true);
      auto [te, tq] = pair_run(
          round,
          [&] {
            for (size_t p : picks) {
              bool found = false;
              must(t->seek(lines[p].phase + lines[p].costcode, &found), "seek");
              sum_e += t->record().number(qty);
            }
          },
          [&] {
            for (size_t p : picks) {
              sqlite3_stmt* s =
                  sql.stmt("SELECT qty FROM lines WHERE phase=?1 AND costcode=?2 ORDER BY phase, costcode LIMIT 1");
              sql.text(s, 1, lines[p].phase);
              sql.text(s, 2, lines[p].costcode);
              must_sql(sqlite3_step(s), sql.db(), "select");
              sum_s += sqlite3_column_double(s, 0);
              sqlite3_reset(s);
            }
          });
      res.fig[kSeekExact].add(te / kSeeks, tq / kSeeks);
      must_true(sums_agree(sum_e, sum_s), "exact seeks disagree");

      sum_e = sum_s = 0;
      auto [pe, pq] = pair_run(
          round,
          [&] {
            for (size_t p : picks) {
              bool found = false;
              must(t->seek(lines[p].phase, &found), "seek");
              sum_e += t->record().number(qty);
            }
          },
          [&] {
            for (size_t p : picks) {
              sqlite3_stmt* s = sql.stmt("SELECT qty FROM lines WHERE phase=?1 ORDER BY phase, costcode LIMIT 1");
              sql.text(s, 1, lines[p].phase);
              must_sql(sqlite3_step(s), sql.db(), "select");
              sum_s += sqlite3_column_double(s, 0);
              sqlite3_reset(s);
            }
          });
      res.fig[kSeekPrefix].add(pe / kSeeks, pq / kSeeks);
      must_true(sums_agree(sum_e, sum_s), "prefix seeks disagree");
      must(t->close(), "close");
    }

    // Ordered scan summing a field, against shapelib's record-order read and
    // the streaming floor.
    double s_engine = 0, s_shp = 0, s_floor = 0;
    auto engine_scan = [&] {
      s_engine = 0;
      std::unique_ptr<Table> t;
      must(Table::open(eng.env, "LINES", true, &t), "open");
      must(t->attach_index("LINES"), "attach");
      const int f = t->layout().find("QTY");
      for (must(t->go_top(), "top"); !t->eof(); must(t->skip(1), "skip")) s_engine += t->record().number(f);
      must(t->close(), "close");
    };
    auto [ce, cs] = pair_run(round, engine_scan, [&] {
      s_shp = 0;
      DBFHandle h = DBFOpen(dbf.c_str(), "rb");
      must_true(h != nullptr, "shapelib open");
      int f = DBFGetFieldIndex(h, "QTY");
      int count = DBFGetRecordCount(h);
      for (int i = 0; i < count; ++i) s_shp += DBFReadDoubleAttribute(h, i, f);
      DBFClose(h);
    });
    res.fig[kScanShp].add(ce, cs);
    must_true(sums_agree(s_engine, s_shp), "scan and shapelib disagree");
    auto [ce2, cf] = pair_run(round, engine_scan, [&] { s_floor = floor_scan(dbf); });
    res.fig[kScanFloor].add(ce2, cf);
    must_true(sums_agree(s_engine, s_floor), "scan and its floor disagree");

    // Adding lines, replacing keys, deleting with a pack.
    {
      std::unique_ptr<Table> t = eng.open("LINES", true);
      // The first change of a session marks the table (one sync), as
      // SQLite's first write sets up its journal: one untimed add each.
      engine_add_line(*t, extra[0]);
      sql_insert(sql, extra[0]);
      auto [ae, aq] = pair_run(
          round, [&] { for (const Line& l : extra) engine_add_line(*t, l); },
          [&] { for (const Line& l : extra) sql_insert(sql, l); });
      res.fig[kAddOff].add(ae / kAdds, aq / kAdds);

      // With the commit point: each line made durable before the screen
      // returns, as the line form does, against SQLite syncing each commit.
      // Both start from a synced file: the engine commits, SQLite writes
      // back everything the unsynced phases left (a full checkpoint under
      // synchronous=FULL syncs the database file). SQLite's write-ahead log
      // is then brought to its working size (one transaction of some 1000
      // pages, checkpointed, so later commits overwrite a log file of that
      // size instead of growing it), and each side makes one untimed commit.
      must(t->commit(), "commit");
      sql.exec("PRAGMA synchronous=FULL");
      sql.exec("PRAGMA wal_checkpoint(TRUNCATE)");
      sql.exec("CREATE TABLE IF NOT EXISTS pad (b BLOB)");
      sql.exec("INSERT INTO pad VALUES (zeroblob(4000000))");
      sql.exec("PRAGMA wal_checkpoint(PASSIVE)");
      sql.exec("DELETE FROM pad");
      sql.exec("PRAGMA wal_checkpoint(PASSIVE)");
      engine_add_line(*t, extra[1]);
      must(t->commit(), "commit");
      sql_insert(sql, extra[1]);
      auto [ae2, aq2] = pair_run(
          round,
          [&] {
            for (const Line& l : extra) {
              engine_add_line(*t, l);
              must(t->commit(), "commit");
            }
          },
          [&] { for (const Line& l : extra) sql_insert(sql, l); });
      res.fig[kAddFull].add(ae2 / kAdds, aq2 / kAdds);
      // The floor of a committed add to a file that grows, as a dBASE table
      // does: the record and the end mark written at the end, the count
      // into the header, one fdatasync. Timed right after the engine's adds
      // and SQLite's, on a file of the table's size written and synced
      // beforehand.
      {
        const std::string floor_path = dir + "/commit-floor.dat";
        const int fd = ::open(floor_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        must_true(fd >= 0, "commit floor open");
        const std::string head(1 << 20, 'h');
        uint64_t end = 0;
        for (uint64_t want = fs::file_size(dbf); end < want; end += head.size()) {
          must_true(::pwrite(fd, head.data(), head.size(), static_cast<off_t>(end)) == static_cast<ssize_t>(head.size()),
                    "commit floor fill");
        }
        must_true(::fsync(fd) == 0, "commit floor sync");
        std::string rec = record_bytes(layout, extra[0]) + "\x1a";
        const auto t0 = Clock::now();
        for (size_t i = 0; i < extra.size(); ++i) {
          uint32_t count = static_cast<uint32_t>(n + i + 1);
          must_true(::pwrite(fd, rec.data(), rec.size(), static_cast<off_t>(end)) == static_cast<ssize_t>(rec.size()),
                    "commit floor append");
          end += rec.size() - 1;
          must_true(::pwrite(fd, &count, 4, 4) == 4, "commit floor count");
          must_true(::fdatasync(fd) == 0, "commit floor sync");
        }
        const double tf = secs_since(t0);
        ::close(fd);
        fs::remove(floor_path);
        res.fig[kAddFloor].add(ae2 / kAdds, tf / kAdds);
      }

      // Key replaces, the same records and codes on both sides.
      auto make_replaces = [&](int count, std::vector<uint32_t>* recs, std::vector<std::string>* codes) {
        recs->resize(static_cast<size_t>(count));
        codes->resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
          (*recs)[static_cast<size_t>(i)] = 1 + static_cast<uint32_t>(rng() % n);
          (*codes)[static_cast<size_t>(i)] = code_of(rng());
        }
      };
      auto engine_replaces = [&](const std::vector<uint32_t>& recs, const std::vector<std::string>& codes,
                                 bool commit) {
        for (size_t i = 0; i < recs.size(); ++i) {
          must(t->go_to(recs[i]), "go to");
          must(t->replace("COSTCODE", codes[i]), "replace");
          if (commit) must(t->commit(), "commit");
        }
      };
      auto sql_replaces = [&](const std::vector<uint32_t>& recs, const std::vector<std::string>& codes) {
        for (size_t i = 0; i < recs.size(); ++i) {
          sqlite3_stmt* s = sql.stmt("UPDATE lines SET costcode=?1 WHERE rowid=?2");
          sql.text(s, 1, codes[i]);
          sqlite3_bind_int64(s, 2, recs[i]);
          sql.step_done(s);
          sqlite3_reset(s);
        }
      };
      std::vector<uint32_t> recs;
      std::vector<std::string> codes;
      make_replaces(kAdds, &recs, &codes);
      auto [rc, rs] = pair_run(
          round, [&] { engine_replaces(recs, codes, true); }, [&] { sql_replaces(recs, codes); });
      sql.exec("PRAGMA synchronous=OFF");
      res.fig[kReplaceFull].add(rc / kAdds, rs / kAdds);

      make_replaces(kReplaces, &recs, &codes);
      auto [re, rq] = pair_run(
          round, [&] { engine_replaces(recs, codes, false); }, [&] { sql_replaces(recs, codes); });
      res.fig[kReplaceKey].add(re / kReplaces, rq / kReplaces);
      must(t->commit(), "commit");
      must_true(engine_keys(*t) == sql_keys(sql), "adds and replaces disagree");

      // Delete + pack against its floor, which reads a copy of the table
      // taken before either runs (the engine's pack replaces the file). The
      // pack puts its table and index in the place of the old ones; the
      // floor writes over copies of them, as freeing the old files' blocks
      // is part of the job.
      const uint32_t victim = 1 + static_cast<uint32_t>(rng() % n);
      const std::string source = dir + "/SOURCE.dbf";
      fs::copy_file(dbf, source, fs::copy_options::overwrite_existing);
      fs::copy_file(dbf, dir + "/COPY.dbf", fs::copy_options::overwrite_existing);
      fs::copy_file(ntx, dir + "/FLOOR.ntx", fs::copy_options::overwrite_existing);
      for (const std::string& f : {source, dir + "/COPY.dbf", dir + "/FLOOR.ntx"}) sync_file(f);
      std::vector<PackedEntry> floor_entries;
      auto [de, df] = pair_run(
          round,
          [&] {
            must(t->go_to(victim), "go to");
            must(t->delete_record(), "delete");
            must(t->pack(), "pack");
          },
          [&] { floor_entries = floor_delete_pack(source, victim, dir + "/COPY.dbf", dir + "/FLOOR.ntx"); });
      res.fig[kDeletePack].add(de, df);
      must(t->close(), "close");
      const size_t hlen = shape_of(read_whole(dbf).data()).header_len;
      must_true(file_tail(dbf, hlen) == file_tail(dir + "/COPY.dbf", hlen), "pack and its floor disagree");
      std::unique_ptr<Table> packed = eng.open("LINES", true);
      same_order(*packed->index(), floor_entries, "the packed index and its floor disagree");
      must(packed->close(), "close");
      fs::remove(source);
      fs::remove(dir + "/COPY.dbf");
      fs::remove(dir + "/FLOOR.ntx");
    }
  }
  fs::remove(dbf);
  fs::remove(ntx);
  fs::remove(db_path);
  fs::remove(db_path + "-wal");
  fs::remove(db_path + "-shm");
  return res;
}

// Opening a table with its index in a folder of `files` other files.
double open_in_folder(const std::string& dir, int files) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  Engine eng(dir);
  {
    std::unique_ptr<Table> t;
    must(Table::create(eng.env, "T", cw::data::estimate_layout(), &t), "create");
    for (int i = 0; i < 100; ++i) must(t->append_blank(), "append");
    must(t->build_index(cw::data::kEstimateKey, "T"), "index");
    must(t->close(), "close");
  }
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/F%05d.TXT", i);
    int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  std::vector<double> times;
  for (int i = 0; i < 50; ++i) {
    auto t0 = Clock::now();
    std::unique_ptr<Table> t = eng.open("T", true);
    must(t->close(), "close");
    times.push_back(secs_since(t0));
  }
  fs::remove_all(dir);
  return median(times);
}

// The spread of a figure's rounds: (max - min) / median, in percent.
double spread(const std::vector<double>& v) {
  if (v.empty()) return 0;
  const double m = median(v);
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  return m > 0 ? 100.0 * (*hi - *lo) / m : 0;
}

std::string cell(const std::vector<double>& engine, const std::vector<double>& peer, double scale) {
  char b[96];
  const double e = median(engine), p = median(peer);
  std::snprintf(b, sizeof b, "%9.2f %3.0f%% %9.2f %3.0f%% %6.2f", e * scale, spread(engine), p * scale, spread(peer),
                p > 0 ? e / p : 0);
  return b;
}

// The machine the figures were taken on: processor, cores, kernel, date.
void print_machine() {
  std::string cpu;
  if (FILE* f = std::fopen("/proc/cpuinfo", "r")) {
    char line[512];
    while (cpu.empty() && std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "model name", 10) == 0) {
        const char* colon = std::strchr(line, ':');
        if (colon) cpu = std::string(colon + 2, std::strcspn(colon + 2, "\n"));
      }
    }
    std::fclose(f);
  }
  utsname u{};
  ::uname(&u);
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("machine: %s, %ld cores, Linux %s, SQLite %s; %s\n", cpu.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN),
              u.release, sqlite3_libversion(), date);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (fs::temp_directory_path() / ("cw_peer_bench_" + std::to_string(::getpid()))).string();
  int rounds = 5, big_rounds = 3;
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (a == "--big-rounds" && i + 1 < argc) {
      big_rounds = std::atoi(argv[++i]);
    } else {
      sizes.push_back(static_cast<size_t>(std::strtoull(a.c_str(), nullptr, 10)));
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  fs::create_directories(dir);

  std::vector<SizeResult> results;
  for (size_t n : sizes) results.push_back(run_size(dir, n, n >= 1000000 ? big_rounds : rounds));
  std::fprintf(stderr, "  opening a table in a folder of 20,000 files\n");
  const double open_small = open_in_folder(dir + "/few", 0);
  const double open_big = open_in_folder(dir + "/many", 20000);
  fs::remove_all(dir);

  print_machine();
  std::printf("Engine vs peers, one process, medians of interleaved rounds with their spread ((max - min) / median);\n"
              "ratio = engine median / peer median (above 1 = slower); every row's results cross-checked\n");
  std::printf("%-53s %5s %6s", "workload", "unit", "goal");
  for (const SizeResult& r : results) std::printf(" | %9zu: engine sprd      peer sprd  ratio", r.n);
  std::printf("\n");
  for (int row = 0; row < kRowCount; ++row) {
    const RowInfo& info = kRows[row];
    std::printf("%-53s %5s %6s", info.name, info.unit, info.goal);
    for (const SizeResult& r : results) std::printf(" | %s", cell(r.fig[row].engine, r.fig[row].peer, info.scale).c_str());
    std::printf("\n");
  }
  std::printf("%-53s %5s %6s", "peak heap, index build (engine / its entries)", "MiB", "<= 2");
  for (const SizeResult& r : results) {
    std::printf(" | %9.2f      %9.2f      %6.2f", r.peak_mib, r.entries_mib,
                r.entries_mib > 0 ? r.peak_mib / r.entries_mib : 0);
  }
  std::printf("\n%-53s %5s %6s", "  SQLite's memory high-water, CREATE INDEX", "MiB", "");
  for (const SizeResult& r : results) std::printf(" | %9.2f %26s", r.sql_index_mib, "");
  std::printf("\nopening a table with its index: %.3f ms with 2 files in the folder, %.3f ms with 20,002 (goal <= 0.5 ms)\n",
              open_small * 1e3, open_big * 1e3);
  std::printf("rounds:");
  for (const SizeResult& r : results) std::printf(" %zu records x %d", r.n, r.rounds);
  std::printf("; seeks %d, adds %d (x2), key replaces %d (and %d with commits) per round\n", kSeeks, kAdds, kReplaces, kAdds);
  return 0;
}
