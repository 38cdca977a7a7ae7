/*
 * Checks that NamedThread::spawn gives the thread its name and at least the requested stack, that
 * join() returns false and stderr gets a one-line report when the body ends by fatal or by any
 * throw, and that a thread that cannot be created gives an error.
 */
#include "named_thread.hpp"

#include <gtest/gtest.h>

#include "fatal.hpp"

namespace morlix::shell {
namespace {

TEST(NamedThread, RunsWithItsNameAndStackSize) {
  // Linux thread names fit 16 bytes including the terminator, and "create-context" needs 15.
  char name[16] = {};
  std::size_t stack = 0;
  auto t = NamedThread::spawn("create-context", 8 * 1024 * 1024, [&] {
    pthread_getname_np(pthread_self(), name, sizeof name);
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->join());
  EXPECT_STREQ(name, "create-context");
  // GE because the system may round the stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(NamedThread, AFatalErrorEndsTheThreadWithAReport) {
  const struct {
    const char* name;
    std::function<void()> body;
    std::string report;
  } cases[] = {
      {"worker", [] { fatal("table is broken"); }, "thread 'worker' failed: table is broken\n"},
      {"other", [] { throw std::runtime_error("plain"); }, "thread 'other' failed: plain\n"},
      {"odd", [] { throw 42; }, "thread 'odd' failed: unknown error\n"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto t = NamedThread::spawn(c.name, 1 << 20, c.body);
    ASSERT_TRUE(t.has_value());
    EXPECT_FALSE(t->join()) << c.name;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
  }
}

TEST(NamedThread, ReportsWhenTheThreadCannotBeCreated) {
  // No system offers a stack this large.
  auto t = NamedThread::spawn("huge", std::size_t{1} << 62, [] {});
  ASSERT_FALSE(t.has_value());
  EXPECT_NE(t.error().value(), 0);
}

}  // namespace
}  // namespace morlix::shell
