#pragma once

#include "collect/ResumeKind.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmarsh {

class Controls;

// The cells of a list's rows as they stood at one moment, program text, held in a few large
// blocks instead of a string per cell: 100,000 rows cost their text and eight bytes a cell.
class ListRows {
public:
    explicit ListRows(std::size_t columns, std::size_t expectedRows = 0);
    // A table of rows, each cut or padded with empty cells to `columns` (all of the first row's
    // when 0).
    static ListRows Of(const std::vector<std::vector<std::string>>& table, std::size_t columns = 0);

    // Adds the next cell, row by row.
    void Add(std::string_view cell);

    std::size_t Rows() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
    std::size_t Columns() const { return columns_; }
    std::string_view Cell(std::size_t row, std::size_t column) const;

private:
    // Where a cell ends: in which block, and the offset after its last byte. It starts where the
    // cell before it ends, or at the block's start when the cell before it is in another block.
    struct Place {
        std::uint32_t block;
        std::uint32_t end;
    };
    static constexpr std::size_t kBlockBytes = std::size_t {1} << 20;

    std::size_t columns_;
    std::vector<std::string> blocks_;
    std::vector<Place> cells_;
};

// Every row of the kind's list as it stands now, its cells from `firstColumn` on; on the window's
// thread this reads the list directly. What a download or a table writes.
ListRows ReadListRows(ResumeKind kind, Controls& controls, int firstColumn);

} // namespace quillmarsh
