#pragma once
// The backup archive of a data location: one tar file, compressed with
// zstd (gzip when its name ends in .tar.gz or .tgz), that holds every file
// of the data location under its name relative to the start folder
// ("ES_IDENT.dbf", "OWNER.MEM", "B/00123.dbf" when the data is on drive
// B:), followed by a manifest, the entry kManifestName: JSON that lists
// every file with its size and SHA-256.
//
// Reading trusts nothing: an archive is whole only when it holds exactly the
// files its manifest lists, each once, each of its listed size and digest,
// all of them plain files with a name a data location can hold (a name, or
// "B/" and a name; no absolute path, no "..", no link, device or folder
// entry). Anything else is refused, naming the entry, before a byte is
// restored.
//
// Every file is read and written in pieces, so memory stays bounded
// whatever the size of the data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/status.h"

namespace cw::tool {

inline constexpr const char* kManifestName = "claimwright-backup-manifest.txt";

struct ArchivedFile {
  std::string name;    // relative to the start folder, '/' between folder and name
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  friend bool operator==(const ArchivedFile&, const ArchivedFile&) = default;
};

// A file to put into the archive: its name there and where it is now.
struct BackupSource {
  std::string name;
  std::string path;
};

// The SHA-256 of `bytes` in hex (OpenSSL's libcrypto).
std::string sha256_hex(std::string_view bytes);

// "" when `name` may be restored into a data location, else why not.
std::string unsafe_entry_name(std::string_view name);

// Writes the archive at `path` (beside it first, created exclusive and
// never through a link, synced, renamed into place, the folder synced).
// `taken` (the date and time of the backup) goes into the manifest.
// *archived receives what the manifest lists.
data::Status write_backup_archive(const std::string& path, const std::vector<BackupSource>& files,
                                  const std::string& taken, std::vector<ArchivedFile>* archived);

// Reads the whole archive and checks it against its manifest (see the top).
// Status::Corrupt names what is wrong; *files receives the manifest.
data::Status verify_backup_archive(const std::string& path, std::vector<ArchivedFile>* files);

// Writes every file of a verified archive into `folder`, each beside its
// name and renamed into place, the folders synced at the end; a digest that
// differs from the manifest now (the archive changed since it was verified)
// stops the restore with Status::Corrupt. *written receives the paths of the
// files put in place.
data::Status extract_backup_archive(const std::string& path, const std::string& folder,
                                    const std::vector<ArchivedFile>& files, std::vector<std::string>* written);

}  // namespace cw::tool
