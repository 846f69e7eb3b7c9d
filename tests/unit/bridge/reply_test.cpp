/*
 * Checks the life of a reply: it is settled at most once, answers with an error if dropped
 * unsettled, and reaches its sink on the main thread. Each test builds a reply over a sink that
 * writes into the fixture's record, then reads back what was delivered and on which thread.
 */
#include "bridge/reply.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvalis {
namespace {

struct Record {
  std::vector<BridgeReply> replies;
  std::vector<std::thread::id> threads;
};

// The reply owns the sink and may destroy it at any time, so the results live in a Record outside
// it, which must outlast the sink.
class RecordingSink final : public ReplySink {
 public:
  explicit RecordingSink(Record& record) : record_(record) {}
  void deliver(BridgeReply reply) override {
    record_.replies.push_back(std::move(reply));
    record_.threads.push_back(std::this_thread::get_id());
  }

 private:
  Record& record_;
};

// The test thread plays the main thread: it owns the default main context.
class ReplyTest : public testing::Test {
 protected:
  // A null context means the default one. Acquiring fails if another thread owns it, and each
  // acquire needs its matching release.
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(nullptr)); }
  void TearDown() override { g_main_context_release(nullptr); }
  Reply make() { return Reply(std::make_unique<RecordingSink>(record_)); }
  Record record_;
};

TEST_F(ReplyTest, SettlesExactlyOnce) {
  Reply reply = make();
  EXPECT_TRUE(reply);
  reply.ok({{"a", 1}});
  EXPECT_FALSE(reply);
  // The reply is already empty, so this second answer is dropped without effect.
  reply.error("again");
  ASSERT_EQ(record_.replies.size(), 1u);
  EXPECT_EQ(std::get<OkJson>(record_.replies[0]).text, "{\"a\":1}");
}

TEST_F(ReplyTest, MovedRepliesSettleOnceAndUnsettledOnesAnswerAnError) {
  {
    Reply first = make();
    Reply second = std::move(first);
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): a moved-from reply is empty by contract
    Reply third;
    // At the end of the scope three replies are destroyed, but only `third` still holds the sink,
    // so a single error is delivered.
    third = std::move(second);
  }
  ASSERT_EQ(record_.replies.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ErrorValue>(record_.replies[0]));
}

TEST_F(ReplyTest, AValueThatCannotBeSerialisedGoesToTheErrorId) {
  // These bytes are not valid UTF-8. The json value accepts them, and the failure comes only when
  // it is turned into text.
  make().ok(nlohmann::json(std::string("\xFF\xFE")));
  ASSERT_EQ(record_.replies.size(), 1u);
  auto* error = std::get_if<ErrorValue>(&record_.replies[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->value.get<std::string>().find("UTF-8"), std::string::npos) << error->value;
}

TEST_F(ReplyTest, AReplySettledOnAnotherThreadIsDeliveredOnTheMainThread) {
  Reply reply = make();
  // The lambda owns the reply and is mutable because settling changes it.
  std::thread worker([r = std::move(reply)]() mutable { r.ok_raw({1, 2, 3}); });
  worker.join();
  // The join has already waited for ok_raw to finish, so an empty record means that delivery is
  // queued and not merely late. The loop below then runs the main context, blocking until that
  // work arrives.
  EXPECT_TRUE(record_.replies.empty()) << "not delivered on the worker";
  while (record_.replies.empty()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(std::get<OkRaw>(record_.replies[0]).bytes, (RawBytes{1, 2, 3}));
  EXPECT_EQ(record_.threads[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace orvalis
