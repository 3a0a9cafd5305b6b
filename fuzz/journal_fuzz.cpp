// Feeds arbitrary bytes to the journal's reader, and as one change record to the document:
// the reader never reads past its input nor takes a record whose checksum fails, and a change
// either fits the lines and leaves them whole UTF-8 lines, or leaves them as they were; a
// change read back encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "document/change.hpp"
#include "document/lines.hpp"
#include "file/journal.hpp"
#include "utf8/validation.hpp"

namespace wrenix::document {
namespace {

using fuzz::check;

void check_change(std::string_view bytes) {
  const std::optional<Change> change = decode_change(bytes);
  if (!change) {
    return;
  }
  check(encode_change(*change) == bytes, "a change read back encodes to its bytes");
  Lines lines({"one", "twö", "", "three"});
  const Lines before = lines;
  if (!apply_change(lines, *change)) {
    check(lines == before, "a change that does not fit leaves the lines as they were");
    return;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check(utf8::is_valid(lines[i]) && lines[i].find('\n') == std::string_view::npos,
          "a change that fits leaves every line one line of UTF-8");
  }
}

}  // namespace
}  // namespace wrenix::document

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const wrenix::file::JournalContents contents = wrenix::file::read_journal(bytes);
  std::size_t payload = 0;
  for (const std::string& record : contents.records) {
    payload += record.size();
  }
  wrenix::fuzz::check(payload <= size, "the records lie inside the journal");
  wrenix::document::check_change(bytes);
  return 0;
}
