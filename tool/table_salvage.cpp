/*
 * Copies the records of a damaged table that pass a check of every field into a new table, and
 * collects what was odd or lost. The file is opened at each offset where its records may start,
 * and the offset giving the most whole records is used. A callback then hands the writer one whole
 * record at a time and updates the counts in the result as it goes. Only after the copy are the
 * torn tail and the records missing from the file added, and the index is built last, from the new
 * table.
 */
#include "tool/table_salvage.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "base/date.h"
#include "data/data_location.h"
#include "data/dbf_file.h"
#include "data/file_name.h"
#include "schema/layouts.h"
#include "data/table.h"
#include "tool/text_encoding.h"

namespace cw::tool {

namespace {

using data::Status;

// Limits the lines listed by `lose`, not the count: not_kept goes on rising past it.
constexpr size_t kLinesKept = 500;
constexpr uint32_t kChunkRecords = 1024;

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string hex(unsigned char b) {
  static const char* kDigits = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 15]};
}

bool all_blank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

// Why the record is not whole; "" when it is.
std::string record_fault(const data::TableLayout& layout, std::string_view rec) {
  // A record marked deleted is whole like any other. The mark is looked at first, then the fields
  // in layout order, and only the first fault is told. Field offsets count from the start of the
  // record, mark included.
  const unsigned char flag = static_cast<unsigned char>(rec[0]);
  if (flag != ' ' && flag != '*') return "its deletion mark is the byte " + hex(flag) + ", neither a blank nor *";
  for (int i = 0; i < layout.field_count(); ++i) {
    const data::FieldDef& f = layout.field(i);
    const std::string why =
        field_fault(f, rec.substr(static_cast<size_t>(layout.offset(i)), static_cast<size_t>(f.width)));
    if (!why.empty()) return "the field " + f.name + " " + why;
  }
  return "";
}

// The records of `dbf` from 1 to n, a chunk at a time, to `visit`.
template <typename Visit>
Status each_record(data::DbfFile& dbf, uint32_t n, Visit visit) {
  const size_t len = static_cast<size_t>(dbf.layout().record_length());
  std::string chunk;
  for (uint32_t first = 1; first <= n; first += kChunkRecords) {
    // The last chunk may be short: 2500 records are read as 1024, 1024 and 452. The views given to
    // `visit` point into `chunk`, so they must not be kept past the call.
    const uint32_t count = std::min(kChunkRecords, n - first + 1);
    CW_RETURN_IF_ERROR(dbf.read_records(first, count, &chunk));
    for (uint32_t i = 0; i < count; ++i) CW_RETURN_IF_ERROR(visit(first + i, std::string_view(chunk).substr(i * len, len)));
  }
  return Status::Ok();
}

// Scores one way of reading the file. A read error scores 0, so that offset loses the comparison
// instead of ending the salvage.
uint32_t whole_records(data::DbfFile& dbf) {
  uint32_t whole = 0;
  Status st = each_record(dbf, dbf.record_count(), [&](uint32_t, std::string_view rec) {
    if (record_fault(dbf.layout(), rec).empty()) ++whole;
    return Status::Ok();
  });
  return st.ok() ? whole : 0;
}

// The key expression and index name this program keeps for a table of that
// name and layout; empty when it keeps no index (SAMPLE, other tables).
std::pair<std::string, std::string> index_of(const std::string& table_base, const std::string& output_base,
                                             const data::TableLayout& layout) {
  // A master table is recognised by the damaged table's name and keeps its fixed index name,
  // whatever the output is called. Other tables take key and index name from the output's name.
  for (const auto& m : data::master_tables())
    if (data::equals_ignore_case(m.table, table_base)) return {m.key_expr, m.index};
  if (data::equals_ignore_case(table_base, data::kSampleTable)) return {"", ""};
  std::string key = data::standard_key_expression(output_base, layout);
  return {key, key.empty() ? "" : output_base};
}

// Compares device and inode, so two spellings of a path or a link to the file are seen as the
// same. A path that does not exist matches nothing, which lets a new output through.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino &&
         sa.st_dev == sb.st_dev;
}

}  // namespace

// Returns "" for a sound value, otherwise the end of a sentence that record_fault begins with the
// field's name. `t` is the field's full width, padding included.
std::string field_fault(const data::FieldDef& f, std::string_view t) {
  auto shown = [&]() { return "(\"" + cp437_to_utf8_text(t) + "\")"; };
  switch (f.type) {
    case data::kCharField:
      // The bytes are read as unsigned: as signed ones, those from 0x80 up would be negative and
      // pass for control bytes.
      for (unsigned char c : t)
        if (c < 0x20) return "holds control bytes " + shown();
      return "";
    case data::kNumericField: {
      // A blank number is a value left empty, not a fault. Returning here also guarantees that the
      // search below finds a character.
      if (all_blank(t)) return "";
      size_t i = t.find_first_not_of(' ');
      // Blanks are allowed only in front, then one minus sign. "  -12.50" passes with 2 digits and
      // 2 decimals; "12 " fails on the blank after the digits.
      if (t[i] == '-') ++i;
      size_t digits = 0, decimals = 0;
      bool point = false;
      for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
          ++(point ? decimals : digits);
        } else if (t[i] == '.' && !point) {
          point = true;
        } else {
          return "is not a number " + shown();
        }
      }
      // Refuses a lone "-" and a point with nothing after it, as in "5."; ".5" passes.
      if (digits + decimals == 0 || (point && decimals == 0)) return "is not a number " + shown();
      return "";
    }
    case data::kDateField: {
      if (all_blank(t)) return "";
      // Must come before std::stoi, which throws on text without a leading number.
      if (t.size() != 8 || t.find_first_not_of("0123456789") != std::string_view::npos) return "is not a date " + shown();
      const int y = std::stoi(std::string(t.substr(0, 4))), m = std::stoi(std::string(t.substr(4, 2))),
                d = std::stoi(std::string(t.substr(6, 2)));
      // Eight digits are not enough: 20231301 is split into 2023, 13 and 1 for Date::valid to
      // judge.
      return Date::valid(y, m, d) ? "" : "is not a date " + shown();
    }
    case data::kLogicalField:
      return t.size() == 1 && std::string_view("TtFfYyNn? ").find(t[0]) != std::string_view::npos
                 ? ""
                 : "is not a yes/no value " + shown();
    // Such a field fails every record, so a table having one keeps none.
    default: return "is of a type the program does not know";
  }
}

Status salvage_table(const std::string& table_path, const std::string& output_path, const Clock& clock,
                     SalvageResult* result) {
  *result = SalvageResult{};
  data::PosixFileSystem fs;
  const std::string out_base = base_of(output_path);
  std::string clean;
  if (!data::check_base_name(out_base, &clean).ok())
    return Status::Invalid("the new table's name " + out_base + " is not one a table can have (letters, digits, - and _)");
  const std::string out_folder = data::folder_of(output_path);
  // Beyond the same file, the same base name in the same folder is refused whatever its case or
  // extension: job.dbf beside JOB.DBF would not do, even where the file system holds them apart.
  if (same_file(table_path, output_path) ||
      (same_file(data::folder_of(table_path).empty() ? "." : data::folder_of(table_path),
                 out_folder.empty() ? "." : out_folder) &&
       data::equals_ignore_case(base_of(table_path), out_base)))
    return Status::Invalid("the new table would replace the damaged one; name another with -o");

  // The header as written first; then the offsets where the records may lie.
  data::DbfFile::DamagedHeader header;
  std::unique_ptr<data::DbfFile> dbf;
  CW_RETURN_IF_ERROR(data::DbfFile::open_damaged(fs, table_path, 0, &header, &dbf));
  // The header's own offset comes first, then the end of the field descriptors and the byte after
  // it. Repeated offsets and those past the end of the file are left out, so no reading is scored
  // twice.
  std::vector<uint32_t> offsets{header.records_at};
  for (uint32_t at : {header.descriptors_end, header.descriptors_end + 1})
    if (at <= header.file_size && std::find(offsets.begin(), offsets.end(), at) == offsets.end()) offsets.push_back(at);
  uint32_t best = whole_records(*dbf);
  for (size_t i = 1; i < offsets.size(); ++i) {
    std::unique_ptr<data::DbfFile> other;
    data::DbfFile::DamagedHeader h;
    CW_RETURN_IF_ERROR(data::DbfFile::open_damaged(fs, table_path, offsets[i], &h, &other));
    const uint32_t whole = whole_records(*other);
    // Strictly more, so on a tie the header's own offset stands. `header` is replaced together
    // with `dbf`, because the sums below need both to be of the same offset.
    if (whole > best) {
      best = whole;
      dbf = std::move(other);
      header = h;
    }
  }
  // Refers into `dbf`, so it is taken only once the choice is final.
  const data::TableLayout& layout = dbf->layout();
  const uint32_t len = static_cast<uint32_t>(layout.record_length());
  const uint32_t in_file = dbf->record_count();

  auto note = [&](std::string s) { result->header_notes.push_back(std::move(s)); };
  if (header.version != 0x03 && header.version != 0x83)
    note("the version byte is " + hex(header.version) + " instead of 03");
  if (header.record_length != len)
    note("the header gives a record length of " + std::to_string(header.record_length) + ", the fields add up to " +
         std::to_string(len));
  if (header.records_at != header.header_length)
    note("the header length is " + std::to_string(header.header_length) + ", the records start at " +
         std::to_string(header.records_at));
  // The bytes left after the whole records. With 1000 bytes in the file, records from 98 and 9
  // records of 100 bytes, 2 are left. The std::min keeps the unsigned subtraction from wrapping
  // when the records would start past the end.
  const uint64_t rest = header.file_size - std::min<uint64_t>(header.file_size, header.records_at) -
                        static_cast<uint64_t>(in_file) * len;
  // The header's count is only reported; the copy goes by in_file.
  if (header.count > in_file) {
    note("the header counts " + std::to_string(header.count) + " records, the file holds " +
         std::to_string(in_file) + " whole ones");
  } else if (header.count < in_file) {
    note("the file holds " + std::to_string(in_file - header.count) + " whole records past the header's count of " +
         std::to_string(header.count) +
         " (a change cut off before it was saved, or a damaged count); those that are whole are kept");
  }

  auto lose = [&](uint32_t recno, const std::string& why) {
    ++result->not_kept;
    if (result->not_kept_lines.size() < kLinesKept)
      result->not_kept_lines.push_back("record " + std::to_string(recno) + ": " + why);
    else
      result->more_not_kept = true;
  };
  // A piece of a record after the whole ones (the end mark alone is no
  // record).
  bool cut_record = false;
  if (rest > 0) {
    std::string last(1, '\0');
    size_t got = 0;
    std::unique_ptr<data::File> f;
    // A single leftover byte 1A is the end mark. If it cannot be read back, it counts as a piece
    // of a record.
    const bool end_mark = rest == 1 && fs.open(table_path, data::OpenMode::kRead, &f).ok() &&
                          f->read_at(header.file_size - 1, 1, last.data(), &got).ok() && got == 1 && last[0] == 0x1A;
    cut_record = !end_mark;
  }

  // The whole records, in order, into the new table.
  uint32_t next = 1;
  std::string chunk;
  uint32_t chunk_first = 0, chunk_count = 0;
  // Each call yields one whole record or the end; damaged ones are recorded and passed over inside
  // the loop. A failed read is returned to the writer as an error.
  data::DbfFile::RecordSource source = [&](std::string* record, bool* got) -> Status {
    for (;;) {
      if (next > in_file) {
        *got = false;
        return Status::Ok();
      }
      // Both chunk numbers start at 0, so the first call reads at once.
      if (next >= chunk_first + chunk_count) {
        chunk_first = next;
        chunk_count = std::min(kChunkRecords, in_file - next + 1);
        CW_RETURN_IF_ERROR(dbf->read_records(chunk_first, chunk_count, &chunk));
      }
      const std::string_view rec = std::string_view(chunk).substr(static_cast<size_t>(next - chunk_first) * len, len);
      const uint32_t recno = next++;
      const std::string why = record_fault(layout, rec);
      if (!why.empty()) {
        lose(recno, why);
        continue;
      }
      ++result->kept;
      // These are counted in `kept` as well; the mark is copied, not acted on.
      if (rec[0] == '*') ++result->kept_marked_deleted;
      record->assign(rec);
      *got = true;
      return Status::Ok();
    }
  };
  std::unique_ptr<data::DbfFile> written;
  Status st = data::DbfFile::write_new(fs, output_path, layout, 0, false, clock.today(), source, &written);
  // Lets go of the new table before it is opened again for the index.
  written.reset();
  if (!st.ok()) return st;
  // Done after the copy so that its line follows those of the earlier records.
  if (cut_record)
    lose(in_file + 1, "cut off by the end of the file (" + std::to_string(rest) + " of its " + std::to_string(len) +
                          " bytes are there)");
  // With 9 records in the file and a count of 15, 10 to 15 are missing and add 6; if a piece of
  // record 10 is there, it was counted above and 11 to 15 add 5. This one line is added even when
  // the list is full.
  if (header.count > in_file + (cut_record ? 1 : 0)) {
    const uint32_t first = in_file + (cut_record ? 2 : 1);
    result->not_kept += header.count - first + 1;
    result->not_kept_lines.push_back(
        (first == header.count ? "record " + std::to_string(first)
                               : "records " + std::to_string(first) + " to " + std::to_string(header.count)) +
        ": not in the file (it ends before them)");
  }
  result->table_written = output_path;

  const auto [key, index_name] = index_of(base_of(table_path), out_base, layout);
  if (key.empty()) return Status::Ok();
  data::DataLocation location(fs, out_folder);
  data::TableEnv env;
  env.location = &location;
  env.clock = &clock;
  std::unique_ptr<data::Table> table;
  st = data::Table::open(env, out_base, false, &table);
  if (st.ok()) st = table->build_index(key, index_name);
  if (st.ok()) st = table->close();
  // The records are already saved, so a failed index is noted in the result and the salvage still
  // succeeds.
  if (!st.ok()) {
    result->index_problem = st.message();
    return Status::Ok();
  }
  // Set only after build and close succeeded. When this and index_problem are both empty, the
  // table is one that keeps no index.
  result->index_written = data::join_path(out_folder, index_name + ".ntx");
  return Status::Ok();
}

}  // namespace cw::tool
