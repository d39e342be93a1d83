#include "ui/Text.h"

#include "collect/SearchInputs.h"
#include "text/TextEncoding.h"

#include <QStringList>

namespace quillmarsh {

QString ToQString(std::string_view gbk)
{
    std::u16string units = GbkToUtf16(gbk);
    // QChar and char16_t are both single UTF-16 code units, so the buffer is read as is.
    return QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
}

std::string FromQString(const QString& text)
{
    // size counts UTF-16 units, which matches the char16_t view.
    return Utf16ToGbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

QString KeywordNotCarriedText(const QString& keyword)
{
    QStringList named;
    for (const std::u16string& character : CharactersGbkCannotCarry(std::u16string_view(
             reinterpret_cast<const char16_t*>(keyword.utf16()), static_cast<std::size_t>(keyword.size()))))
        named.append(QStringLiteral("“%1”").arg(QString::fromStdU16String(character)));
    if (named.isEmpty())
        return {};
    return QStringLiteral("关键词里有网站的编码（GBK）表示不了的字符：") + named.join(QStringLiteral("、"));
}

} // namespace quillmarsh
