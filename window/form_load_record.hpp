#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace orvalis {

// Which top-level document came from a form. The engine tells the method of
// a navigation when it asks for a decision (for every frame, with nothing
// that names the frame) and the method of the main frame's response when it
// has one (not for a page its cache gives back); this keeps both and settles
// them when a load commits or fails. Plain values in, so that it needs no
// engine to be checked.
class FormLoadRecord {
 public:
  // A navigation decision of any frame.
  void navigation_decided(std::string uri, std::string method);
  // The response decision for the main frame's document.
  void main_response_decided(std::string method);
  // A top-level load started.
  void load_started();
  // A top-level document committed at `uri`.
  void load_committed(std::string_view uri);
  // A document that the shell drew itself committed: nothing to repeat.
  void shell_document_committed();

  // Whether the document shown came from a form (repeating its load would
  // send it again).
  bool committed_from_form() const { return committed_from_form_; }
  // Whether the load in flight for `uri` carries a form.
  bool pending_from_form(std::string_view uri) const;

 private:
  struct Decision {
    std::string uri;
    std::string method;
  };
  std::optional<bool> decided_from_form(std::string_view uri) const;

  std::deque<Decision> decisions_;  // newest last, a few only
  std::optional<std::string> response_method_;
  bool committed_from_form_ = false;
};

}  // namespace orvalis
