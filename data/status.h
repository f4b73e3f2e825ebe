#pragma once
// The result of an operation that can fail in an expected way: a damaged
// file, a missing file, a full disk. Unexpected faults are exceptions.
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"

namespace cw::data {

class Status {
 public:
  enum class Code {
    kOk,
    kNotFound,     // a file that is not there
    kIoError,      // the operating system refused (errno in os_error())
    kCorrupt,      // a file whose contents are not what they claim
    kInvalid,      // a request that makes no sense (bad name, bad field)
    kOverflow,     // a number that does not fit its field
  };

  Status() = default;
  static Status Ok() { return {}; }
  static Status NotFound(std::string msg, int os_error = 2) { return {Code::kNotFound, std::move(msg), os_error}; }
  static Status IoError(std::string msg, int os_error) { return {Code::kIoError, std::move(msg), os_error}; }
  static Status Corrupt(std::string msg) { return {Code::kCorrupt, std::move(msg), 0}; }
  static Status Invalid(std::string msg) { return {Code::kInvalid, std::move(msg), 0}; }
  static Status Overflow(std::string msg) { return {Code::kOverflow, std::move(msg), 0}; }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  int os_error() const { return os_error_; }

 private:
  Status(Code c, std::string m, int e) : code_(c), message_(std::move(m)), os_error_(e) {}
  Code code_ = Code::kOk;
  std::string message_;
  int os_error_ = 0;
};

// A failure that the caller cannot settle ends the program with the row-0
// report "Proc PROC line 0, message".
inline void fatal_unless_ok(const Status& st, std::string_view proc) {
  if (!st.ok()) throw FatalError(std::string(proc), st.message());
}

#define CW_RETURN_IF_ERROR(expr)          \
  do {                                    \
    ::cw::data::Status _st = (expr);      \
    if (!_st.ok()) return _st;            \
  } while (0)

}  // namespace cw::data
