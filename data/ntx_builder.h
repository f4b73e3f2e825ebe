#pragma once
// A whole new index file written from entries already in order: the leaves
// first, packed full (sizes evened out so that the last node is not
// underfull), then each level of branches above them, then the header.
#include <cstdint>
#include <functional>
#include <string>

#include "data/file_system.h"
#include "data/ntx_format.h"
#include "data/status.h"

namespace cw::data::ntx {

// Writes entry i (0 <= i < count) as key_len key bytes and the record
// number (4 bytes, little-endian).
using EntryWriter = std::function<void(uint64_t i, char* dst)>;
// Writes entries first .. first + count - 1 so, one after another at dst:
// one call for each leaf.
using EntryRunWriter = std::function<void(uint64_t first, uint64_t count, char* dst)>;

// Status::Invalid for a key length, key expression or entry count the
// format cannot hold.
Status check_build_request(const std::string& key_expr, int key_len, uint64_t count);

// Writes the tree of `n` entries, which `put` supplies in ascending order
// (entry i as its leaf entry bytes: key, then record number), leaves first.
// An entry that is not strictly above the one before it, or has record
// number 0, stops the build: Status::Invalid.
// `hdr` gives the stamp, table record count, key length and expression, and
// receives the root, height, page count and entry count written.
Status write_tree(File* file, const Geometry& geo, uint64_t n, const EntryRunWriter& put, Header* hdr);
Status write_tree(File* file, const Geometry& geo, uint64_t n, const EntryWriter& put, Header* hdr);

}  // namespace cw::data::ntx
