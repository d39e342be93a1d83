#include "ui/SearchesFile.h"

#include "collect/SearchInputs.h"
#include "ui/Text.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>

namespace quillmarsh {

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// `bytes` as UTF-8, when they are.
std::optional<QString> FromUtf8Strictly(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString CityNames()
{
    QStringList names;
    for (const City& city : kCities)
        names.append(Utf8(city.name));
    return names.join(QStringLiteral("、"));
}

// A text file's characters: UTF-8 (with or without its byte-order mark), UTF-16 with its mark, or
// else GBK, the code page of the system the users save their files on. Files joined into one
// (`type a.txt b.txt`, `cat`) may differ: a UTF-8 mark at the start of a line begins a part that
// is read on its own.
QString DecodeText(std::string_view bytes)
{
    const bool little = bytes.substr(0, 2) == "\xFF\xFE", big = bytes.substr(0, 2) == "\xFE\xFF";
    if (little || big) {
        QStringDecoder utf16(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return utf16(QByteArrayView(bytes.data() + 2, static_cast<qsizetype>(bytes.size() - 2)));
    }
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    QString text;
    while (!bytes.empty()) {
        const bool marked = bytes.substr(0, kMark.size()) == kMark;
        if (marked)
            bytes.remove_prefix(kMark.size());
        std::size_t next = 0;
        while ((next = bytes.find(kMark, next)) != std::string_view::npos && next > 0 && bytes[next - 1] != '\n')
            ++next;
        const std::string_view part = bytes.substr(0, next);
        bytes.remove_prefix(part.size());
        const std::optional<QString> whole = FromUtf8Strictly(part);
        if (whole || !marked) {
            text += whole ? *whole : ToQString(part);
            continue;
        }
        // A part its mark says is UTF-8, with lines that are not: a file without a mark joined
        // behind it, in the system's code page.
        for (std::size_t start = 0; start < part.size();) {
            const std::size_t end = std::min(part.find('\n', start), part.size() - 1) + 1;
            const std::string_view line = part.substr(start, end - start);
            text += FromUtf8Strictly(line).value_or(ToQString(line));
            start = end;
        }
    }
    return text;
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\r'; }

// The words of a searches file's line: a byte-order mark at its start is nothing (two files
// joined into one), and a word that starts with "#" begins a comment to the line's end ("北京 C# 2
// # 每天" is three words).
QStringList Words(QString line)
{
    while (line.startsWith(u'\uFEFF'))
        line.remove(0, 1);
    QStringList words;
    QString word;
    for (QChar c : line) {
        if (word.isEmpty() && c == u'#')
            break;
        if (!IsBlank(c)) {
            word += c;
            continue;
        }
        if (!word.isEmpty())
            words.append(word);
        word.clear();
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace

const QString& PartTimeWord()
{
    static const QString part = QStringLiteral("兼职");
    return part;
}

// A whole number of pages from 1 up (ASCII or full-width digits), or nothing.
std::optional<int> ReadPages(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    long long pages = 0;
    for (QChar c : text) {
        char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            u = static_cast<char16_t>(u - u'０' + u'0');
        if (u < u'0' || u > u'9')
            return std::nullopt;
        pages = pages * 10 + (u - u'0');
        if (pages > INT_MAX)
            return std::nullopt;
    }
    if (pages < 1)
        return std::nullopt;
    return static_cast<int>(pages);
}

std::optional<int> CityIndex(const QString& name)
{
    for (std::size_t i = 0; i < std::size(kCities); ++i)
        if (name == Utf8(kCities[i].name))
            return static_cast<int>(i);
    return std::nullopt;
}

QString UnknownCity(const QString& name) { return QStringLiteral("未知的城市“%1”（可选：%2）").arg(name, CityNames()); }

QString BadPages(const QString& text)
{
    return QStringLiteral("页数“%1”不是从 1 起的整数（最大 %2）").arg(text).arg(INT_MAX);
}

QString Search::Label() const
{
    QString label = Utf8(kCities[static_cast<std::size_t>(city)].name);
    if (!keyword.isEmpty())
        label += u' ' + keyword;
    label += u' ' + QString::number(pages);
    if (kind == ResumeKind::PartTime)
        label += u' ' + PartTimeWord();
    return label;
}

SearchesFile ReadSearches(const std::string& bytes)
{
    SearchesFile file;
    const QStringList lines = DecodeText(bytes).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const QStringList words = Words(line);
        if (words.isEmpty())
            continue;
        const QString where = QStringLiteral("第%1行").arg(i + 1);
        if (words.size() < 3 || words.size() > 4 || (words.size() == 4 && words[3] != PartTimeWord())) {
            file.error = QStringLiteral("%1不是搜索：“%2”（应为：城市 关键词 页数，兼职简历再加“兼职”）")
                             .arg(where, line.trimmed());
            return file;
        }
        Search search;
        const std::optional<int> city = CityIndex(words[0]);
        if (!city) {
            file.error = where + QStringLiteral("：") + UnknownCity(words[0]);
            return file;
        }
        const std::optional<int> pages = ReadPages(words[2]);
        if (!pages) {
            file.error = where + QStringLiteral("：") + BadPages(words[2]);
            return file;
        }
        if (const QString uncarried = KeywordNotCarriedText(words[1]); !uncarried.isEmpty()) {
            file.error = where + QStringLiteral("：") + uncarried;
            return file;
        }
        search.city = *city;
        search.keyword = words[1];
        search.pages = *pages;
        search.kind = words.size() == 4 ? ResumeKind::PartTime : ResumeKind::FullTime;
        file.searches.push_back(search);
    }
    if (file.searches.empty())
        file.error = QStringLiteral("文件里没有搜索（每行一个：城市 关键词 页数）");
    return file;
}

} // namespace quillmarsh
