/*
 * Reads a table in two passes so that records can be visited in key order while they may still
 * change. The first pass reads in bulk and keeps only keys and record numbers; after a sort, the
 * second reads each record again by its number and hands it to the visitor. Single reads go
 * through a loop that compares each read with the one before. The first error, from a read or from
 * the visitor, ends the walk.
 */
#include "tool/committed_table.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "data/key_expression.h"

namespace cw::tool {

namespace {

using data::Status;

constexpr int kReadTries = 50;  // a rewrite lasts microseconds; 50 tries wait some 0.13 s
constexpr uint32_t kChunkRecords = 4096;

}  // namespace

bool record_well_formed(const data::Record& r) {
  const std::string_view all = r.bytes();
  // The first byte is the deletion mark, blank for a live record and an asterisk for a deleted
  // one. The test for empty comes first because all[0] needs a byte to look at.
  if (all.empty() || (all[0] != ' ' && all[0] != '*')) return false;
  const data::TableLayout& layout = r.layout();
  for (int i = 0; i < layout.field_count(); ++i) {
    const std::string_view v = r.raw(i);
    switch (layout.field(i).type) {
      case data::kNumericField:
        // An empty number passes, blanks being in the set; a letter or a zero byte fails.
        if (v.find_first_not_of(" 0123456789.+-") != std::string_view::npos) return false;
        break;
      case data::kDateField:
        // All blanks or all digits: "20240131" passes, "2024  31" fails.
        if (v.find_first_not_of(' ') != std::string_view::npos && v.find_first_not_of("0123456789") != std::string_view::npos)
          return false;
        break;
      default:
        break;
    }
  }
  return true;
}

Status CommittedTable::open(DataSession& session, std::string_view name, std::unique_ptr<CommittedTable>* out) {
  std::string path;
  bool exists = false;
  data::DataLocation& location = session.location();
  CW_RETURN_IF_ERROR(location.resolve(location.default_drive(), std::string(name) + ".dbf", &path, &exists));
  if (!exists) return Status::NotFound("open " + std::string(name) + ".dbf: no such file");
  std::unique_ptr<data::DbfFile> dbf;
  CW_RETURN_IF_ERROR(data::DbfFile::open(session.fs(), path, false, session.clock().today(), &dbf));
  out->reset(new CommittedTable(std::move(dbf)));
  return Status::Ok();
}

Status CommittedTable::read(uint32_t recno, std::string* bytes) {
  std::string again;
  CW_RETURN_IF_ERROR(dbf_->read_records(recno, 1, bytes));
  // A record at rest takes two reads. One that changes is compared with its newest read on the
  // next try, and the wait grows from 100 to 5000 microseconds.
  for (int i = 0; i < kReadTries; ++i) {
    CW_RETURN_IF_ERROR(dbf_->read_records(recno, 1, &again));
    // Agreement alone is not enough: two reads could catch the same half-written state, so the
    // bytes must also look like a record.
    if (again == *bytes && record_well_formed(data::Record(layout(), again))) return Status::Ok();
    bytes->swap(again);
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (i + 1)));
  }
  return Status::Corrupt(path() + ": record " + std::to_string(recno) +
                         " is damaged (it reads differently each time, or not as a record)");
}

Status CommittedTable::for_each_in_key_order(std::string_view key_expr,
                                             const std::function<Status(const data::Record&)>& visit) {
  data::KeyExpression key;
  CW_RETURN_IF_ERROR(data::KeyExpression::parse(key_expr, layout(), &key));
  // The keys with their record numbers, packed: key bytes then the number.
  const size_t key_len = static_cast<size_t>(key.key_length());
  // A key of 4 bytes gives entries of 8. All entries have one length, so entry i starts at i *
  // entry.
  const size_t entry = key_len + sizeof(uint32_t);
  const uint32_t n = record_count();
  const size_t len = static_cast<size_t>(layout().record_length());
  std::string packed;
  packed.reserve(static_cast<size_t>(n) * entry);
  std::string chunk, bytes;
  // Record numbers start at 1. With 5000 records the chunks are 1 to 4096 and 4097 to 5000.
  for (uint32_t first = 1; first <= n; first += kChunkRecords) {
    const uint32_t count = std::min(kChunkRecords, n - first + 1);
    CW_RETURN_IF_ERROR(dbf_->read_records(first, count, &chunk));
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t recno = first + i;
      data::Record r(layout(), std::string_view(chunk).substr(i * len, len));
      // One well-formed read is enough here, as this pass only supplies the key; the record
      // visited is read again below.
      if (!record_well_formed(r)) {  // caught half rewritten
        CW_RETURN_IF_ERROR(read(recno, &bytes));
        r = data::Record(layout(), bytes);
      }
      if (r.deleted()) continue;
      std::string k = key.key_of(r);
      k.resize(key_len, ' ');
      packed += k;
      char number[sizeof(uint32_t)];
      // Record 258 becomes the bytes 0, 0, 1, 2.
      for (size_t b = 0; b < sizeof number; ++b) number[b] = static_cast<char>((recno >> (8 * (3 - b))) & 0xFF);
      packed.append(number, sizeof number);  // big-endian: sorts as the number
    }
  }
  const size_t entries = packed.size() / entry;
  std::vector<uint32_t> order(entries);
  for (size_t i = 0; i < entries; ++i) order[i] = static_cast<uint32_t>(i);
  const char* base = packed.data();
  // Only the indexes move, not the entries. No two entries are equal, since each ends in its own
  // record number, so the order does not depend on the sort being stable.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return std::memcmp(base + a * entry, base + b * entry, entry) < 0; });
  for (uint32_t i : order) {
    // Unsigned bytes, because a plain char of 0x80 or more could turn negative and spoil the
    // number put together here.
    const auto* p = reinterpret_cast<const unsigned char*>(base + static_cast<size_t>(i) * entry + key_len);
    const uint32_t recno = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    CW_RETURN_IF_ERROR(read(recno, &bytes));
    const data::Record r(layout(), bytes);
    if (r.deleted()) continue;  // deleted since: the program packs it away next
    CW_RETURN_IF_ERROR(visit(r));
  }
  return Status::Ok();
}

}  // namespace cw::tool
