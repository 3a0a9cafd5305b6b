#include "term/terminal_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace wrenix::term {
namespace {

TEST(TerminalError, NamesTheOperationTheErrnoAndTheSystemMessage) {
  const TerminalError error("reading the terminal", EIO);
  EXPECT_STREQ(error.what(), "reading the terminal: os error 5 (EIO): Input/output error");
  EXPECT_EQ(error.error_number(), EIO);
  EXPECT_EQ(error.operation(), "reading the terminal");
}

}  // namespace
}  // namespace wrenix::term
