#pragma once
// What happens when a file cannot be opened or created. The data layer has no
// screen; the program connects a handler that shows "open error NAME (code)"
// and "Retry? (Y/N)" and answers whether to try again (on N the prompt ends the
// program). Without a handler, or when it declines, the failing Status is
// returned to the caller.
#include <functional>
#include <string>

#include "data/status.h"

namespace cw::data {

class OpenErrorHandler {
 public:
  virtual ~OpenErrorHandler() = default;
  // `file_name` as the program named it, with its extension (and drive when
  // one was given), e.g. "ES_IDENT.dbf" or "B:OWNER.MEM"; `dos_code` from
  // dos_error_code(). True: try the operation again.
  virtual bool retry(const std::string& file_name, int dos_code) = 0;
};

// True for the failures the prompt is for: a missing file, a drive that is not
// ready, a refusal of the operating system. A damaged file (Corrupt), a bad
// name (Invalid) or an overflow is not helped by trying again.
bool is_open_failure(const Status& st);

// Runs `attempt` until it succeeds, fails with something other than an open
// failure, or `handler` (may be null) declines to retry.
Status with_open_retry(OpenErrorHandler* handler, const std::string& file_name,
                       const std::function<Status()>& attempt);

}  // namespace cw::data
