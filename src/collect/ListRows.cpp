#include "collect/ListRows.h"

#include "collect/Controls.h"

#include <algorithm>
#include <stdexcept>

namespace quillmarsh {

// Room for every cell's place is reserved up front; block text is allocated as cells arrive.
ListRows::ListRows(std::size_t columns, std::size_t expectedRows) : columns_(columns)
{
    cells_.reserve(columns * expectedRows);
}

ListRows ListRows::Of(const std::vector<std::vector<std::string>>& table, std::size_t columns)
{
    // With columns 0, the first row's width rules; an empty table keeps 0 columns and reports no
    // rows.
    if (columns == 0 && !table.empty())
        columns = table.front().size();
    ListRows rows(columns, table.size());
    for (const auto& row : table)
        for (std::size_t c = 0; c < columns; ++c)
            rows.Add(c < row.size() ? std::string_view(row[c]) : std::string_view());
    return rows;
}

void ListRows::Add(std::string_view cell)
{
    // A cell's end offset must fit in 32 bits.
    if (cell.size() > UINT32_MAX)
        throw std::length_error("list cell too long");
    // A cell never spans two blocks: when it does not fit in the space left, a new block begins.
    // Because a block never grows past its reservation, its text is never moved.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < cell.size()) {
        if (blocks_.size() >= UINT32_MAX)
            throw std::length_error("list too long");
        // A cell larger than 1 MiB gets a block of exactly its size.
        blocks_.emplace_back().reserve(std::max(kBlockBytes, cell.size()));
    }
    std::string& block = blocks_.back();
    block.append(cell);
    cells_.push_back({static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size())});
}

std::string_view ListRows::Cell(std::size_t row, std::size_t column) const
{
    // There is no range check; `row` and `column` must lie inside the table.
    const std::size_t i = row * columns_ + column;
    const Place place = cells_[i];
    // For example, if cell 3 ends at 5 and cell 4 ends at 12 in the same block, cell 4 is bytes 5
    // to 12. The first cell in a block starts at 0.
    const std::uint32_t start = i > 0 && cells_[i - 1].block == place.block ? cells_[i - 1].end : 0;
    return std::string_view(blocks_[place.block]).substr(start, place.end - start);
}

ListRows ReadListRows(ResumeKind kind, Controls& controls, int firstColumn)
{
    const KindTraits& t = Traits(kind);
    // A negative row count is read as no rows.
    const int count = std::max(controls.RowCount(t.list), 0);
    const int columns = static_cast<int>(t.columns.size());
    // `firstColumn` must not exceed the kind's column count.
    ListRows rows(static_cast<std::size_t>(columns - firstColumn), static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        for (int c = firstColumn; c < columns; ++c)
            rows.Add(controls.GetCellText(t.list, r, c));
    return rows;
}

} // namespace quillmarsh
