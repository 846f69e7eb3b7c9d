#include <gtest/gtest.h>

#include <chrono>

#include "window/form_load_record.hpp"
#include "window/form_resend_rule.hpp"
#include "window/retry_backoff.hpp"

namespace orvalis {
namespace {

TEST(FormResendRule, AskFirstForEveryNavigationThatWouldSendAFormAgain) {
  using C = NavigationCause;
  struct Case {
    const char* method;
    NavigationCause cause;
    bool asks;
  };
  const Case cases[] = {
      {"GET", C::Other, false},
      {"GET", C::LinkClicked, false},
      {"GET", C::Reload, false},
      {"GET", C::BackForward, false},
      {"get", C::Other, false},
      {"HEAD", C::Reload, false},
      {"", C::Other, false},
      {"GET", C::FormSubmitted, false},   // a GET form: a plain address
      {"POST", C::FormSubmitted, false},  // the page's own first submission
      {"POST", C::FormResubmitted, true},
      {"GET", C::FormResubmitted, true},
      {"POST", C::Reload, true},
      {"post", C::Other, true},        // the replay after the web process died
      {"POST", C::BackForward, true},  // history past the page cache
      {"PUT", C::Other, true},
      {"DELETE", C::Reload, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(navigation_resends_form(c.method, c.cause), c.asks) << c.method << " " << int(c.cause);
}

TEST(FormLoadRecord, TheCommittedDocumentsMethodDecides) {
  FormLoadRecord record;
  // A form's POST: the decision and the main response both say POST.
  record.navigation_decided("http://s/pago", "POST");
  record.load_started();
  record.main_response_decided("POST");
  record.load_committed("http://s/pago");
  EXPECT_TRUE(record.committed_from_form());

  // POST answered by 303: the document committed is the GET that followed.
  record.navigation_decided("http://s/pagar", "POST");
  record.load_started();
  record.navigation_decided("http://s/hecho", "GET");
  record.main_response_decided("GET");
  record.load_committed("http://s/hecho");
  EXPECT_FALSE(record.committed_from_form());

  // History onto a form's result that the page cache gives back: no
  // response decision, only the navigation's (the history item keeps POST).
  record.navigation_decided("http://s/pago", "POST");
  record.load_started();
  record.load_committed("http://s/pago");
  EXPECT_TRUE(record.committed_from_form());

  // A subframe's form after the top decision does not change the top's.
  record.navigation_decided("http://s/otra", "GET");
  record.load_started();
  record.navigation_decided("http://s/marco", "POST");
  record.load_committed("http://s/otra");
  EXPECT_FALSE(record.committed_from_form());

  // The shell's own page repeats nothing.
  record.navigation_decided("http://s/pago", "POST");
  record.load_started();
  record.shell_document_committed();
  EXPECT_FALSE(record.committed_from_form());
}

TEST(FormLoadRecord, AFailedLoadIsAFormWhenItsRequestWas) {
  FormLoadRecord record;
  record.navigation_decided("http://s/pago", "POST");
  record.load_started();
  EXPECT_TRUE(record.pending_from_form("http://s/pago"));
  EXPECT_FALSE(record.pending_from_form("http://s/otra"));  // nothing known: a plain address
  record.navigation_decided("http://s/pago", "GET");        // the newest decision for the address holds
  EXPECT_FALSE(record.pending_from_form("http://s/pago"));
}

TEST(RetryBackoff, GrowsFromAFewSecondsToAboutAMinuteAndResets) {
  using std::chrono::seconds;
  RetryBackoff backoff(seconds(3), seconds(60));
  const seconds expected[] = {seconds(3),  seconds(6),  seconds(12), seconds(24),
                              seconds(48), seconds(60), seconds(60)};
  for (auto wait : expected) EXPECT_EQ(backoff.take(), wait);
  backoff.reset();
  EXPECT_EQ(backoff.take(), seconds(3));
}

}  // namespace
}  // namespace orvalis
