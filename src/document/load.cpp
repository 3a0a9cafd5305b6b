#include "document/load.hpp"

namespace wrenix::document {

LoadedDocument load_document(const std::string&, std::ostream&) {  // placeholder
  return LoadedDocument{
      .lines = Lines({"Error reading file"}), .format = {}, .outcome = LoadOutcome::Missing};
}

}  // namespace wrenix::document
