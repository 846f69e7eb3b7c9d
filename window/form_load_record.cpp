/*
 * Works out whether a top-level document came from a form, from methods noted before its commit.
 * Decisions and the response method gather as a load proceeds; a commit turns them into one flag
 * and clears them, so that they cannot colour the next load.
 */
#include "window/form_load_record.hpp"

#include "window/form_resend_rule.hpp"

namespace orvalis {

namespace {

// Subframes decide too; the top-level decision is never far back.
constexpr std::size_t kDecisionsKept = 16;

}  // namespace

void FormLoadRecord::navigation_decided(std::string uri, std::string method) {
  decisions_.push_back({std::move(uri), std::move(method)});
  while (decisions_.size() > kDecisionsKept) decisions_.pop_front();
}

void FormLoadRecord::main_response_decided(std::string method) { response_method_ = std::move(method); }

void FormLoadRecord::load_started() { response_method_.reset(); }

std::optional<bool> FormLoadRecord::decided_from_form(std::string_view uri) const {
  // The main frame's response is the surer source and wins. Otherwise the newest decision for the
  // same address counts, and with neither the callers take it as no form.
  if (response_method_) return method_sends_form(*response_method_);
  for (auto it = decisions_.rbegin(); it != decisions_.rend(); ++it)
    if (it->uri == uri) return method_sends_form(it->method);
  return std::nullopt;
}

void FormLoadRecord::load_committed(std::string_view uri) {
  committed_from_form_ = decided_from_form(uri).value_or(false);
  decisions_.clear();
  response_method_.reset();
}

void FormLoadRecord::shell_document_committed() {
  committed_from_form_ = false;
  decisions_.clear();
  response_method_.reset();
}

bool FormLoadRecord::pending_from_form(std::string_view uri) const {
  return decided_from_form(uri).value_or(false);
}

}  // namespace orvalis
