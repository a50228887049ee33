// Thread warnings are per thread and outlive a test: every test of this
// binary starts with none, so running the whole binary in one process gives
// the same results as running each test alone.
#include <gtest/gtest.h>

#include "pdf_kolim/warnings.h"

namespace pdf_kolim {
namespace {

class ThreadWarningReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { (void)take_thread_warnings(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ThreadWarningReset);
  return true;
}();

}  // namespace
}  // namespace pdf_kolim
