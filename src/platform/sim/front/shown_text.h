// The Linux mains' form of ShowBytes (common/shown.h): a text from a caller, a file or the
// command line as the terminal may be shown it. Inline, because the mains link the program's
// library, where ShowBytes lives, and the simulated machine's library does not.
#ifndef RINGWARD_SIM_SHOWN_TEXT_H
#define RINGWARD_SIM_SHOWN_TEXT_H

#include "common/shown.h"

#include <string>
#include <vector>

namespace sim {

inline std::string ShownText(const std::string &text, int escapes = SHOW_BYTES_ONLY) {
    std::vector<char> out(4 * text.size() + 1);
    ShowBytes(text.data(), text.size(), escapes, out.data(), out.size());
    return out.data();
}

} // namespace sim

#endif
