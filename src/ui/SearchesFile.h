#pragma once

// The searches of a run from the command line, and the reading of a searches file: the window
// toolkit's strings only, no window, so that a fuzz target can feed it any bytes.
#include "collect/ResumeKind.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmarsh {

// One search of a run: a tab, its city (the index of the city boxes' item), keyword and number
// of pages; where its table goes, when one is asked for.
struct Search {
    ResumeKind kind = ResumeKind::FullTime;
    int city = 0;
    QString keyword;
    int pages = 1;
    std::filesystem::path table;
    // How the output names it: "北京 会计 5", "北京 会计 5 兼职".
    QString Label() const;
};

// A searches file: one search a line, "城市 关键词 页数", "兼职" as a fourth word for the part-time
// tab; UTF-8 with or without a byte-order mark, UTF-16 with one, or GBK (files joined into one may
// mix them: a mark at the start of any line is nothing). A "#" at the start of a word begins a
// comment to the line's end (a keyword such as "C#" stays one); blank lines and comments are
// skipped. An empty `error` when every line was read; otherwise it names the first line that is no
// search, or whose keyword the site's encoding cannot carry.
struct SearchesFile {
    std::vector<Search> searches;
    QString error;
};
SearchesFile ReadSearches(const std::string& bytes);

// What a searches file and the command line's own options read alike. The word that marks a
// part-time search ("兼职"); a whole number of pages from 1 up (ASCII or full-width digits); the
// index of a city of the city boxes by its name; why a city or a number of pages is refused.
const QString& PartTimeWord();
std::optional<int> ReadPages(QString text);
std::optional<int> CityIndex(const QString& name);
QString UnknownCity(const QString& name);
QString BadPages(const QString& text);

} // namespace quillmarsh
