/*
 * Works out once, for every kind, which columns make a resume's repeat key, and builds the key
 * from a full row of cells through RepeatKeyOf.
 */
#include "collect/RepeatKey.h"

namespace quillmarsh {

const KeyColumns& KeyColumnsOf(ResumeKind kind)
{
    // Built on first use and kept for the process; a column titled "链接" becomes the link, every
    // other column a listing fills, but the update time, joins the cells in column order.
    static const auto columns = [] {
        std::vector<KeyColumns> all;
        for (ResumeKind k : kKinds) {
            KeyColumns key;
            const KindTraits& t = Traits(k);
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                if (!t.columns[c].fromSite || t.columns[c].title == "更新时间")
                    continue;
                if (t.columns[c].title == "链接")
                    key.link = static_cast<int>(c);
                else
                    key.cells.push_back(static_cast<int>(c));
            }
            all.push_back(std::move(key));
        }
        return all;
    }();
    return columns[KindIndex(kind)];
}

std::string RepeatKey(ResumeKind kind, const std::vector<std::string>& cells)
{
    // `cells` must hold every column the kind's KeyColumns name.
    return RepeatKeyOf(kind, [&cells](int column) { return cells[static_cast<std::size_t>(column)]; });
}

} // namespace quillmarsh
