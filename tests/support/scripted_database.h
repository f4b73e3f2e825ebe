#pragma once
// An office database double: it answers as a database with the current
// Claimwright tables would (nothing published yet), keeps what a
// transaction wrote apart until its COMMIT, and loses its connection for
// good at a chosen statement, so that a test can cut a publish at every
// point and compare what the publisher says it published with what a
// server would hold.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tool/office_database.h"

namespace cw::testing {

class ScriptedDatabase : public tool::OfficeDatabase {
 public:
  // The statement (counted from 1) at which the connection is lost; 0 never.
  explicit ScriptedDatabase(size_t lose_at = 0) : lose_at_(lose_at) {}

  data::Status run(const std::string& sql, const tool::SqlParams& params, tool::SqlRows* rows) override {
    ++statements_;
    if (lose_at_ != 0 && statements_ >= lose_at_) return data::Status::IoError("the connection was lost", 0);
    if (rows) rows->clear();
    if (sql.rfind("SELECT to_regclass", 0) == 0) {
      rows->push_back({std::string("t")});
    } else if (sql.rfind("SELECT max(version)", 0) == 0) {
      rows->push_back({std::string("1")});
    } else if (sql == "COMMIT") {
      committed_.insert(pending_.begin(), pending_.end());
      pending_.clear();
    } else if (sql == "ROLLBACK") {
      pending_.clear();
    } else if (sql.rfind("INSERT INTO claimwright.estimate (", 0) == 0 && params.size() > 1 && params[1]) {
      pending_.insert(*params[1]);
    }
    return data::Status::Ok();
  }
  std::string where() const override { return "the scripted database"; }

  size_t statements() const { return statements_; }
  // The estimates whose transaction was committed.
  const std::set<std::string>& committed() const { return committed_; }

 private:
  size_t lose_at_;
  size_t statements_ = 0;
  std::set<std::string> pending_, committed_;
};

}  // namespace cw::testing
