// Fuzz target for the memory-variable file reader: the input is a .MEM
// file, read with restore_mem_file as the program reads OWNER.MEM (and with
// decode_mem_file on the bytes directly). Any Status is an acceptable answer;
// a crash or a sanitizer report is a fault. Variables that were read must
// come back the same when they are saved and read again.
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "data/data_location.h"
#include "data/mem_file.h"
#include "tests/support/memory_file_system.h"
#include "fuzz/fuzz_support.h"

using namespace cw::data;

namespace {

bool same_value(const MemValue& a, const MemValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    // Bit for bit: a NaN read from a file is saved as the same NaN.
    return std::memcmp(x, &std::get<double>(b), sizeof(double)) == 0;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  MemoryFileSystem fs;
  fs.make_directory("run");
  fs.set_contents("run/OWNER.MEM", bytes);
  DataLocation location(fs, "run");
  MemVariables vars;
  Status st = restore_mem_file(location, FileRef{Drive::kDefault, "OWNER.MEM"}, &vars);

  MemVariables direct;
  Status direct_st = decode_mem_file(bytes, "OWNER.MEM", &direct);
  // restore_mem_file refuses a file over 1 MB before reading it.
  if (size <= (1u << 20)) CW_FUZZ_CHECK(st.ok() == direct_st.ok());
  if (!st.ok()) return 0;

  // The four settings read as the program reads them.
  (void)vars.logical("X_HARD");
  (void)vars.text("X_COMP");
  (void)vars.text("X_LINE");
  (void)vars.logical("X_CODE");

  std::string saved;
  CW_FUZZ_CHECK(encode_mem_file(vars, "*", &saved).ok());
  MemVariables again;
  CW_FUZZ_CHECK(decode_mem_file(saved, "OWNER.MEM", &again).ok());
  CW_FUZZ_CHECK(again.all().size() == vars.all().size());
  for (size_t i = 0; i < vars.all().size(); ++i) {
    CW_FUZZ_CHECK(again.all()[i].first == vars.all()[i].first);
    CW_FUZZ_CHECK(same_value(again.all()[i].second, vars.all()[i].second));
  }
  return 0;
}
