"""The yardstick for the Excel table: openpyxl's write-only mode writing the same workbook (bold,
frozen titles with an auto-filter, 序号 as numbers, text elsewhere, column widths) from the rows
bench_core --write-table-rows wrote. Prints seconds and how far the peak memory rose.
   python3 bench/openpyxl_yardstick.py ROWS.tsv [repeats]"""
import resource
import sys
import time

from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font
from openpyxl.utils import get_column_letter

TITLES = ["序号", "姓名", "性别", "年龄", "期望职位", "学历", "期望薪资", "更新时间", "简介", "手机号", "链接"]

rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8")]
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
times = []
for _ in range(repeats):
    start = time.perf_counter()
    book = Workbook(write_only=True)
    sheet = book.create_sheet()
    for c, title in enumerate(TITLES, 1):
        sheet.column_dimensions[get_column_letter(c)].width = 12
    sheet.freeze_panes = "A2"
    sheet.auto_filter.ref = f"A1:{get_column_letter(len(TITLES))}{len(rows) + 1}"
    header = []
    for title in TITLES:
        cell = WriteOnlyCell(sheet, value=title)
        cell.font = Font(bold=True)
        header.append(cell)
    sheet.append(header)
    for row in rows:
        sheet.append([int(row[0])] + [value or None for value in row[1:]])
    book.save("/tmp/quillmarsh-yardstick.xlsx")
    times.append(time.perf_counter() - start)
rise = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) / 1024
print(f"openpyxl write-only, {len(rows)} rows: {sorted(times)[len(times) // 2] * 1000:.0f} ms (median of {repeats}), "
      f"peak MB rise {rise:.1f}")
