/*
 * Checks that the exception's text joins operation, error number, symbolic name and system
 * message, using EIO as sample.
 */
#include "term/terminal_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace wrenix::term {
namespace {

TEST(TerminalError, NamesTheOperationTheErrnoAndTheSystemMessage) {
  const TerminalError error("reading the terminal", EIO);
  EXPECT_STREQ(error.what(), "reading the terminal: os error 5 (EIO): Input/output error");
}

}  // namespace
}  // namespace wrenix::term
