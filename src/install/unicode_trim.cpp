/*
 * Strips both ends of a string by comparing them with a table of encoded space characters,
 * narrowing a view until a whole pass removes nothing, then copying what is left.
 */
#include "install/unicode_trim.h"

#include <string_view>

namespace orvel::install {

std::string trim_unicode(const std::string& text) {
    static const std::string_view SPACES[] = {
        " ", "\t", "\n", "\v", "\f", "\r", "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002",
        "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029",
        "\u202f", "\u205f", "\u3000"};
    std::string_view view = text;
    // One pass is not enough: for a tab followed by a space, the space entry is tested before the
    // tab goes, so the next pass removes the space.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto space : SPACES) {
            if (view.size() >= space.size() && view.substr(0, space.size()) == space) {
                view.remove_prefix(space.size());
                changed = true;
            }
            // The size is tested again because the prefix step may have just shortened the view;
            // without it the subtraction could wrap round.
            if (view.size() >= space.size() && view.substr(view.size() - space.size()) == space) {
                view.remove_suffix(space.size());
                changed = true;
            }
        }
    }
    return std::string(view);
}

}  // namespace orvel::install
