// The run sequence seen from outside: the real vizuzi, alone and under
// muro-host.
#include <gtest/gtest.h>

#include "testing/run_program.h"

namespace {

TEST(RunSequence, WithoutTheEditorPrintsBannerAndNoticeAndEndsWithStatus1) {
  RunResult r = run_program({bin_dir() + "/vizuzi", "extra", "args"}, "", {"MURO_LINK_FD"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Vizuzi version 1.0, a number converter for the MURO editor\r\n\r\n"
            " - MURO\x82\xa9\x82\xe7\x8c\xc4\x82\xf1\x82\xc5\x82\xad\x82\xbe\x82\xb3\x82\xa2\r\n\r\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
