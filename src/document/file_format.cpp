/*
 * Derives the format from the scan's flags alone, without reading the text again; a text without
 * breaks gets LF.
 */
#include "document/file_format.hpp"

namespace wrenix::document {

FileFormat detect_file_format(const LineScan& scan) {
  return {
      .terminator = scan.has_line_break && scan.every_break_is_crlf ? LineTerminator::CrLf
                                                                    : LineTerminator::Lf,
      .final_line_break = scan.ends_with_line_break,
  };
}

}  // namespace wrenix::document
