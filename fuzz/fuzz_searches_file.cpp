// A searches file, on any bytes: whatever it accepts is a list of searches that the command line
// can run and that reads back the same when written out one a line, as their labels say them.
#include "collect/SearchInputs.h"
#include "ui/SearchesFile.h"
#include "ui/Text.h"

#include <cstdlib>
#include <iterator>
#include <string>

using namespace quillmarsh;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const SearchesFile file = ReadSearches(std::string(reinterpret_cast<const char*>(data), size));
    if (!file.error.isEmpty())
        return 0;
    if (file.searches.empty())
        std::abort(); // a file without a search is refused
    std::string lines;
    for (const Search& search : file.searches) {
        if (search.city < 0 || search.city >= static_cast<int>(std::size(kCities)) || search.pages < 1)
            std::abort();
        if (search.keyword.isEmpty() || search.keyword.startsWith(u'#')
            || !KeywordNotCarriedText(search.keyword).isEmpty())
            std::abort();
        for (QChar c : search.keyword)
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000')
                std::abort(); // a keyword is one word
        lines += search.Label().toStdString() + "\n";
    }
    const SearchesFile again = ReadSearches(lines);
    if (!again.error.isEmpty() || again.searches.size() != file.searches.size())
        std::abort();
    for (std::size_t i = 0; i < file.searches.size(); ++i)
        if (again.searches[i].Label() != file.searches[i].Label() || again.searches[i].kind != file.searches[i].kind)
            std::abort();
    return 0;
}
