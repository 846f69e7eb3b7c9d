/*
 * Exercises ChannelCache, which keeps results until they are fetched: store files one under a
 * document number and returns an id, and take hands it out once, to that document only. Dropping a
 * document discards what it still had waiting.
 */
#include "bridge/channel_cache.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvalis {
namespace {

TEST(ChannelCache, IdsCountFromZeroAndAnEntryIsFetchedOnce) {
  ChannelCache cache;
  EXPECT_EQ(cache.store(1, OkJson{"[1]"}), 0u);
  EXPECT_EQ(cache.store(1, OkRaw{{1}}), 1u);
  auto first = cache.take(1, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<OkJson>(*first).text, "[1]");
  EXPECT_FALSE(cache.take(1, 0)) << "fetching twice gives nothing the second time";
  EXPECT_FALSE(cache.take(1, 99));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(ChannelCache, EntriesBelongToTheirDocument) {
  ChannelCache cache;
  const auto mine = cache.store(1, OkJson{"[1]"});
  const auto theirs = cache.store(2, OkJson{"[2]"});
  // Ids must differ across documents; numbered per document, both would be 0 and this take would
  // succeed.
  EXPECT_FALSE(cache.take(2, mine)) << "another document cannot fetch by guessing the id";
  EXPECT_FALSE(cache.take(0, mine)) << "a call from no known document fetches nothing";
  cache.drop_document(1);
  EXPECT_FALSE(cache.take(1, mine));
  EXPECT_TRUE(cache.take(2, theirs));
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ChannelCache, StoresFromManyThreadsGetDistinctIds) {
  ChannelCache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) cache.store(1, OkRaw{{1}});
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache.size(), 4000u);
  // Eight threads with 500 stores each must use up ids 0 to 3999 exactly; a duplicate or a gap
  // makes one of these takes fail.
  for (std::uint32_t id = 0; id < 4000; ++id) EXPECT_TRUE(cache.take(1, id)) << id;
}

}  // namespace
}  // namespace orvalis
