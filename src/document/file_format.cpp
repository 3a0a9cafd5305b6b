#include "document/file_format.hpp"

namespace wrenix::document {
namespace {

bool every_line_break_is_crlf(std::string_view text) {
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') {
      return false;
    }
  }
  return true;
}

}  // namespace

FileFormat detect_file_format(std::string_view text) {
  const bool has_line_break = text.find('\n') != std::string_view::npos;
  return {
      .terminator = has_line_break && every_line_break_is_crlf(text) ? LineTerminator::CrLf
                                                                     : LineTerminator::Lf,
      .final_line_break = text.ends_with('\n'),
  };
}

}  // namespace wrenix::document
