/*
 * Checks that two owning wrappers release what they hold exactly once, however it is moved, and
 * that an empty one releases nothing. The tests look from outside the wrappers, through a counter
 * kept apart from the object and a probe of the raw descriptor number.
 */
#include "core/unique_handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace quor {
namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

struct Counted {
  int* frees;
};
int g_frees = 0;
void free_counted(Counted* c) {
  ++*c->frees;
  delete c;
}

TEST(UniqueCPtr, FreesWithItsFunctionOnceAndNeverANullPointer) {
  g_frees = 0;
  {
    UniqueCPtr<Counted, free_counted> a(new Counted{&g_frees});
    UniqueCPtr<Counted, free_counted> b = std::move(a);
    UniqueCPtr<Counted, free_counted> none;
    EXPECT_EQ(g_frees, 0);
  }
  EXPECT_EQ(g_frees, 1);
}

TEST(UniqueFd, ClosesOnceWhateverPathTheOwnershipTakes) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const int read_end = p[0];
  const int write_end = p[1];
  {
    UniqueFd a(read_end);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), read_end);
    UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(is_open(read_end));
  }
  EXPECT_FALSE(is_open(read_end));

  UniqueFd kept(write_end);
  const int released = kept.release();
  EXPECT_EQ(released, write_end);
  EXPECT_FALSE(kept);
  EXPECT_TRUE(is_open(write_end));  // released descriptors stay open
  // After release() the wrapper is empty, so the number has to be handed back before the second
  // reset() can close it.
  kept.reset(released);
  kept.reset();
  EXPECT_FALSE(is_open(write_end));
}

}  // namespace
}  // namespace quor
