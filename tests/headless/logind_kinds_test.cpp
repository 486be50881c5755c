// logind lists the kinds of its inhibitor locks as one colon-separated
// text ("handle-lid-switch:idle:sleep"); an idle lock is one whose kind is
// exactly "idle", wherever it stands.
#include <gtest/gtest.h>

#include "platform/posix/session_lock.h"

namespace tb {
namespace {

TEST(LogindKinds, IdleIsFoundWhereverItStandsAndOnlyWhole) {
  struct Case {
    const char* kinds;
    bool idle;
  };
  for (const Case& c : {Case{"idle", true}, Case{"idle:sleep", true}, Case{"sleep:idle:shutdown", true},
                        Case{"handle-lid-switch:idle", true}, Case{"", false}, Case{"sleep:shutdown", false},
                        Case{"idler", false}, Case{"sleep:handle-idle", false}, Case{"idle-ish:sleep", false},
                        Case{"sleep:", false}, Case{":idle", true}}) {
    EXPECT_EQ(ListsKind(c.kinds, "idle"), c.idle) << '"' << c.kinds << '"';
  }
  EXPECT_FALSE(ListsKind(nullptr, "idle"));
}

}  // namespace
}  // namespace tb
