#pragma once

#include "collect/ResumeKind.h"

#include <string>
#include <vector>

namespace quillmarsh {

// The columns a resume's key is made of: its link (the full-time list's only; -1 for none), and
// every other cell its listing pattern fills but the update time, which real listings give as
// "3分钟前" and which moves from page to page.
struct KeyColumns {
    int link = -1;
    std::vector<int> cells;
};
const KeyColumns& KeyColumnsOf(ResumeKind kind);

// What tells one resume from another, from its cells as `cellAt(column)` gives them (program
// text, columns of the kind's list): its link without the query and fragment (which carry where
// the list was seen from, not which resume it is), or, where the site gives none, its cells.
template <typename CellAt> std::string RepeatKeyOf(ResumeKind kind, CellAt cellAt)
{
    const KeyColumns& columns = KeyColumnsOf(kind);
    if (columns.link >= 0) {
        const std::string link = cellAt(columns.link);
        if (!link.empty())
            return "L" + link.substr(0, link.find_first_of("?#"));
    }
    std::string key = "C";
    for (int c : columns.cells) {
        key += cellAt(c);
        key += '\x1f';
    }
    return key;
}

// The same, from a row's cells in column order (every column of the kind's list).
std::string RepeatKey(ResumeKind kind, const std::vector<std::string>& cells);

} // namespace quillmarsh
