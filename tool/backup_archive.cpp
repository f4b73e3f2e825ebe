// The backup archive (see backup_archive.h). The manifest is text, one line
// per file after two header lines:
//
//   claimwright backup 1
//   taken 2026-12-25 14:03
//   file SIZE SHA256 NAME
//
// NAME is the rest of the line; names with control characters never reach
// an archive (unsafe_entry_name).
#include "tool/backup_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <zstd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "data/data_location.h"
#include "data/file_name.h"

namespace cw::tool {

namespace {

using data::Status;

// File contents pass through a buffer of this size, so that no source file has to be held in
// memory whole.
constexpr size_t kPiece = 256 * 1024;
// Written and compared exactly: with a changed text, parse_manifest would refuse archives made
// before the change.
constexpr const char* kManifestHead = "claimwright backup 1";

// The error number is a parameter so that callers hand over errno before their cleanup, such as an
// unlink, can change it.
Status os_error(const std::string& what, const std::string& path, int err) {
  return Status::IoError(what + " " + path + ": " + std::strerror(err), err);
}

// A digest built up piece by piece, so that a file can be hashed while it is copied. Copying is
// disabled because two objects would free the same context.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 unavailable");
  }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void add(const void* p, size_t n) {
    // An empty piece is skipped; it may come with a null pointer and would not change the digest.
    if (n > 0 && EVP_DigestUpdate(ctx_, p, n) != 1) throw std::runtime_error("SHA-256 failed");
  }
  // Finishes the digest, so call it once, after the last add. Each byte gives two lower-case
  // digits, high half first: 0xAF becomes "af", and 32 bytes become 64 characters.
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_, md, &len) != 1) throw std::runtime_error("SHA-256 failed");
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
      out += kDigits[md[i] >> 4];
      out += kDigits[md[i] & 15];
    }
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

struct ArchiveWriter {
  archive* a = archive_write_new();
  ~ArchiveWriter() { archive_write_free(a); }
};
struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};
struct EntryHolder {
  archive_entry* e = archive_entry_new();
  ~EntryHolder() { archive_entry_free(e); }
};
// Closes the descriptor when it goes out of scope. Code that closes it by hand must set fd to -1
// afterwards, or the number would be closed twice.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The archive's bytes compressed with zstd, a checksum of the contents at
// the end of the frame, so that any byte changed in the archive is found
// when it is read (libarchive's own zstd filter writes none), onto `fd`.
class ZstdSink {
 public:
  // A constructor cannot return a status, so a failed setup is only noted here and makes the first
  // write return false. The descriptor stays the caller's to close.
  explicit ZstdSink(int fd) : fd_(fd), cctx_(ZSTD_createCCtx()), out_(ZSTD_CStreamOutSize(), '\0') {
    if (!cctx_ || ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_compressionLevel, 3)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(cctx_, ZSTD_c_checksumFlag, 1)))
      failed_ = true;
  }
  ~ZstdSink() { ZSTD_freeCCtx(cctx_); }
  ZstdSink(const ZstdSink&) = delete;
  ZstdSink& operator=(const ZstdSink&) = delete;

  // Compresses n bytes and writes whatever output that yields. In continue mode it returns once
  // the input is used up, though zstd may still hold some of it back; in end mode it goes on until
  // nothing is left inside, which also puts out the frame's checksum.
  bool write(const void* p, size_t n, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{p, n, 0};
    for (;;) {
      // A failure is final: later calls, the closing one included, return at once instead of
      // adding to a broken frame.
      if (failed_) return false;
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      const size_t left = ZSTD_compressStream2(cctx_, &out, &in, mode);
      if (ZSTD_isError(left)) return fail(EIO);
      size_t done = 0;
      // The system may accept fewer bytes than offered, so the rest is offered again from where it
      // stopped.
      while (done < out.pos) {
        const ssize_t w = ::write(fd_, out_.data() + done, out.pos - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return fail(errno);
        done += static_cast<size_t>(w);
      }
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return true;
    }
  }
  int error() const { return error_; }

  // libarchive's write callback: n means that all bytes were taken, which holds because write
  // consumes its whole input before it returns true.
  static la_ssize_t on_write(archive*, void* self, const void* p, size_t n) {
    return static_cast<ZstdSink*>(self)->write(p, n, ZSTD_e_continue) ? static_cast<la_ssize_t>(n) : -1;
  }
  // Runs when the archive is closed. Without the end mode the frame would lack its last block and
  // its checksum.
  static int on_close(archive*, void* self) {
    return static_cast<ZstdSink*>(self)->write(nullptr, 0, ZSTD_e_end) ? ARCHIVE_OK : ARCHIVE_FATAL;
  }

 private:
  bool fail(int err) {
    failed_ = true;
    error_ = err;
    return false;
  }
  int fd_;
  ZSTD_CCtx* cctx_;
  std::string out_;
  bool failed_ = false;
  int error_ = 0;
};

bool ends_with(const std::string& s, const char* tail) {
  // The length is compared first, which keeps the subtraction from wrapping for a text shorter
  // than the tail.
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// libarchive returns null when it has recorded no message.
std::string archive_message(archive* a) {
  const char* m = archive_error_string(a);
  return m ? m : "unknown error";
}

// The name stands last because it may contain blanks; size and digest cannot.
std::string manifest_text(const std::string& taken, const std::vector<ArchivedFile>& files) {
  std::string out = std::string(kManifestHead) + "\ntaken " + taken + "\n";
  for (const auto& f : files) out += "file " + std::to_string(f.size) + " " + f.sha256 + " " + f.name + "\n";
  return out;
}

// Reads strictly what manifest_text writes and stops at the first line that differs. Entries are
// appended as they are read, so after an error the list may be partly filled.
Status parse_manifest(const std::string& text, std::vector<ArchivedFile>* files) {
  std::istringstream in(text);
  std::string line;
  auto bad = [](const std::string& why) { return Status::Corrupt(std::string("the manifest ") + why); };
  if (!std::getline(in, line) || line != kManifestHead) return bad("is not one this program writes");
  if (!std::getline(in, line) || line.rfind("taken ", 0) != 0) return bad("lacks the time of the backup");
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) != 0) return bad("holds a line it cannot read");
    // Position 5 is just after "file ". For "file 12 DIGEST B/X Y" the first blank found is at 7,
    // the second ends the digest, and the name is "B/X Y".
    const size_t s1 = line.find(' ', 5);
    // A missing first blank is passed on, since npos + 1 would wrap to 0 and search from the start
    // of the line.
    const size_t s2 = s1 == std::string::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string::npos) return bad("holds a line it cannot read");
    ArchivedFile f;
    const std::string size = line.substr(5, s1 - 5);
    // stoull would accept a sign or leading blanks and throws on overflow. Digits only, at most 19
    // of them, stay below 2^64, so the conversion cannot fail.
    if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
      return bad("holds a size it cannot read");
    f.size = std::stoull(size);
    f.sha256 = line.substr(s1 + 1, s2 - s1 - 1);
    // Digests are later compared as text, so only the form that hex() produces is accepted.
    if (f.sha256.size() != 64 || f.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
      return bad("holds a digest it cannot read");
    f.name = line.substr(s2 + 1);
    if (const std::string why = unsafe_entry_name(f.name); !why.empty()) return bad("lists " + why);
    files->push_back(std::move(f));
  }
  return Status::Ok();
}

// The entry as a user should see it in a message.
std::string shown(std::string_view name) {
  std::string out;
  // The byte must be unsigned: as a signed char, 0x82 would be negative and count as a control
  // character. A byte 0x1B comes out as \x1B.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      static const char* kDigits = "0123456789ABCDEF";
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Opens an archive for reading; both passes accept the same filters.
Status open_reader(ArchiveReader& r, const std::string& path) {
  archive_read_support_filter_zstd(r.a);
  archive_read_support_filter_gzip(r.a);
  archive_read_support_format_tar(r.a);
  if (archive_read_open_filename(r.a, path.c_str(), kPiece) != ARCHIVE_OK)
    return Status::IoError("cannot read " + path + ": " + archive_message(r.a), archive_errno(r.a));
  return Status::Ok();
}

// Feeds the data of the current entry to `take`, piece by piece.
template <typename Take>
Status read_entry_data(ArchiveReader& r, const std::string& name, Take take) {
  // Stops at the first error of either side: a failed read is reported as damage to this entry,
  // while a status from take goes back unchanged.
  std::string buf(kPiece, '\0');
  for (;;) {
    const la_ssize_t n = archive_read_data(r.a, buf.data(), buf.size());
    if (n == 0) return Status::Ok();
    if (n < 0) return Status::Corrupt(shown(name) + " is damaged in the archive (" + archive_message(r.a) + ")");
    CW_RETURN_IF_ERROR(take(buf.data(), static_cast<size_t>(n)));
  }
}

// What is wrong with an entry's kind, "" for a plain file.
std::string unsafe_entry_kind(archive_entry* e) {
  // Asked first, because a hard link can carry the file type of a plain file.
  if (archive_entry_hardlink(e) != nullptr) return "a link";
  switch (archive_entry_filetype(e)) {
    case AE_IFREG: return "";
    case AE_IFLNK: return "a link";
    case AE_IFDIR: return "a folder";
    case AE_IFCHR:
    case AE_IFBLK: return "a device";
    default: return "not a plain file";
  }
}

// A rename changes the folder, not the file, so the folder needs a sync of its own for the new
// name to survive a power failure.
Status sync_folder(const std::string& folder) {
  data::PosixFileSystem fs;
  return fs.sync_dir(folder);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 h;
  h.add(bytes.data(), bytes.size());
  return h.hex();
}

// Returns the reason for refusing a name, worded to follow "holds" or "lists", or "" when it is
// acceptable. That leaves NAME and B/NAME, with the B in either case. Writer and readers depend on
// the same rule, so a change here also decides which existing archives can be restored.
std::string unsafe_entry_name(std::string_view name) {
  const std::string s = "\"" + shown(name) + "\"";
  if (name.empty()) return "an entry without a name";
  if (name.front() == '/') return s + ", an absolute path";
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return s + ", a name with control characters";
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    // Empty parts are kept, so that "a//b" gives "a", "", "b" and "B/" gives "B", "", both refused
    // below.
    parts.push_back(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  for (auto p : parts)
    if (p == "..") return s + ", a path that leaves the folder";
  for (auto p : parts)
    if (p.empty() || p == ".") return s + ", a path with an empty part";
  // "b/x" passes; "c/x" and "B/x/y" do not.
  if (parts.size() > 2 || (parts.size() == 2 && !data::equals_ignore_case(parts[0], "B")))
    return s + ", not a file of a data location";
  // The manifest may not list itself. Readers recognise the manifest entry before they ask this
  // function about a name.
  if (name == kManifestName) return s + ", the manifest's own name";
  return "";
}

// Builds the archive under a scratch name and renames it at the end, so a failure before that
// leaves an earlier archive at path as it was. The names in files are stored as given and must be
// ones that unsafe_entry_name accepts, or verification will refuse the archive.
Status write_backup_archive(const std::string& path, const std::vector<BackupSource>& files,
                            const std::string& taken, std::vector<ArchivedFile>* archived) {
  archived->clear();
  const std::string tmp = path + ".tmp";
  // A scratch file left by an interrupted backup goes first (the name
  // itself, never what a link there points at).
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return os_error("erase", tmp, errno);
  Fd out;
  // O_EXCL insists on a new file, and mode 0600 keeps the copy of the data readable by its owner
  // only.
  out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out.fd < 0) return os_error("create", tmp, errno);
  auto fail = [&](Status st) {
    ::unlink(tmp.c_str());
    return st;
  };

  ArchiveWriter w;
  archive_write_set_format_pax_restricted(w.a);
  // Asks for the last block not to be padded.
  archive_write_set_bytes_in_last_block(w.a, 1);
  // gzip carries a CRC of its own; zstd gets its checksum from ZstdSink.
  const bool gzip = ends_with(path, ".tar.gz") || ends_with(path, ".tgz");
  // Unused for gzip, where libarchive compresses and writes to the descriptor itself.
  ZstdSink zstd(out.fd);
  if (gzip && archive_write_add_filter_gzip(w.a) != ARCHIVE_OK)
    return fail(Status::IoError("cannot compress: " + archive_message(w.a), 0));
  if ((gzip ? archive_write_open_fd(w.a, out.fd)
            : archive_write_open(w.a, &zstd, nullptr, &ZstdSink::on_write, &ZstdSink::on_close)) != ARCHIVE_OK)
    return fail(Status::IoError("cannot write " + tmp + ": " + archive_message(w.a), archive_errno(w.a)));
  auto write_failed = [&]() {
    return fail(Status::IoError("cannot write " + tmp + ": " + archive_message(w.a), archive_errno(w.a)));
  };

  std::string buf(kPiece, '\0');
  for (const BackupSource& src : files) {
    Fd in;
    in.fd = ::open(src.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in.fd < 0) return fail(os_error("open", src.path, errno));
    // The opened descriptor is examined, not the path, so the kind and size belong to the very
    // file that is read below.
    struct stat st;
    if (::fstat(in.fd, &st) != 0) return fail(os_error("stat", src.path, errno));
    if (!S_ISREG(st.st_mode)) return fail(Status::Invalid(src.path + " is not a plain file"));
    EntryHolder e;
    archive_entry_set_pathname(e.e, src.name.c_str());
    archive_entry_set_filetype(e.e, AE_IFREG);
    archive_entry_set_perm(e.e, st.st_mode & 0777);
    archive_entry_set_size(e.e, st.st_size);
    archive_entry_set_mtime(e.e, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (archive_write_header(w.a, e.e) != ARCHIVE_OK) return write_failed();
    Sha256 digest;
    uint64_t done = 0;
    // The size is fixed here because the tar header, already written, promises it. Bytes added to
    // the file later are left out, and a file that shrinks ends the backup.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    while (done < size) {
      // A file of 307200 bytes is read as 262144 and then 45056.
      const ssize_t n = ::pread(in.fd, buf.data(), std::min<uint64_t>(buf.size(), size - done),
                                static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(os_error("read", src.path, errno));
      if (n == 0) return fail(Status::Invalid(src.path + " became shorter while it was read"));
      if (archive_write_data(w.a, buf.data(), static_cast<size_t>(n)) != n) return write_failed();
      digest.add(buf.data(), static_cast<size_t>(n));
      done += static_cast<uint64_t>(n);
    }
    // Size and digest describe the bytes that went into the archive, not a second reading of the
    // file.
    archived->push_back(ArchivedFile{src.name, size, digest.hex()});
  }

  // The manifest goes last because the digests are known only after the files were read. An
  // archive that was cut short therefore lacks it.
  const std::string manifest = manifest_text(taken, *archived);
  EntryHolder e;
  archive_entry_set_pathname(e.e, kManifestName);
  archive_entry_set_filetype(e.e, AE_IFREG);
  archive_entry_set_perm(e.e, 0644);
  archive_entry_set_size(e.e, static_cast<la_int64_t>(manifest.size()));
  if (archive_write_header(w.a, e.e) != ARCHIVE_OK) return write_failed();
  if (archive_write_data(w.a, manifest.data(), manifest.size()) != static_cast<la_ssize_t>(manifest.size()))
    return write_failed();
  // Closing pushes out the last compressed bytes, through on_close for zstd, so it has to come
  // before the fsync.
  if (archive_write_close(w.a) != ARCHIVE_OK) return write_failed();
  if (::fsync(out.fd) != 0) return fail(os_error("sync", tmp, errno));
  if (::close(out.fd) != 0) {
    // Cleared after a failed close as well: the number may already be free, and closing it again
    // could hit another file.
    out.fd = -1;
    return fail(os_error("close", tmp, errno));
  }
  out.fd = -1;
  // Only a complete and synced file gets the final name. From here on the new archive is in place,
  // even if syncing the folder reports an error.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(os_error("rename", tmp, errno));
  return sync_folder(data::folder_of(path));
}

// Reads the whole archive without writing anything, then compares its entries with the manifest in
// both directions. The list is handed out only when everything matches; after an error files is
// empty.
Status verify_backup_archive(const std::string& path, std::vector<ArchivedFile>* files) {
  files->clear();
  ArchiveReader r;
  CW_RETURN_IF_ERROR(open_reader(r, path));
  std::map<std::string, ArchivedFile> found;  // by name
  std::string manifest;
  bool have_manifest = false;
  // Names the last entry reached, so a message can say where the damage begins.
  std::string last = "";
  archive_entry* e = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(r.a, &e);
    if (rc == ARCHIVE_EOF) break;
    // A warning still yields a usable entry; any other result ends the check.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
      return Status::Corrupt("the archive is damaged " +
                             (last.empty() ? std::string("at its start") : "after " + shown(last)) + " (" +
                             archive_message(r.a) + ")");
    const char* raw = archive_entry_pathname(e);
    // A missing name becomes "", which unsafe_entry_name refuses.
    const std::string name = raw ? raw : "";
    last = name;
    // Comes before the test for the manifest, so that a link or folder bearing the manifest's name
    // is refused too.
    if (const std::string kind = unsafe_entry_kind(e); !kind.empty())
      return Status::Corrupt("the archive holds \"" + shown(name) + "\", " + kind + ": refused");
    if (name == kManifestName) {
      if (have_manifest) return Status::Corrupt("the archive holds two manifests");
      have_manifest = true;
      CW_RETURN_IF_ERROR(read_entry_data(r, name, [&](const char* p, size_t n) {
        // The manifest is collected in memory, so its size is limited to 64 MiB, tested before
        // each piece is added.
        if (manifest.size() + n > (64u << 20)) return Status::Corrupt("the manifest is too large");
        manifest.append(p, n);
        return Status::Ok();
      }));
      continue;
    }
    if (const std::string why = unsafe_entry_name(name); !why.empty())
      return Status::Corrupt("the archive holds " + why + ": refused");
    // With two entries of one name, a restore would let the later replace the earlier.
    if (found.count(name)) return Status::Corrupt("the archive holds " + shown(name) + " twice");
    Sha256 digest;
    uint64_t size = 0;
    CW_RETURN_IF_ERROR(read_entry_data(r, name, [&](const char* p, size_t n) {
      digest.add(p, n);
      size += n;
      return Status::Ok();
    }));
    found[name] = ArchivedFile{name, size, digest.hex()};
  }
  if (!have_manifest) return Status::Corrupt("the archive holds no manifest (it is cut off, or not a backup)");
  std::vector<ArchivedFile> listed;
  CW_RETURN_IF_ERROR(parse_manifest(manifest, &listed));
  // Points into listed, which must not change until the comparisons are over; the list is moved
  // out only after them.
  std::map<std::string, const ArchivedFile*> by_name;
  for (const auto& f : listed) {
    if (!by_name.emplace(f.name, &f).second) return Status::Corrupt("the manifest lists " + shown(f.name) + " twice");
    auto it = found.find(f.name);
    if (it == found.end()) return Status::Corrupt(shown(f.name) + " is missing from the archive");
    // Sizes are compared before digests because a difference in length makes the clearer message.
    if (it->second.size != f.size)
      return Status::Corrupt(shown(f.name) + " is damaged: " + std::to_string(it->second.size) +
                             " bytes in the archive, the manifest says " + std::to_string(f.size));
    if (it->second.sha256 != f.sha256)
      return Status::Corrupt(shown(f.name) + " is damaged: its contents differ from the manifest's SHA-256");
  }
  // The other direction: the loop above cannot notice an entry that the manifest leaves out.
  for (const auto& [name, f] : found)
    if (!by_name.count(name)) return Status::Corrupt(shown(name) + " is in the archive but not in its manifest");
  *files = std::move(listed);
  return Status::Ok();
}

// Second pass, meant to follow verify_backup_archive with the list it returned. The archive is
// opened anew, so names, kinds, sizes and digests are checked again against that list. Each file
// is completed under a scratch name and then renamed. After an error, written still tells which
// files were already put in place.
Status extract_backup_archive(const std::string& path, const std::string& folder,
                              const std::vector<ArchivedFile>& files, std::vector<std::string>* written) {
  written->clear();
  std::map<std::string, const ArchivedFile*> by_name;
  for (const auto& f : files) by_name[f.name] = &f;
  ArchiveReader r;
  CW_RETURN_IF_ERROR(open_reader(r, path));
  std::vector<std::string> folders{folder};
  archive_entry* e = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(r.a, &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
      return Status::Corrupt("the archive changed while it was restored (" + archive_message(r.a) + ")");
    const char* raw = archive_entry_pathname(e);
    const std::string name = raw ? raw : "";
    if (name == kManifestName) continue;
    auto it = by_name.find(name);
    if (it == by_name.end() || !unsafe_entry_kind(e).empty() || !unsafe_entry_name(name).empty())
      return Status::Corrupt("the archive changed while it was restored (" + shown(name) + ")");
    // An accepted name has at most one slash, so there is at most one subfolder to create.
    const size_t slash = name.find('/');
    std::string dir = folder;
    if (slash != std::string::npos) {
      dir = data::join_path(folder, name.substr(0, slash));
      if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return os_error("create the folder", dir, errno);
      struct stat st;
      // An existing name is fine for mkdir whatever it is; lstat does not follow links, so only a
      // real folder gets through.
      if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Status::Invalid(dir + " is not a folder");
      if (std::find(folders.begin(), folders.end(), dir) == folders.end()) folders.push_back(dir);
    }
    const std::string target = data::join_path(folder, name);
    const std::string tmp = target + ".tmp";
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return os_error("erase", tmp, errno);
    Fd out;
    // Execute bits are dropped and the owner can read and write: 0755 and 0444 both become 0644,
    // before the process's umask applies.
    out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(archive_entry_perm(e) & 0666) | 0600);
    if (out.fd < 0) return os_error("create", tmp, errno);
    Sha256 digest;
    uint64_t size = 0;
    Status st = read_entry_data(r, name, [&](const char* p, size_t n) {
      digest.add(p, n);
      size_t done = 0;
      while (done < n) {
        // size counts the earlier pieces and done the part of this one already written; their sum
        // is the place in the file.
        const ssize_t w = ::pwrite(out.fd, p + done, n - done, static_cast<off_t>(size + done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return os_error("write", tmp, errno);
        done += static_cast<size_t>(w);
      }
      size += n;
      return Status::Ok();
    });
    // Checked before the rename, so an existing file is replaced only by contents that match the
    // list.
    if (st.ok() && (size != it->second->size || digest.hex() != it->second->sha256))
      st = Status::Corrupt("the archive changed while it was restored (" + shown(name) + ")");
    if (st.ok() && ::fsync(out.fd) != 0) st = os_error("sync", tmp, errno);
    if (st.ok()) {
      const int rc_close = ::close(out.fd);
      // Cleared whatever close returned, so that the destructor does not close the number again.
      out.fd = -1;
      if (rc_close != 0) st = os_error("close", tmp, errno);
    }
    if (st.ok() && ::rename(tmp.c_str(), target.c_str()) != 0) st = os_error("rename", tmp, errno);
    if (!st.ok()) {
      ::unlink(tmp.c_str());
      return st;
    }
    written->push_back(target);
  }
  // Entries outside the list were refused above; a smaller count means that a listed file never
  // came.
  if (written->size() != files.size()) return Status::Corrupt("the archive changed while it was restored");
  // Backwards, so that the subfolder is synced before the folder that holds its name.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) CW_RETURN_IF_ERROR(sync_folder(*it));
  return Status::Ok();
}

}  // namespace cw::tool
