// dBASE III table file (.dbf). All numbers little-endian.
//
// Header:
//   offset size  content
//        0    1  version: 03 = dBASE III without memo (written); 83 = with a
//                memo file (read; a memo field itself is refused as unknown)
//        1    3  date of last update: year - 1900, month, day
//        4    4  number of records
//        8    2  header length: 32 + 32 * fields + 1 as written here; readers
//                take the records from this offset (some writers leave a
//                byte or more after the terminator)
//       10    2  record length: 1 (deletion flag) + the sum of the widths
//       12    4  reserved; ignored on reading, written 0
//       16    4  this program's index stamp: the stamp of the index built for
//                this table (the index file holds the same); 0 = none.
//                dBASE III keeps these bytes for its network version; other
//                readers ignore them.
//       20    1  this program's index state: bit 0 set = the table was
//                changed while its index may not have followed (a change was
//                under way, or the table was changed without its index);
//                the index is rebuilt when it is next attached
//       21    8  reserved; ignored on reading, written 0
//       29    1  code page mark: 01 = code page 437, the PC character set
//                the text is in (written so that other readers decode it;
//                ignored on reading)
//       30    2  reserved; ignored on reading, written 0
//       32 32*n  field descriptors, one per field:
//                   0   11  name, upper case, ended by zero bytes
//                  11    1  type letter: C, N or D (L, logical, is read in
//                           files written by other programs)
//                  12    4  reserved (a memory address in dBASE); written 0
//                  16    1  width (D: 8)
//                  17    1  decimals (N; 0 otherwise)
//                  18   14  reserved; written 0
//   32+32*n   1  0D, the end of the field descriptors
//
// Records follow at the header length, each `record length` bytes: the
// deletion flag (' ' present, '*' deleted) and the fields' texts in order.
// C fields are left-aligned and blank-padded; N fields right-aligned with
// fixed decimals ("   12.50"), blank when never set; D fields "YYYYMMDD" or
// blanks. A byte 1A follows the last record.
//
// On opening, a file is refused (Status::Corrupt, naming the file) when it is
// shorter than a header, has an unknown version byte, a header length that
// is too small or past the end of the file, no 0D terminator inside the
// header, no fields, a field with a bad name, an unknown type or an
// impossible width, field widths that do not add up to the record length, or
// a record count that needs more bytes than the file has. Bytes after the
// counted records are ignored: they are the records of changes that were
// never committed (see below), and the next append overwrites them.
//
// Appends and the record count. An appended record (and the end mark after
// it) is written past the counted records at once, but the header's count
// only at the commit point (commit()): the records are synced first, then the
// count is written and synced. The count on disk therefore never counts a
// record that is not on disk whole, whatever order the disk wrote in.
#include "data/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "data/atomic_file.h"
#include "data/data_location.h"

namespace cw::data {

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr unsigned char kVersion = 0x03;
constexpr unsigned char kVersionWithMemo = 0x83;
constexpr char kTerminator = 0x0D;
constexpr char kEndMark = 0x1A;
constexpr size_t kOffDate = 1;
constexpr size_t kOffCount = 4;
constexpr size_t kOffHeaderLen = 8;
constexpr size_t kOffRecordLen = 10;
constexpr size_t kOffStamp = 16;
constexpr size_t kOffIndexState = 20;
constexpr size_t kOffCodePage = 29;
constexpr unsigned char kCodePage437 = 0x01;
constexpr unsigned char kIndexStaleBit = 0x01;
// Records are read in blocks of the file; the first kCachedBlocks of them
// are kept per open table (32 MiB: a table of some 180,000 estimate lines
// whole).
// A handle reads its first kExactReads records alone (a browse or a look-up
// touches a few), and from then on whole blocks (a walk over the table).
constexpr uint64_t kBlockSize = 4096;
constexpr size_t kCachedBlocks = 8192;
constexpr uint32_t kExactReads = 64;
// Records kept when the file is larger than the blocks kept: those a seek
// found (look-ups repeat; walks do not).
constexpr size_t kKeptRecords = 256;

void put_date(char* p, const Date& d) {
  if (d.empty()) {
    p[0] = p[1] = p[2] = 0;
    return;
  }
  p[0] = static_cast<char>(std::max(0, std::min(255, d.year - 1900)));
  p[1] = static_cast<char>(d.month);
  p[2] = static_cast<char>(d.day);
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Status damaged(const std::string& path, const std::string& what) {
  return Status::Corrupt(base_name(path) + ": " + what);
}

std::string hex_byte(unsigned char b) {
  static const char* kDigits = "0123456789ABCDEF";
  return std::string{kDigits[b >> 4], kDigits[b & 15]};
}

// The fields of the descriptors at the start of `desc` (the header from
// byte 32 on); *end_mark receives where the end mark is in `desc`.
Status read_fields(const std::string& path, std::string_view desc, TableLayout* layout, size_t* end_mark) {
  std::vector<FieldDef> fields;
  size_t pos = 0;
  for (;;) {
    if (pos >= desc.size()) return damaged(path, "no end mark after the field descriptors");
    if (desc[pos] == kTerminator) break;
    if (pos + kDescriptorSize > desc.size()) return damaged(path, "no end mark after the field descriptors");
    const char* d = desc.data() + pos;
    FieldDef f;
    size_t len = 0;
    while (len < 11 && d[len] != '\0') ++len;
    f.name.assign(d, len);
    f.type = d[11];
    f.width = static_cast<unsigned char>(d[16]);
    f.decimals = static_cast<unsigned char>(d[17]);
    fields.push_back(std::move(f));
    pos += kDescriptorSize;
  }
  if (fields.empty()) return damaged(path, "no fields");
  Status st = TableLayout::make(fields, layout, /*strict_decimals=*/false);
  if (!st.ok()) return damaged(path, st.message());
  *end_mark = pos;
  return Status::Ok();
}

std::string encode_header(const TableLayout& layout, uint32_t count, uint32_t stamp, bool stale, Date today) {
  const size_t n = static_cast<size_t>(layout.field_count());
  std::string h(kHeaderSize + kDescriptorSize * n + 1, '\0');
  h[0] = static_cast<char>(kVersion);
  put_date(&h[kOffDate], today);
  put_le32(&h[kOffCount], count);
  put_le16(&h[kOffHeaderLen], static_cast<uint16_t>(h.size()));
  put_le16(&h[kOffRecordLen], static_cast<uint16_t>(layout.record_length()));
  put_le32(&h[kOffStamp], stamp);
  h[kOffIndexState] = static_cast<char>(stale ? kIndexStaleBit : 0);
  h[kOffCodePage] = static_cast<char>(kCodePage437);
  for (size_t i = 0; i < n; ++i) {
    const FieldDef& f = layout.field(static_cast<int>(i));
    char* d = &h[kHeaderSize + kDescriptorSize * i];
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
  }
  h.back() = kTerminator;
  return h;
}

}  // namespace

DbfFile::DbfFile(std::string path, std::unique_ptr<File> file, TableLayout layout, uint32_t header_len,
                 uint32_t count, uint32_t stamp, bool stale, Date today)
    : path_(std::move(path)),
      file_(std::move(file)),
      layout_(std::move(layout)),
      header_len_(header_len),
      count_(count),
      header_count_(count),
      committed_count_(count),
      stamp_(stamp),
      index_stale_(stale),
      today_(today),
      blocks_fit_(record_offset(count + 1) <= kCachedBlocks * kBlockSize),
      kept_records_(kKeptRecords) {}

std::string DbfFile::name_for_messages() const { return base_name(path_); }

Status DbfFile::open(FileSystem& fs, const std::string& path, bool writable, Date today,
                     std::unique_ptr<DbfFile>* out) {
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(path, writable ? OpenMode::kReadWrite : OpenMode::kRead, &file));
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file->size(&size));
  if (size < kHeaderSize) return damaged(path, "too short for a table header");
  char head[kHeaderSize];
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(0, kHeaderSize, head, &got));
  if (got != kHeaderSize) return damaged(path, "too short for a table header");
  unsigned char version = static_cast<unsigned char>(head[0]);
  if (version != kVersion && version != kVersionWithMemo) {
    return damaged(path, "not a dBASE III table (version byte " + hex_byte(version) + ")");
  }
  const uint32_t count = get_le32(head + kOffCount);
  const uint32_t header_len = get_le16(head + kOffHeaderLen);
  const uint32_t record_len = get_le16(head + kOffRecordLen);
  if (header_len < kHeaderSize + kDescriptorSize + 1) return damaged(path, "header length too small");
  if (header_len > size) return damaged(path, "header length past the end of the file");

  std::string desc(header_len - kHeaderSize, '\0');
  CW_RETURN_IF_ERROR(file->read_at(kHeaderSize, desc.size(), desc.data(), &got));
  if (got != desc.size()) return damaged(path, "header length past the end of the file");
  TableLayout layout;
  size_t pos = 0;  // where the end mark is in desc
  CW_RETURN_IF_ERROR(read_fields(path, desc, &layout, &pos));
  // Some writers leave zero bytes between the end mark and the records; any
  // other byte there is a header length that does not match the fields,
  // and reading from it would take every record a few bytes off.
  for (size_t i = pos + 1; i < desc.size(); ++i) {
    if (desc[i] != '\0') return damaged(path, "header length does not match its fields");
  }
  if (static_cast<uint32_t>(layout.record_length()) != record_len) {
    return damaged(path, "field widths do not add up to the record length");
  }
  if (static_cast<uint64_t>(header_len) + static_cast<uint64_t>(count) * record_len > size) {
    return damaged(path, "record count past the end of the file");
  }
  const uint32_t stamp = get_le32(head + kOffStamp);
  const bool stale = (static_cast<unsigned char>(head[kOffIndexState]) & kIndexStaleBit) != 0;
  out->reset(new DbfFile(path, std::move(file), std::move(layout), header_len, count, stamp, stale, today));
  return Status::Ok();
}

Status DbfFile::open_damaged(FileSystem& fs, const std::string& path, uint32_t records_at, DamagedHeader* header,
                             std::unique_ptr<DbfFile>* out) {
  std::unique_ptr<File> file;
  CW_RETURN_IF_ERROR(fs.open(path, OpenMode::kRead, &file));
  DamagedHeader h;
  CW_RETURN_IF_ERROR(file->size(&h.file_size));
  if (h.file_size < kHeaderSize) return damaged(path, "too short for a table header");
  // The header and the descriptors: 128 fields at most, so the end mark lies
  // within the first 32 + 32 * 128 + 1 bytes.
  std::string head(static_cast<size_t>(std::min<uint64_t>(h.file_size, kHeaderSize + kDescriptorSize * kMaxFields + 1)),
                   '\0');
  size_t got = 0;
  CW_RETURN_IF_ERROR(file->read_at(0, head.size(), head.data(), &got));
  head.resize(got);
  if (head.size() < kHeaderSize) return damaged(path, "too short for a table header");
  h.version = static_cast<unsigned char>(head[0]);
  h.count = get_le32(&head[kOffCount]);
  h.header_length = get_le16(&head[kOffHeaderLen]);
  h.record_length = get_le16(&head[kOffRecordLen]);
  TableLayout layout;
  size_t pos = 0;
  CW_RETURN_IF_ERROR(read_fields(path, std::string_view(head).substr(kHeaderSize), &layout, &pos));
  h.descriptors_end = static_cast<uint32_t>(kHeaderSize + pos + 1);
  if (records_at == 0)
    records_at = h.header_length >= h.descriptors_end && h.header_length <= h.file_size ? h.header_length
                                                                                         : h.descriptors_end;
  h.records_at = records_at;
  const uint64_t len = static_cast<uint64_t>(layout.record_length());
  const uint64_t whole = h.file_size > records_at ? (h.file_size - records_at) / len : 0;
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(whole, 0xFFFFFFFEu));
  out->reset(new DbfFile(path, std::move(file), std::move(layout), records_at, count, 0, false, Date{}));
  *header = h;
  return Status::Ok();
}

Status DbfFile::write_new(FileSystem& fs, const std::string& path, const TableLayout& layout, uint32_t stamp,
                          bool index_stale, Date today, const RecordSource& next, std::unique_ptr<DbfFile>* out) {
  bool replaced = false;
  Status written = write_file_atomically(fs, path, [&](File& f) -> Status {
    std::string header = encode_header(layout, 0, stamp, index_stale, today);
    CW_RETURN_IF_ERROR(f.write_at(0, header.data(), header.size()));
    uint64_t off = header.size();
    uint32_t count = 0;
    std::string buf, rec;
    for (;;) {
      bool got = false;
      CW_RETURN_IF_ERROR(next(&rec, &got));
      if (!got) break;
      if (rec.size() != static_cast<size_t>(layout.record_length())) {
        return Status::Invalid("record of the wrong length for " + base_name(path));
      }
      buf += rec;
      ++count;
      if (buf.size() >= 64 * 1024) {
        CW_RETURN_IF_ERROR(f.write_at(off, buf.data(), buf.size()));
        off += buf.size();
        buf.clear();
      }
    }
    buf += kEndMark;
    CW_RETURN_IF_ERROR(f.write_at(off, buf.data(), buf.size()));
    header = encode_header(layout, count, stamp, index_stale, today);
    return f.write_at(0, header.data(), kHeaderSize);
  }, &replaced);
  // Once renamed, the new file is the table even when making the rename
  // durable failed: the caller must go on with it, not with the old one.
  if (!replaced) return written;
  Status opened = open(fs, path, true, today, out);
  return written.ok() ? opened : written;
}

uint64_t DbfFile::record_offset(uint32_t recno) const {
  return header_len_ + static_cast<uint64_t>(recno - 1) * static_cast<uint64_t>(layout_.record_length());
}

Status DbfFile::block(uint64_t no, const std::string** out) {
  if (no < blocks_.size() && blocks_[no]) {
    *out = blocks_[no].get();
    return Status::Ok();
  }
  auto bytes = std::make_unique<std::string>(kBlockSize, '\0');
  size_t got = 0;
  CW_RETURN_IF_ERROR(file_->read_at(no * kBlockSize, kBlockSize, bytes->data(), &got));
  bytes->resize(got);
  *out = bytes.get();
  if (no < kCachedBlocks) {
    if (no >= blocks_.size()) blocks_.resize(no + 1);
    blocks_[no] = std::move(bytes);
  } else {
    beyond_ = std::move(bytes);  // past the blocks kept: held until the next read
  }
  return Status::Ok();
}

Status DbfFile::read_record(uint32_t recno, std::string* out, bool keep) {
  if (recno < 1 || recno > count_) {
    return Status::Invalid(name_for_messages() + ": record " + std::to_string(recno) + " out of range");
  }
  // A file larger than the blocks kept is read a record at a time: blocks
  // read at random over it would be dropped before they were used again.
  // Records asked to be kept are, a few of them.
  if (!blocks_fit_) {
    if (const std::string* kept = kept_records_.find(recno)) {
      *out = *kept;
      return Status::Ok();
    }
    CW_RETURN_IF_ERROR(read_records(recno, 1, out));
    CW_RETURN_IF_ERROR(check_flag(recno, *out));
    if (keep) kept_records_.put(recno, *out);
    return Status::Ok();
  }
  if (exact_reads_ < kExactReads) {
    ++exact_reads_;
    CW_RETURN_IF_ERROR(read_records(recno, 1, out));
    return check_flag(recno, *out);
  }
  const size_t len = static_cast<size_t>(layout_.record_length());
  out->resize(len);
  uint64_t at = record_offset(recno);
  size_t done = 0;
  while (done < len) {
    const std::string* b = nullptr;
    CW_RETURN_IF_ERROR(block(at / kBlockSize, &b));
    const size_t from = static_cast<size_t>(at % kBlockSize);
    // A block cut short before the record ends: the file was cut short
    // since it was opened (by another program).
    if (b->size() <= from) return damaged(path_, "file shorter than its record count");
    const size_t n = std::min(len - done, b->size() - from);
    std::memcpy(out->data() + done, b->data() + from, n);
    done += n;
    at += n;
  }
  return check_flag(recno, *out);
}

Status DbfFile::check_flag(uint32_t recno, std::string_view record) const {
  if (record.empty() || record[0] == ' ' || record[0] == '*') return Status::Ok();
  return damaged(path_, "record " + std::to_string(recno) + " has no valid deletion mark");
}

Status DbfFile::check_flags(uint32_t first, std::string_view records) const {
  const size_t len = static_cast<size_t>(layout_.record_length());
  for (size_t at = 0; at < records.size(); at += len) {
    CW_RETURN_IF_ERROR(check_flag(first + static_cast<uint32_t>(at / len), records.substr(at, len)));
  }
  return Status::Ok();
}

Status DbfFile::write_at(uint64_t offset, const char* src, size_t n) {
  if (n > 0) {
    const uint64_t last = std::min<uint64_t>((offset + n - 1) / kBlockSize + 1, blocks_.size());
    for (uint64_t b = offset / kBlockSize; b < last; ++b) blocks_[b].reset();
    beyond_.reset();
  }
  return file_->write_at(offset, src, n);
}

Status DbfFile::read_records(uint32_t first, uint32_t n, std::string* out) {
  if (first < 1 || n > count_ || first - 1 > count_ - n) {
    return Status::Invalid(name_for_messages() + ": record " + std::to_string(first) + " out of range");
  }
  const size_t len = static_cast<size_t>(n) * static_cast<size_t>(layout_.record_length());
  out->resize(len);
  size_t got = 0;
  CW_RETURN_IF_ERROR(file_->read_at(record_offset(first), len, out->data(), &got));
  // The size was checked when the file was opened; a file cut short since
  // (by another program) must not be read as blank records.
  if (got != len) return damaged(path_, "file shorter than its record count");
  return Status::Ok();
}

Status DbfFile::mark_updated() {
  if (date_written_) return Status::Ok();
  char d[3];
  put_date(d, today_);
  CW_RETURN_IF_ERROR(write_at(kOffDate, d, 3));
  date_written_ = true;
  return Status::Ok();
}

Status DbfFile::write_record(uint32_t recno, std::string_view bytes) {
  if (recno < 1 || recno > count_) {
    return Status::Invalid(name_for_messages() + ": record " + std::to_string(recno) + " out of range");
  }
  if (bytes.size() != static_cast<size_t>(layout_.record_length())) {
    return Status::Invalid(name_for_messages() + ": record of the wrong length");
  }
  dirty_ = true;
  kept_records_.drop(recno);
  CW_RETURN_IF_ERROR(write_at(record_offset(recno), bytes.data(), bytes.size()));
  return mark_updated();
}

Status DbfFile::write_count_and_date() {
  char h[7];
  put_date(h, today_);
  put_le32(h + 3, count_);
  CW_RETURN_IF_ERROR(write_at(kOffDate, h, sizeof h));
  date_written_ = true;
  header_count_ = count_;
  return Status::Ok();
}

Status DbfFile::append_record(std::string_view bytes) {
  if (bytes.size() != static_cast<size_t>(layout_.record_length())) {
    return Status::Invalid(name_for_messages() + ": record of the wrong length");
  }
  if (count_ == 0xFFFFFFFFu) return Status::Overflow(name_for_messages() + ": table full");
  std::string rec(bytes);
  rec += kEndMark;
  dirty_ = true;
  CW_RETURN_IF_ERROR(write_at(record_offset(count_ + 1), rec.data(), rec.size()));
  ++count_;
  return Status::Ok();
}

Status DbfFile::append_records(std::string_view records) {
  const size_t len = static_cast<size_t>(layout_.record_length());
  if (records.size() % len != 0) return Status::Invalid(name_for_messages() + ": record of the wrong length");
  const uint64_t n = records.size() / len;
  if (n == 0) return Status::Ok();
  if (n > 0xFFFFFFFFu - count_) return Status::Overflow(name_for_messages() + ": table full");
  std::string bytes;
  bytes.reserve(records.size() + 1);
  bytes.append(records);
  bytes += kEndMark;
  dirty_ = true;
  CW_RETURN_IF_ERROR(write_at(record_offset(count_ + 1), bytes.data(), bytes.size()));
  count_ += static_cast<uint32_t>(n);
  return Status::Ok();
}

Status DbfFile::records_past_count(uint32_t* out) {
  *out = 0;
  uint64_t size = 0;
  CW_RETURN_IF_ERROR(file_->size(&size));
  const size_t len = static_cast<size_t>(layout_.record_length());
  std::string rec(len, '\0');
  for (uint64_t at = record_offset(count_ + 1); at + len <= size && *out < 0xFFFFFFFFu - count_; at += len) {
    size_t got = 0;
    CW_RETURN_IF_ERROR(file_->read_at(at, len, rec.data(), &got));
    if (got != len || (rec[0] != ' ' && rec[0] != '*')) break;
    ++*out;
  }
  return Status::Ok();
}

Status DbfFile::set_index_state(uint32_t stamp, bool stale) {
  char b[5];
  put_le32(b, stamp);
  b[4] = static_cast<char>(stale ? kIndexStaleBit : 0);
  CW_RETURN_IF_ERROR(write_at(kOffStamp, b, sizeof b));
  CW_RETURN_IF_ERROR(file_->sync());
  stamp_ = stamp;
  index_stale_ = stale;
  return Status::Ok();
}

Status DbfFile::commit() {
  if (!dirty_ && header_count_ == count_) return Status::Ok();
  CW_RETURN_IF_ERROR(file_->sync());
  if (header_count_ != count_) {
    CW_RETURN_IF_ERROR(write_count_and_date());
    CW_RETURN_IF_ERROR(file_->sync());
  }
  dirty_ = false;
  committed_count_ = count_;
  return Status::Ok();
}

Status DbfFile::sync() { return commit(); }

}  // namespace cw::data
