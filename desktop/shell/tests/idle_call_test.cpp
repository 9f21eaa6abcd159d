// A pending idle call belongs to its owner: it runs once, the latest one
// wins, and an owner destroyed first takes its call with it.
#include "desktop/shell/idle_call.h"

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nuvrel::desktop {
namespace {

void run_idle_sources() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(IdleCall, RunsOnceAndTheLatestScheduleWins) {
  std::vector<std::string> ran;
  IdleCall call;
  call.schedule([&] { ran.push_back("first"); });
  call.schedule([&] { ran.push_back("second"); });
  EXPECT_TRUE(call.pending());
  run_idle_sources();
  run_idle_sources();
  EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
  EXPECT_FALSE(call.pending());
}

TEST(IdleCall, AnOwnerDestroyedWhileTheCallIsPendingTakesTheCallWithIt) {
  // As the drop handler's state goes with its web view while a leave waits.
  struct Owner {
    std::vector<std::string>* log;
    std::string name = "owner";
    IdleCall leave;
  };
  std::vector<std::string> ran;
  auto owner = std::make_unique<Owner>(&ran);
  owner->leave.schedule([state = owner.get()] { state->log->push_back(state->name); });
  owner.reset();
  run_idle_sources();
  EXPECT_TRUE(ran.empty());
}

TEST(IdleCall, TheCallMayScheduleTheNext) {
  int runs = 0;
  IdleCall call;
  call.schedule([&] {
    ++runs;
    call.schedule([&] { ++runs; });
  });
  run_idle_sources();
  run_idle_sources();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace nuvrel::desktop
