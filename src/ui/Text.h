#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quillmarsh {

// Program text (GBK) to and from the window toolkit's strings.
QString ToQString(std::string_view gbk);
std::string FromQString(const QString& text);

// The window's own texts (captions, column titles), written in UTF-8 in the program.
inline QString FromUtf8(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Why a keyword cannot be searched for, naming the characters of it that the site's encoding
// (GBK) cannot carry ("关键词里有网站的编码（GBK）表示不了的字符：“𠮷”"); empty when it can be.
QString KeywordNotCarriedText(const QString& keyword);

// A control name, written in UTF-8 in the program, as an object name.
inline QString Name(std::string_view utf8) { return FromUtf8(utf8); }

} // namespace quillmarsh
