/*
 * Finds the identity a data folder keeps in its identity file, or makes one on request.
 * folder_identity looks for the file first and returns its text only if is_folder_id accepts it.
 * Without a file it gives back an empty id, or draws a new one with new_folder_id and writes it.
 * The caller gets a new id only after the write has succeeded.
 */
#include "tool/folder_identity.h"

#include <sys/random.h>

#include <cstdio>
#include <memory>

#include "data/atomic_file.h"
#include "data/data_location.h"

namespace cw::tool {

namespace {

using data::Status;

Status new_folder_id(std::string* id) {
  unsigned char b[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on from got until all 16
  // are filled.
  while (got < sizeof b) {
    const ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n < 0) return Status::IoError("the system gave no random numbers for the folder's identity", errno);
    got += static_cast<size_t>(n);
  }
  // Keeps the low four bits and sets the high four: 0xab becomes 0x4b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4: random
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
  // 32 hex digits, 4 hyphens and the closing null make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  *id = text;
  return Status::Ok();
}

}  // namespace

bool is_folder_id(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

Status folder_identity(DataSession& session, bool create, std::string* id) {
  data::FileSystem& fs = session.fs();
  const std::string path = data::join_path(session.data_folder(), kFolderIdFile);
  if (fs.exists(path)) {
    std::unique_ptr<data::File> f;
    CW_RETURN_IF_ERROR(fs.open(path, data::OpenMode::kRead, &f));
    char buf[64];
    size_t got = 0;
    CW_RETURN_IF_ERROR(f->read_at(0, sizeof buf, buf, &got));
    // Takes only the got bytes that were read; the rest of buf is uninitialised.
    std::string text(buf, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!is_folder_id(text))
      return Status::Corrupt(path + " is damaged: it should hold the folder's identity (one UUID); restore it from "
                             "a backup, or remove it to publish the folder as a new one");
    *id = text;
    return Status::Ok();
  }
  // A missing file is no error here: Ok with an empty id tells the caller that the folder has
  // none.
  if (!create) {
    id->clear();
    return Status::Ok();
  }
  std::string made;
  CW_RETURN_IF_ERROR(new_folder_id(&made));
  const std::string line = made + "\n";
  CW_RETURN_IF_ERROR(
      data::write_file_atomically(fs, path, [&](data::File& f) { return f.write_at(0, line.data(), line.size()); }));
  *id = made;
  return Status::Ok();
}

}  // namespace cw::tool
