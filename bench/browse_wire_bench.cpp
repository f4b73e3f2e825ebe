// What a browse key costs on the wire: the cost-code browse over a real
// table of a million records (a .dbf file with its .ntx index on disk),
// drawn by the real terminal backend on a pseudo-terminal, and the bytes
// each key sends to the terminal. Next to it, the same keys against a
// renderer that clears and repaints the whole screen on every frame, as a
// naive one would. Not a test: it prints tables.
//
//   browse_wire_bench [keys per kind] [directory for the table files]
//
// The drawing side runs in a child process on the pty; the parent types one
// key, reads everything up to the end-of-frame mark the child writes after
// each present, and only then types the next key. The mark (a DCS string the
// terminal would ignore) carries the child's CPU time and its file reads, so
// bytes, CPU and reads are all per key; the mark itself is not counted.
//
// A second part runs the cost-code module itself (the browse-and-act driver
// with its forms and dialogs) and measures one use of each action — Enter,
// Add, Edit, Delete, Replicate, Block delete — on a 100,000-record cost-code
// table against the same actions on a 10-record one. There the mark is
// written each time the module waits for a key, so every key typed, however
// many frames it draws, has its own count.
//
// A third part runs the line browser of Build estimate on an estimate of
// 100,000 lines and one of 1,000: PgDn, T (the totals box) and the key that
// takes the box away, on the diffing and the full-redraw renderer, and the
// totals pass alone against a walk of the lines in index order.
//
// A fourth part computes the totals box's figures on an estimate of a
// million lines against their floor and against the doubles they replaced.
//
//   browse_wire_bench [keys per kind] [directory] [all | estimate | totals]
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curses.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "data/data_location.h"
#include "data/file_system.h"
#include "schema/module_params.h"
#include "data/record.h"
#include "data/table.h"
#include "data/table_layout.h"
#include "data/work_areas.h"
#include "base/line_amounts.h"
#include "base/money.h"
#include "figures/estimate_figures.h"
#include "estimate/line_browser.h"
#include "estimate/line_values.h"
#include "schema/layouts.h"
#include "maint/master_browse.h"
#include "maint/module_env.h"
#include "maint/table_cursor.h"
#include "ui/color_scheme.h"
#include "ui/dialogs.h"
#include "ui/entry.h"
#include "ui/boxes.h"
#include "ui/browse.h"
#include "ui/console.h"
#include "ui/keys.h"
#include "ui/term/bell_sound.h"
#include "ui/term/terminal_display.h"
#include "ui/term/terminal_keys.h"
#include "ui/term/terminal_pacer.h"
#include "ui/term/terminal_session.h"

namespace {

namespace data = cw::data;
namespace ui = cw::ui;
namespace term = cw::term;

using SteadyClock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "browse_wire_bench: %s\n", what.c_str());
  std::exit(1);
}

void check(const data::Status& st, const char* what) {
  if (!st.ok()) die(std::string(what) + ": " + st.message());
}

// ---------------------------------------------------------------------------
// The table: the standard cost-code table with room for a million distinct
// codes. COSTCODE is 8 characters instead of 4 and DESCRIPT 4 shorter, so
// the record and the browse row keep their widths (59 bytes, 73 columns).

const data::TableLayout& big_costh_layout() {
  static const data::TableLayout kLayout = [] {
    data::TableLayout l;
    check(data::TableLayout::make({{"COSTCODE", 'C', 8, 0},
                                   {"TRADE", 'C', 2, 0},
                                   {"DESCRIPT", 'C', 36, 0},
                                   {"UNIT", 'C', 3, 0},
                                   {"UNITCOST", 'N', 9, 2}},
                                  &l),
          "layout");
    return l;
  }();
  return kLayout;
}

// Record i (1-based) in record order. The codes are a permutation of the
// 8-digit numbers, so index order jumps all over the file, as it does in a
// table filled over years.
std::string record_bytes(uint32_t i) {
  static const char* const kTrades[] = {"DW", "PT", "FL", "EL", "PL", "RF", "CA", "IN", "MA", "GL"};
  static const char* const kWork[] = {"Drywall, hang, tape and finish", "Paint walls, two coats",
                                      "Carpet pad and install",          "Replace outlet and cover",
                                      "Supply line, braided, 12 inch",   "Shingles, remove and replace",
                                      "Base trim, paint grade",          "Batt insulation, R-19",
                                      "Brick veneer, repoint",           "Window glass, double pane"};
  static const char* const kUnits[] = {"SF ", "LF ", "EA ", "SY ", "HR "};
  const uint32_t code = static_cast<uint32_t>((static_cast<uint64_t>(i) * 2654435761u) % 100000000u);
  const uint32_t h = code * 2246822519u;
  char buf[128];
  std::snprintf(buf, sizeof buf, " %08u%s%-36.36s%s%9.2f", code, kTrades[h % 10],
                (std::string(kWork[(h >> 4) % 10]) + " #" + std::to_string(i)).c_str(), kUnits[(h >> 8) % 5],
                static_cast<double>((h >> 12) % 100000) / 100.0);
  return buf;
}

struct Created {
  double append_s = 0, index_s = 0;
};

Created create_table(const std::string& dir, const char* name, const char* index, uint32_t records) {
  data::PosixFileSystem fs;
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  Created c;
  auto t0 = SteadyClock::now();
  check(areas.create_table(name, big_costh_layout()), "create table");
  data::Table* table = areas.current();
  for (uint32_t i = 1; i <= records; ++i) {
    const std::string bytes = record_bytes(i);
    check(table->append_copy(data::Record(table->layout(), bytes)), "append");
  }
  c.append_s = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  t0 = SteadyClock::now();
  check(areas.index_on("Costcode", index), "index on");
  c.index_s = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  check(areas.close_all(), "close");
  return c;
}

// An estimate of `lines` lines, appended in an order unlike the index's:
// phases 01-99, cost codes, quantities and prices from a hash of the line
// number.
double create_estimate(const std::string& dir, const char* number, uint32_t lines) {
  data::PosixFileSystem fs;
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  const auto t0 = SteadyClock::now();
  check(data::ensure_master_tables(areas), "master tables");  // SAMPLE, the template
  check(data::create_estimate_files(areas, number), "create estimate");
  check(areas.use(number, number), "use estimate");
  for (uint32_t i = 1; i <= lines; ++i) {
    const uint32_t h = i * 2654435761u;
    cw::estimate::LineValues v;
    char text[16];
    std::snprintf(text, sizeof text, "%02u", 1 + h % 99);
    v.phase = text;
    std::snprintf(text, sizeof text, "%04u", (h >> 8) % 10000);
    v.costcode = text;
    v.trade = "DW";
    v.descript = "Drywall, hang, tape and finish #" + std::to_string(i);
    v.qty = static_cast<double>((h >> 4) % 100000) / 100.0;
    v.unit = "SF ";
    v.unitcost = static_cast<double>((h >> 12) % 10000) / 100.0;
    v.deprec = (h >> 20) % 101;
    check(cw::estimate::append_line(*areas.current(), v), "append line");
  }
  check(areas.close_all(), "close");
  return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// ---------------------------------------------------------------------------
// The child: counters, the end-of-frame mark, the browse.

struct ReadCounts {
  uint64_t dbf = 0, ntx = 0;
  uint64_t dbf_bytes = 0;  // bytes read from table files
};

// Counts the reads of the table and index files.
class CountingFile final : public data::File {
 public:
  CountingFile(std::unique_ptr<data::File> inner, uint64_t* counter, uint64_t* bytes)
      : inner_(std::move(inner)), counter_(counter), bytes_(bytes) {}
  data::Status read_at(uint64_t offset, size_t n, char* dst, size_t* got) override {
    ++*counter_;
    data::Status st = inner_->read_at(offset, n, dst, got);
    if (bytes_ && st.ok()) *bytes_ += *got;
    return st;
  }
  data::Status write_at(uint64_t offset, const char* src, size_t n) override { return inner_->write_at(offset, src, n); }
  data::Status size(uint64_t* out) override { return inner_->size(out); }
  data::Status truncate(uint64_t size) override { return inner_->truncate(size); }
  data::Status sync() override { return inner_->sync(); }

 private:
  std::unique_ptr<data::File> inner_;
  uint64_t* counter_;
  uint64_t* bytes_;
};

class CountingFileSystem final : public data::FileSystem {
 public:
  explicit CountingFileSystem(ReadCounts& counts) : counts_(counts) {}
  data::Status open(const std::string& path, data::OpenMode mode, std::unique_ptr<data::File>* out) override {
    std::unique_ptr<data::File> f;
    data::Status st = posix_.open(path, mode, &f);
    if (!st.ok()) return st;
    const bool ntx = path.size() > 4 && (path.ends_with(".ntx") || path.ends_with(".NTX"));
    *out = std::make_unique<CountingFile>(std::move(f), ntx ? &counts_.ntx : &counts_.dbf,
                                          ntx ? nullptr : &counts_.dbf_bytes);
    return st;
  }
  bool exists(const std::string& path) override { return posix_.exists(path); }
  bool is_directory(const std::string& path) override { return posix_.is_directory(path); }
  data::Status remove(const std::string& path) override { return posix_.remove(path); }
  data::Status rename(const std::string& from, const std::string& to) override { return posix_.rename(from, to); }
  data::Status list(const std::string& dir, std::vector<std::string>* names) override {
    return posix_.list(dir, names);
  }
  data::Status sync_dir(const std::string& dir) override { return posix_.sync_dir(dir); }

 private:
  data::PosixFileSystem posix_;
  ReadCounts& counts_;
};

// The browse cursor with a count of the row texts it was asked for.
class CountingCursor final : public ui::BrowseCursor {
 public:
  explicit CountingCursor(ui::BrowseCursor& inner) : inner_(inner) {}
  void go_top() override { inner_.go_top(); }
  void go_bottom() override { inner_.go_bottom(); }
  long skip(long n) override { return inner_.skip(n); }
  bool eof() const override { return inner_.eof(); }
  uint32_t recno() const override { return inner_.recno(); }
  void go_to(uint32_t recno) override { inner_.go_to(recno); }
  std::string row() override {
    ++rows;
    return inner_.row();
  }
  uint64_t rows = 0;

 private:
  ui::BrowseCursor& inner_;
};

constexpr char kMarkStart[] = "\x1bPcw;";
constexpr char kMarkEnd[] = "\x1b\\";

uint64_t cpu_ns() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void write_mark(const ReadCounts& reads, uint64_t rows) {
  char mark[200];
  const int n = std::snprintf(mark, sizeof mark, "%s%" PRIu64 ";%" PRIu64 ";%" PRIu64 ";%" PRIu64 ";%" PRIu64 "%s",
                              kMarkStart, cpu_ns(), reads.dbf, reads.ntx, rows, reads.dbf_bytes, kMarkEnd);
  for (int done = 0; done < n;) {
    const ssize_t w = write(STDOUT_FILENO, mark + done, static_cast<size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<int>(w);
  }
}

// The terminal backend, and after each frame the mark with the counters.
// With `full_redraw` every frame clears the terminal and repaints the whole
// screen: curses is told its picture of the terminal is void (clearok on
// curscr), so the refresh starts with a clear and sends every cell.
class MarkedDisplay final : public ui::Display {
 public:
  MarkedDisplay(term::TerminalSession& session, bool full_redraw, const ReadCounts& reads,
                const CountingCursor*& cursor)
      : inner_(session), full_redraw_(full_redraw), reads_(reads), cursor_(cursor) {}

  void present(const ui::Screen& screen) override {
    if (full_redraw_) clearok(curscr, TRUE);
    inner_.present(screen);
    write_mark(reads_, cursor_ ? cursor_->rows : 0);
  }
  bool is_color() const override { return inner_.is_color(); }

 private:
  term::TerminalDisplay inner_;
  bool full_redraw_;
  const ReadCounts& reads_;
  const CountingCursor*& cursor_;
};

// The cost-code browse: the framed box of the basics module (box type 2,
// rows 2-22, columns 1-78), the browse inside it, Esc leaves.
int child_main(const std::string& dir, const char* name, const char* index, bool full_redraw) {
  ReadCounts reads;
  CountingFileSystem fs(reads);
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  check(areas.use(name, index), "use");
  data::Table& table = *areas.current();

  const CountingCursor* counting = nullptr;
  // The pieces of term::TerminalConsole, in its order, with the display
  // wrapped so that each frame ends with the mark.
  term::TerminalSession session;
  MarkedDisplay display(session, full_redraw, reads, counting);
  term::TerminalKeys keys(session, clock);
  term::BellSound sound(session, clock);
  term::TerminalPacer pacer;
  ui::Console console(display, keys, sound, pacer);

  ui::Screen& s = console.screen();
  s.set_color(cw::ui::color_setting("w+/n,n/w"));
  s.clear();
  s.write(0, 0, std::string(80, ' '), 0x70);
  s.write(0, 31, "Standard costcodes", 0x70);
  s.set_color(cw::ui::color_setting("W+/B,N/W"));
  ui::exploding_box(console, 2, 1, 22, 78, {.frame = ui::Frame::kSingle});

  cw::maint::TableCursor cursor(
      table, [](const data::Table& t) { return data::costcode_row(t.record()); }, "BROWSE");
  CountingCursor rows(cursor);
  counting = &rows;
  check(table.go_top(), "go top");
  ui::browse(console, rows, ui::BrowseArea{3, 2, 21, 77}, data::kCostcodeHeading, static_cast<char>(196),
             [&console](ui::BrowseMode mode, int) {
               if (mode == ui::BrowseMode::kKey && console.last_key() == ui::key::kEsc)
                 return ui::BrowseResult::kLeave;
               return ui::BrowseResult::kContinue;
             });
  return 0;
}

// The keys of the terminal, with the mark written each time the module
// waits for one: the screen has just been presented.
class MarkedKeys final : public ui::KeySource {
 public:
  MarkedKeys(term::TerminalSession& session, const cw::Clock& clock, const ReadCounts& reads)
      : inner_(session, clock), reads_(reads) {}
  int next_key(bool wait) override {
    if (wait) write_mark(reads_, 0);
    return inner_.next_key(wait);
  }

 private:
  term::TerminalKeys inner_;
  const ReadCounts& reads_;
};

// The cost-code module as the menu runs it: the browse-and-act driver over
// ES_COSTH in `dir`.
int actions_child_main(const std::string& dir) {
  ReadCounts reads;
  CountingFileSystem fs(reads);
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);

  term::TerminalSession session;
  term::TerminalDisplay display(session);
  MarkedKeys keys(session, clock, reads);
  term::BellSound sound(session, clock);
  term::TerminalPacer pacer;
  ui::Console console(display, keys, sound, pacer);

  const ui::ColorScheme colors = ui::ColorScheme::for_display(console.is_color());
  ui::EntrySettings entry;
  entry.clock = &clock;
  ui::WaitBoxState waitbox;
  cw::maint::ModuleEnv env{console, clock, areas, colors, entry, waitbox};
  data::ModuleParams params;
  data::set_module_params(data::Module::kCostCodes, {2, 1, 22, 78}, "", params);
  cw::maint::CurrentEstimate estimate;
  ui::Screen& s = console.screen();
  s.set_color(colors.plain);
  s.clear();
  cw::maint::run_master_browse(env, params, estimate);
  return 0;
}

// A cost-code table of the program's own layout; codes repeat every
// 10,000 records (the code has four digits), scattered over the file.
void create_costh(const std::string& dir, uint32_t records) {
  std::filesystem::create_directories(dir);
  data::PosixFileSystem fs;
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  check(areas.create_table("ES_COSTH", data::es_costh_layout()), "create table");
  data::Table* table = areas.current();
  for (uint32_t i = 1; i <= records; ++i) {
    const uint32_t code = static_cast<uint32_t>((static_cast<uint64_t>(i) * 2654435761u) % 10000u);
    char buf[128];
    std::snprintf(buf, sizeof buf, " %04u%s%-40.40s%s%9.2f", code, "CA", ("Framing #" + std::to_string(i)).c_str(),
                  "LF ", static_cast<double>(i % 100000) / 100.0);
    check(table->append_copy(data::Record(table->layout(), buf)), "append");
  }
  check(areas.index_on("Costcode", "Es_costx"), "index on");
  check(areas.close_all(), "close");
}

// The terminal backend; with `full_redraw` every frame clears the terminal
// and repaints every cell (see MarkedDisplay). No mark: MarkedKeys writes it.
class RedrawDisplay final : public ui::Display {
 public:
  RedrawDisplay(term::TerminalSession& session, bool full_redraw) : inner_(session), full_redraw_(full_redraw) {}
  void present(const ui::Screen& screen) override {
    if (full_redraw_) clearok(curscr, TRUE);
    inner_.present(screen);
  }
  bool is_color() const override { return inner_.is_color(); }

 private:
  term::TerminalDisplay inner_;
  bool full_redraw_;
};

// The line browser of Build estimate over estimate `number`: the real
// module with its box, legend and actions; T shows the totals box. The mark
// is written at each wait for a key, so the frames of the opening box count
// as one.
int estimate_child_main(const std::string& dir, const char* number, bool full_redraw) {
  ReadCounts reads;
  CountingFileSystem fs(reads);
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  term::TerminalSession session;
  RedrawDisplay display(session, full_redraw);
  MarkedKeys keys(session, clock, reads);
  term::BellSound sound(session, clock);
  term::TerminalPacer pacer;
  ui::Console console(display, keys, sound, pacer);
  const ui::ColorScheme colors = ui::ColorScheme::for_display(console.is_color());
  ui::EntrySettings entry;
  entry.clock = &clock;
  ui::WaitBoxState waitbox;
  cw::maint::ModuleEnv env{console, clock, areas, colors, entry, waitbox};

  ui::Screen& s = console.screen();
  s.set_color(colors.plain);
  s.clear();
  s.write(0, 0, std::string(80, ' '), 0x70);
  s.write(0, 32, " Build estimate ", 0x70);
  cw::maint::CurrentEstimate estimate{number, "BENCHMARK ESTIMATE"};
  estimate.number.resize(8, ' ');
  data::ModuleParams params;
  data::set_module_params(data::Module::kEstimateLines, {2, 0, 22, 79}, estimate.number, params);
  cw::estimate::CarryOver carry;
  cw::estimate::run_line_browser(env, params, estimate, carry, ui::key::kF9);
  return 0;
}

// ---------------------------------------------------------------------------
// The parent: keys in, frames out.

struct Frame {
  size_t bytes = 0;
  bool clears = false;  // the frame clears the whole terminal
  uint64_t cpu_ns = 0, dbf = 0, ntx = 0, rows = 0, dbf_bytes = 0;
};

// What the child runs.
enum class ChildKind { kBrowse, kCostModule, kLineBrowser };

class Child {
 public:
  // With `actions` the child runs the cost-code module over ES_COSTH in
  // `dir` (name, index and full_redraw are not used); with kLineBrowser,
  // the line browser over estimate `name` (index is not used).
  Child(const std::string& dir, const char* name, const char* index, bool full_redraw, ChildKind kind) {
    std::fflush(stdout);
    std::fflush(stderr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) die("forkpty failed");
    if (pid_ == 0) {
      int rc = 1;
      try {
        switch (kind) {
          case ChildKind::kBrowse: rc = child_main(dir, name, index, full_redraw); break;
          case ChildKind::kCostModule: rc = actions_child_main(dir); break;
          case ChildKind::kLineBrowser: rc = estimate_child_main(dir, name, full_redraw); break;
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child: %s\n", e.what());
      }
      _exit(rc);
    }
  }

  // Everything up to the next end-of-frame mark.
  Frame next_frame() {
    char buf[16384];
    for (;;) {
      const size_t start = pending_.find(kMarkStart);
      if (start != std::string::npos) {
        const size_t end = pending_.find(kMarkEnd, start);
        if (end != std::string::npos) {
          Frame f;
          const std::string frame = pending_.substr(0, start);
          f.bytes = frame.size();
          f.clears = frame.find("\x1b[2J") != std::string::npos;
          const size_t from = start + sizeof kMarkStart - 1;
          const std::string fields = pending_.substr(from, end - from);
          if (std::sscanf(fields.c_str(), "%" SCNu64 ";%" SCNu64 ";%" SCNu64 ";%" SCNu64 ";%" SCNu64, &f.cpu_ns,
                          &f.dbf, &f.ntx, &f.rows, &f.dbf_bytes) != 5)
            die("unreadable frame mark");
          pending_.erase(0, end + sizeof kMarkEnd - 1);
          return f;
        }
      }
      pollfd fd{master_, POLLIN, 0};
      const int ready = poll(&fd, 1, 20000);
      if (ready == 0) die("no frame from the child within 20 s");
      if (ready < 0 && errno == EINTR) continue;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) die("the child ended before its frame: " + pending_.substr(0, 400));
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

  void type(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) die("typing failed");
  }

  // Esc, then reads until the child has gone; its exit status.
  int finish() {
    type("\x1b");
    char buf[4096];
    for (;;) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 5000) <= 0) break;
      if (read(master_, buf, sizeof buf) <= 0) break;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    close(master_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string pending_;
};

struct Step {
  std::string kind;  // results of steps of one kind are added up
  std::string bytes;
  int count;
};

struct KindResult {
  long keys = 0;
  uint64_t bytes = 0;
  size_t max_bytes = 0;
  long clears = 0;
  uint64_t cpu_ns = 0, dbf = 0, ntx = 0, rows = 0, dbf_bytes = 0;
};

struct Run {
  Frame first;
  std::vector<std::string> order;
  std::map<std::string, KindResult> kinds;
  double child_cpu_s = 0;  // getrusage of the whole child, start-up and exit included
  double wall_s = 0;
};

double children_cpu_s() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

Run run(const std::string& dir, const char* name, const char* index, bool full_redraw, const std::vector<Step>& steps,
        bool actions = false, ChildKind kind = ChildKind::kBrowse) {
  Run r;
  const double cpu_before = children_cpu_s();
  const auto t0 = SteadyClock::now();
  Child child(dir, name, index, full_redraw, actions ? ChildKind::kCostModule : kind);
  r.first = child.next_frame();
  Frame last = r.first;
  for (const Step& step : steps) {
    if (!r.kinds.count(step.kind)) r.order.push_back(step.kind);
    KindResult& k = r.kinds[step.kind];
    for (int i = 0; i < step.count; ++i) {
      child.type(step.bytes);
      const Frame f = child.next_frame();
      ++k.keys;
      k.bytes += f.bytes;
      k.max_bytes = std::max(k.max_bytes, f.bytes);
      k.clears += f.clears ? 1 : 0;
      k.cpu_ns += f.cpu_ns - last.cpu_ns;
      k.dbf += f.dbf - last.dbf;
      k.ntx += f.ntx - last.ntx;
      k.rows += f.rows - last.rows;
      k.dbf_bytes += f.dbf_bytes - last.dbf_bytes;
      last = f;
    }
  }
  if (child.finish() != 0) die("the child failed");
  r.wall_s = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  r.child_cpu_s = children_cpu_s() - cpu_before;
  return r;
}

const std::string kDown = "\x1b[B", kUp = "\x1b[A", kPgDn = "\x1b[6~", kPgUp = "\x1b[5~";
const std::string kCtrlPgDn = "\x1b[6;5~", kCtrlPgUp = "\x1b[5;5~";

double per(uint64_t total, long keys) { return keys ? static_cast<double>(total) / static_cast<double>(keys) : 0; }

// The pass behind T on its own, in this process: the totals read in stored
// order many lines at a time (what T does) against a walk of the lines in
// index order, one line per read (the peer), on the same table.
void totals_pass(const std::string& dir, const char* number, uint32_t lines) {
  ReadCounts reads;
  CountingFileSystem fs(reads);
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  check(areas.use(number, number), "use estimate");
  data::Table& t = *areas.current();
  constexpr int kRounds = 10;
  auto measure = [&](const char* what, const std::function<cw::LineAmounts()>& pass) {
    const ReadCounts before = reads;
    const uint64_t t0 = cpu_ns();
    cw::LineAmounts totals;
    for (int i = 0; i < kRounds; ++i) totals = pass();
    const double us = static_cast<double>(cpu_ns() - t0) / 1000.0 / kRounds;
    std::printf("  %-44s %10.1f us CPU %9.1f dbf reads %8.1f ntx reads   ACV %s\n", what, us,
                static_cast<double>(reads.dbf - before.dbf) / kRounds,
                static_cast<double>(reads.ntx - before.ntx) / kRounds, totals.acv.text().c_str());
    return us;
  };
  std::printf("\nThe totals pass alone, %u lines, mean of %d passes:\n", lines, kRounds);
  const double stored = measure("stored order, many lines per read (T)", [&] {
    cw::LineAmounts totals;
    check(cw::figures::table_totals(t, &totals), "totals");
    return totals;
  });
  const double indexed = measure("index order, one line per read (peer)", [&] {
    cw::LineAmounts totals;
    cw::figures::LineFields fields;
    check(cw::figures::LineFields::of(t.layout(), t.name(), &fields), "fields");
    check(t.for_each([&](data::Table& tt) {
            totals += fields.amounts(tt.record());
            return data::Status::Ok();
          }),
          "walk");
    return totals;
  });
  std::printf("  index-order walk / stored-order pass: %.1f\n", stored > 0 ? indexed / stored : 0.0);
}

// The totals box's figures on an estimate of a million lines, in this
// process, three ways over the same table, each the whole pass T makes
// (every line read once in stored order, many lines per read):
//   floor   the pass alone, touching every record's bytes (no numbers);
//   before  the three amounts in doubles rounded through fifteen digits,
//           as the box computed them before the money type;
//   money   figures::table_totals, what T runs: the fields' decimal text
//           to whole cents in integers.
// The three passes take turns, round after round, so none runs warm alone;
// medians with the lowest and highest of the rounds. The two totals must
// agree (these lines are small enough for doubles to be exact).
void totals_box_million(const std::string& dir, int rounds) {
  constexpr uint32_t kLines = 1000000;
  const double made = create_estimate(dir, "EST1M", kLines);
  data::PosixFileSystem fs;
  data::DataLocation location(fs, dir);
  cw::SystemClock clock;
  data::WorkAreas areas(location, clock);
  check(areas.use("EST1M", "EST1M"), "use estimate");
  data::Table& t = *areas.current();
  const int qty = t.layout().find("QTY"), unitcost = t.layout().find("UNITCOST"), deprec = t.layout().find("DEPREC");

  auto floor_pass = [&] {
    uint64_t touched = 0;
    check(t.scan([&](const data::Record& r) {
            for (char c : r.bytes()) touched += static_cast<unsigned char>(c);
            return data::Status::Ok();
          }),
          "floor");
    return touched;
  };
  auto before_pass = [&] {
    long long rep = 0, dep = 0, acv = 0;
    check(t.scan([&](const data::Record& r) {
            const double q = r.number(qty), u = r.number(unitcost), d = r.number(deprec);
            rep += std::llround(cw::round_cents(q * u) * 100);
            dep += std::llround(cw::round_cents((q * (d * u)) / 100) * 100);
            acv += std::llround(cw::round_cents((q * ((100 - d) * u)) / 100) * 100);
            return data::Status::Ok();
          }),
          "before");
    return cw::LineAmounts{cw::Money::from_cents(rep), cw::Money::from_cents(dep), cw::Money::from_cents(acv)};
  };
  auto money_pass = [&] {
    cw::LineAmounts totals;
    check(cw::figures::table_totals(t, &totals), "totals");
    return totals;
  };

  std::vector<double> floor_ms, before_ms, money_ms;
  uint64_t touched = 0;
  cw::LineAmounts before, money;
  auto timed = [](std::vector<double>& into, const auto& pass) {
    const uint64_t t0 = cpu_ns();
    auto result = pass();
    into.push_back(static_cast<double>(cpu_ns() - t0) / 1e6);
    return result;
  };
  floor_pass();  // the file's blocks in the table's cache for all three
  for (int i = 0; i < rounds; ++i) {
    touched += timed(floor_ms, floor_pass);
    before = timed(before_ms, before_pass);
    money = timed(money_ms, money_pass);
  }
  auto line = [](const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("  %-52s %8.1f ms CPU  (%.1f - %.1f)\n", what, ms[ms.size() / 2], ms.front(), ms.back());
    return ms[ms.size() / 2];
  };
  std::printf("\nThe totals box's figures on %u lines (created in %.1f s, not measured), median of %d rounds:\n",
              kLines, made, rounds);
  const double f = line("floor: every record's bytes touched, no numbers", floor_ms);
  const double b = line("before: doubles rounded through 15 digits", before_ms);
  const double m = line("money: decimal text to whole cents (T)", money_ms);
  std::printf("  above the floor: before %.1f ms, money %.1f ms; money / before %.2f\n", b - f, m - f,
              b > 0 ? m / b : 0.0);
  std::printf("  totals agree: %s (replacement %s, depreciation %s, ACV %s; floor checksum %" PRIu64 ")\n",
              before == money ? "yes" : "NO", money.replacement.text().c_str(), money.depreciation.text().c_str(),
              money.acv.text().c_str(), touched);
  if (!(before == money)) die("the two totals differ");
}

// The line browser of one estimate: T (the totals box, which reads every
// line once) and PgDn on 100,000 lines, against the same keys on 1,000
// lines, and against the full-redraw renderer.
void line_browser(const std::string& dir, int n) {
  constexpr uint32_t kLines = 100000, kFew = 1000;
  const double made = create_estimate(dir, "EST100K", kLines);
  create_estimate(dir, "EST1K", kFew);
  std::printf("\nLine browser of Build estimate: 80x25 pty, the real module (box, legend, actions)\n");
  std::printf("Estimate: %u lines of %d bytes, index on phase+Costcode (6 characters)\n", kLines,
              data::estimate_layout().record_length());
  std::printf("  created in %.2f s (set-up, not measured)\n\n", made);

  // PgDn down the estimate (50 windows, which both estimates have), then T
  // and the key that takes the box away, in turn; T reads every line, so it
  // is repeated fewer times.
  const int totals = std::max(5, n / 50);
  std::vector<Step> steps = {{"PgDn", kPgDn, 50}};
  for (int i = 0; i < totals; ++i) {
    steps.push_back({"T, totals box shown", "t", 1});
    steps.push_back({"key, totals box away", "x", 1});
  }
  const Run diff = run(dir, "EST100K", "", false, steps, false, ChildKind::kLineBrowser);
  const Run full = run(dir, "EST100K", "", true, steps, false, ChildKind::kLineBrowser);
  const Run few = run(dir, "EST1K", "", false, steps, false, ChildKind::kLineBrowser);

  std::printf("%-22s %5s | %9s %9s %6s | %10s %10s %10s | %10s %10s\n", "key", "keys", "bytes", "full", "full /",
              "CPU us", "CPU us", "100k /", "dbf reads", "ntx reads");
  std::printf("%-22s %5s | %9s %9s %6s | %10s %10s %10s | %10s %10s\n", "", "", "diffing", "redraw", "diff",
              "100k lines", "1k lines", "1k", "100k", "100k");
  for (const std::string& kind : diff.order) {
    const KindResult& d = diff.kinds.at(kind);
    const KindResult& f = full.kinds.at(kind);
    const KindResult& k = few.kinds.at(kind);
    const double db = per(d.bytes, d.keys), fb = per(f.bytes, f.keys);
    const double dc = per(d.cpu_ns, d.keys) / 1000.0, kc = per(k.cpu_ns, k.keys) / 1000.0;
    std::printf("%-22s %5ld | %9.1f %9.1f %6.1f | %10.1f %10.1f %10.1f | %10.1f %10.1f\n", kind.c_str(), d.keys, db,
                fb, db > 0 ? fb / db : 0.0, dc, kc, kc > 0 ? dc / kc : 0.0, per(d.dbf, d.keys), per(d.ntx, d.keys));
  }
  totals_pass(dir, "EST100K", kLines);
  std::printf("first screen (the exploding box and the first window): %zu bytes diffing, %zu full redraw\n",
              diff.first.bytes, full.first.bytes);
  std::printf("whole child (getrusage, start-up and exit included): diffing %.2f s, full redraw %.2f s, "
              "1k lines %.2f s CPU\n",
              diff.child_cpu_s, full.child_cpu_s, few.child_cpu_s);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(20, std::atoi(argv[1])) : 1000;
  const std::string base = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
  const std::string section = argc > 3 ? argv[3] : "all";
  std::string dir_template = base + "/browse_wire.XXXXXX";
  if (!mkdtemp(dir_template.data())) die("cannot make a directory in " + base);
  const std::string dir = dir_template;
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");

  if (section == "totals") {
    totals_box_million(dir, std::max(5, n / 100));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
  }
  if (section == "estimate") {
    line_browser(dir, n);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
  }

  constexpr uint32_t kBig = 1000000, kSmall = 10;
  const Created big = create_table(dir, "COSTBIG", "COSTBIGX", kBig);
  create_table(dir, "COSTTEN", "COSTTENX", kSmall);
  std::printf("Cost-code browse over a slow link: 80x25 pty, TERM=xterm-256color, LC_ALL=C.UTF-8\n");
  std::printf("Table: %u records of %d bytes, index on an 8-character COSTCODE\n", kBig,
              big_costh_layout().record_length());
  std::printf("  created in %.2f s (appends), index built in %.2f s (set-up, not measured)\n\n", big.append_s,
              big.index_s);

  // The key sequence: Down first inside the window (the bar moves), then
  // scrolling; PgDn; back with Up and PgUp; the far ends and back, five
  // times; Up on the first record, where nothing moves.
  std::vector<Step> steps = {
      {"Down, bar moves", kDown, 16}, {"Down, scrolls", kDown, n}, {"PgDn", kPgDn, n},
      {"Up", kUp, n},                 {"PgUp", kPgUp, n},
  };
  for (int i = 0; i < 5; ++i) {
    steps.push_back({"Ctrl-PgDn (to the last)", kCtrlPgDn, 1});
    steps.push_back({"Ctrl-PgUp (to the first)", kCtrlPgUp, 1});
  }
  steps.push_back({"Up on the first record", kUp, 20});

  const Run diff = run(dir, "COSTBIG", "COSTBIGX", false, steps);
  const Run full = run(dir, "COSTBIG", "COSTBIGX", true, steps);

  std::printf("Bytes sent to the terminal per key (1,000,000 records)\n");
  std::printf("%-26s %6s | %9s %7s %6s | %9s %7s %6s | %6s\n", "", "", "diffing", "", "", "full", "redraw", "",
              "full /");
  std::printf("%-26s %6s | %9s %7s %6s | %9s %7s %6s | %6s\n", "key", "keys", "mean", "max", "clears", "mean", "max",
              "clears", "diff");
  std::printf("%-26s %6s | %9zu %7s %6d | %9zu %7s %6d | %6.1f\n", "first screen (with start)", "1", diff.first.bytes,
              "", diff.first.clears ? 1 : 0, full.first.bytes, "", full.first.clears ? 1 : 0,
              static_cast<double>(full.first.bytes) / static_cast<double>(diff.first.bytes));
  for (const std::string& kind : diff.order) {
    const KindResult& d = diff.kinds.at(kind);
    const KindResult& f = full.kinds.at(kind);
    const double dm = per(d.bytes, d.keys), fm = per(f.bytes, f.keys);
    char ratio[16];
    if (dm > 0)
      std::snprintf(ratio, sizeof ratio, "%6.1f", fm / dm);
    else
      std::snprintf(ratio, sizeof ratio, "%6s", "-");
    std::printf("%-26s %6ld | %9.1f %7zu %6ld | %9.1f %7zu %6ld | %s\n", kind.c_str(), d.keys, dm, d.max_bytes,
                d.clears, fm, f.max_bytes, f.clears, ratio);
  }

  std::printf("\nChild CPU and reads per key (1,000,000 records)\n");
  std::printf("%-26s | %12s %12s | %9s %9s %9s\n", "key", "CPU us diff", "CPU us full", "rows", "dbf reads",
              "ntx reads");
  for (const std::string& kind : diff.order) {
    const KindResult& d = diff.kinds.at(kind);
    const KindResult& f = full.kinds.at(kind);
    std::printf("%-26s | %12.1f %12.1f | %9.2f %9.2f %9.2f\n", kind.c_str(), per(d.cpu_ns, d.keys) / 1000.0,
                per(f.cpu_ns, f.keys) / 1000.0, per(d.rows, d.keys), per(d.dbf, d.keys), per(d.ntx, d.keys));
  }
  std::printf("whole child (getrusage, start-up and exit included): diffing %.2f s, full redraw %.2f s CPU\n",
              diff.child_cpu_s, full.child_cpu_s);
  std::printf("wall time of each run: diffing %.1f s, full redraw %.1f s\n", diff.wall_s, full.wall_s);

  // The same keys on 10 records and on a million: the cost does not grow
  // with the table.
  std::vector<Step> same;
  for (int i = 0; i < 5; ++i) {
    same.push_back({"Down, bar moves", kDown, 9});
    same.push_back({"Up, bar moves", kUp, 9});
    same.push_back({"PgDn from the first", kPgDn, 1});
    same.push_back({"Ctrl-PgDn (to the last)", kCtrlPgDn, 1});
    same.push_back({"Ctrl-PgUp (to the first)", kCtrlPgUp, 1});
  }
  const Run ten = run(dir, "COSTTEN", "COSTTENX", false, same);
  const Run million = run(dir, "COSTBIG", "COSTBIGX", false, same);
  std::printf("\nThe same keys on 10 and on 1,000,000 records (diffing backend)\n");
  std::printf("%-26s %9s | %9s %9s %9s %9s %9s\n", "key", "records", "bytes", "rows", "dbf reads", "ntx reads",
              "CPU us");
  for (const std::string& kind : ten.order) {
    for (const Run* r : {&ten, &million}) {
      const KindResult& k = r->kinds.at(kind);
      std::printf("%-26s %9u | %9.1f %9.2f %9.2f %9.2f %9.1f\n", r == &ten ? kind.c_str() : "",
                  r == &ten ? kSmall : kBig, per(k.bytes, k.keys), per(k.rows, k.keys), per(k.dbf, k.keys),
                  per(k.ntx, k.keys), per(k.cpu_ns, k.keys) / 1000.0);
    }
  }
  std::printf("(rows: row texts formatted; dbf/ntx reads: read calls on the table and index files;\n"
              " clears: frames that clear the whole terminal)\n");

  // The actions of the cost-code module, each used once (every key of it
  // counted), on 100,000 and on 10 records.
  constexpr uint32_t kActionsBig = 100000, kActionsSmall = 10;
  const std::string big_dir = dir + "/costh100k", small_dir = dir + "/costh10";
  create_costh(big_dir, kActionsBig);
  create_costh(small_dir, kActionsSmall);
  auto keys_of = [](const std::string& text) {
    std::vector<std::string> out;
    for (char c : text) out.emplace_back(1, c);
    return out;
  };
  struct Action {
    const char* name;
    std::vector<std::string> keys;
  };
  const std::string ctrl_w = "\x17";
  std::vector<Action> actions = {
      {"Enter (next record)", {"\r"}},
      {"A: code, trade, desc, cost, ^W", {}},
      {"E: new description, ^W", {}},
      {"R (replicate)", {"r"}},
      {"D, Y (delete)", {"d", "y"}},
      {"B 0100-0100, Y (block del.)", {}},
  };
  for (const auto& k : keys_of("a0050caNEW CODE\r\r12")) actions[1].keys.push_back(k);
  actions[1].keys.push_back(ctrl_w);
  for (const auto& k : keys_of("e\r\rEDITED")) actions[2].keys.push_back(k);
  actions[2].keys.push_back(ctrl_w);
  for (const auto& k : keys_of("b01000100y")) actions[5].keys.push_back(k);
  std::vector<Step> action_steps;
  for (const Action& a : actions)
    for (const std::string& k : a.keys) action_steps.push_back({a.name, k, 1});
  const Run act_small = run(small_dir, "", "", false, action_steps, true);
  const Run act_big = run(big_dir, "", "", false, action_steps, true);
  const double reclen = data::es_costh_layout().record_length();
  std::printf("\nThe cost-code module: one use of each action (all its keys), 10 and 100,000 records\n");
  std::printf("%-31s %4s | %9s %9s | %11s %11s | %9s %9s | %7s\n", "action", "keys", "bytes 10", "bytes 100k",
              "records 10", "records 100k", "ntx 10", "ntx 100k", "CPU ms");
  for (const std::string& kind : act_big.order) {
    const KindResult& a = act_small.kinds.at(kind);
    const KindResult& b = act_big.kinds.at(kind);
    std::printf("%-31s %4ld | %9" PRIu64 " %9" PRIu64 " | %11.1f %11.1f | %9" PRIu64 " %9" PRIu64 " | %7.1f\n",
                kind.c_str(), b.keys, a.bytes, b.bytes, static_cast<double>(a.dbf_bytes) / reclen,
                static_cast<double>(b.dbf_bytes) / reclen, a.ntx, b.ntx, static_cast<double>(b.cpu_ns) / 1e6);
  }
  std::printf("(bytes: sent to the terminal for all the keys of the action; records: bytes read from the table\n"
              " file over its record length; ntx: read calls on the index; CPU: the child, 100,000 records)\n");

  line_browser(dir, n);
  totals_box_million(dir, std::max(5, n / 100));

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
