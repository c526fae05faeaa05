#include "net/follow_up.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using net::protocol::Msg;
using net::session::FollowUp;

// Each edit of the follow-up weighs what the guest's edit map may spend on it: the entry,
// and the column or the strip of columns it starts. A run of columns (a strip is one x of
// chunks and 4,096 z) costs a column each; another x, or the next 4,096 columns, a strip.
TEST(FollowUp, AnEditWeighsItsEntryAndWhatItStarts) {
  const FollowUp after_origin(voxel::world::WorldEdit{5, 10, 5, 1});  // column (0, 0)
  const uint64_t edit = FollowUp::EDIT_WEIGHT, column = FollowUp::COLUMN_WEIGHT, strip = FollowUp::STRIP_WEIGHT;
  struct Case {
    const char* name;
    Msg::SetBlock next;
    uint64_t weight;
  } cases[] = {
      {"the same column", {5, 11, 5, 1}, edit},
      {"the next column of the strip", {5, 10, 16, 1}, edit + column},
      {"the strip's last column", {5, 10, 4095 * 16, 1}, edit + column},
      {"the next strip", {5, 10, 4096 * 16, 1}, edit + column + strip},
      {"another x", {16, 10, 5, 1}, edit + column + strip},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(after_origin.follows(Msg{c.next})) << c.name;
    EXPECT_EQ(after_origin.weigh(c.next), std::optional<uint64_t>(c.weight)) << c.name;
  }
}

// What is left runs out: the edit that no longer fits weighs nothing, and one that fits
// still does. The largest world tried after months of play fits many times over.
TEST(FollowUp, AnEditPastWhatIsLeftDoesNotFit) {
  FollowUp follow(voxel::world::WorldEdit{0, 0, 0, 1});
  const Msg::SetBlock far{16, 0, 0, 1};  // another strip each time: the dearest edit
  const uint64_t dearest = *follow.weigh(far);
  uint64_t spent = 0;
  int32_t x = 16;
  while (spent + dearest <= FollowUp::BUDGET) {
    const Msg::SetBlock edit{x, 0, 0, 1};
    ASSERT_EQ(follow.weigh(edit), std::optional<uint64_t>(dearest));
    follow.take(edit, dearest);
    spent += dearest;
    x += 16;
  }
  EXPECT_EQ(follow.weigh(Msg::SetBlock{x, 0, 0, 1}), std::nullopt);
  // Cheaper edits of the last column go on until what is left is spent too.
  int32_t y = 1;
  for (; y < 256; ++y) {
    const Msg::SetBlock edit{x - 16, y, 0, 1};
    const std::optional<uint64_t> weight = follow.weigh(edit);
    if (!weight) break;
    EXPECT_EQ(*weight, FollowUp::EDIT_WEIGHT);
    follow.take(edit, *weight);
    spent += *weight;
  }
  EXPECT_LT(y, 256) << "the cheap edits never ran out";
  EXPECT_GT(spent + FollowUp::EDIT_WEIGHT, FollowUp::BUDGET);
  EXPECT_LE(spent, FollowUp::BUDGET);
  EXPECT_GT(FollowUp::BUDGET / (FollowUp::EDIT_WEIGHT + FollowUp::COLUMN_WEIGHT), uint64_t{2'000'000})
      << "two million columns of one edit each are an honest world";
}

// Whether a message goes on with the follow-up: only a SetBlock of a world's cell past
// the last one, in the host's order; nothing once it has ended.
TEST(FollowUp, OnlyAWorldsCellPastTheLastFollows) {
  FollowUp follow(voxel::world::WorldEdit{20, 30, 5, 1});
  struct Case {
    const char* name;
    Msg msg;
    bool follows;
  } cases[] = {
      {"a later cell of the column", Msg{Msg::SetBlock{20, 31, 5, 1}}, true},
      {"a later column", Msg{Msg::SetBlock{40, 0, 0, 1}}, true},
      {"the same cell", Msg{Msg::SetBlock{20, 30, 5, 2}}, false},
      {"an earlier cell", Msg{Msg::SetBlock{20, 29, 5, 1}}, false},
      {"an earlier column", Msg{Msg::SetBlock{-1, 50, 5, 1}}, false},
      {"above the world", Msg{Msg::SetBlock{40, 256, 0, 1}}, false},
      {"below the world", Msg{Msg::SetBlock{40, -1, 0, 1}}, false},
      {"another kind", Msg{Msg::Chat{1, "hi"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(follow.follows(c.msg), c.follows) << c.name;
  follow.end();
  EXPECT_FALSE(follow.active());
  EXPECT_FALSE(follow.follows(Msg{Msg::SetBlock{40, 0, 0, 1}}));
  EXPECT_FALSE(FollowUp().active()) << "a Welcome with room to spare has none";
}

}  // namespace
