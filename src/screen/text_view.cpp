#include "screen/text_view.hpp"

namespace wrenix::screen {

void render_text_view(term::Grid&, const document::Lines&, std::uint64_t, const Palette&,
                      const document::Rect&) {}  // placeholder

}  // namespace wrenix::screen
