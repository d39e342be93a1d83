"""Prints what an .xlsx workbook holds, one fact a line, for the window tests to compare:
   sheets <n>, bold <A1 is bold>, freeze <cell>, filter <range>, then one line per cell that has a
   value: <row> TAB <column> TAB <int|str|other> TAB <value, with \\ tab and line feed escaped>,
   and TAB wrap after a cell whose text wraps."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
print(f"sheets\t{len(book.worksheets)}")
print(f"bold\t{int(bool(sheet['A1'].font.b))}")
print(f"freeze\t{sheet.freeze_panes}")
print(f"filter\t{sheet.auto_filter.ref}")
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        kind = "int" if isinstance(cell.value, (int, float)) else "str" if isinstance(cell.value, str) else "other"
        value = str(int(cell.value)) if kind == "int" else str(cell.value)
        value = value.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
        wrap = "\twrap" if cell.alignment.wrap_text else ""
        print(f"{cell.row}\t{cell.column}\t{kind}\t{value}{wrap}")
