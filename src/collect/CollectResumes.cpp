#include "collect/CollectResumes.h"

#include "collect/Controls.h"
#include "collect/ListingParser.h"
#include "support/Worker.h"
#include "text/TextEncoding.h"
#include "web/HttpRequest.h"

namespace quillmarsh {

std::string SearchUrl(
    ResumeKind kind, std::string_view cityCode, std::string_view domain, std::int64_t page, std::string_view keyword)
{
    const KindTraits& t = Traits(kind);
    std::string url = "http://";
    url.append(cityCode);
    url += '.';
    url.append(domain);
    url.append(t.pathBeforePage);
    url += std::to_string(page);
    url.append(t.textBeforeKeyword);
    url += UrlEncode(keyword);
    return url;
}

std::string CollectionStartText() { return GbkFromUtf8("   正在采集简历..."); }

std::string CollectionDoneText(int rows)
{
    return GbkFromUtf8("   采集简历完成共采集") + std::to_string(rows) + GbkFromUtf8("份简历！");
}

void ListResumes(ResumeKind kind, const std::vector<ResumeRecord>& records, Controls& controls)
{
    const KindTraits& t = Traits(kind);
    for (const ResumeRecord& record : records) {
        // Numbered by the list's row count, read after appending: two runs of one tab at once
        // each number their rows from what the list holds then, as the window always did.
        const int row = controls.AppendRow(t.list);
        controls.SetCellText(t.list, row, 1, std::to_string(controls.RowCount(t.list)));
        for (std::size_t c = 0; c < t.columns.size(); ++c)
            if (t.columns[c].group > 0)
                controls.SetCellText(t.list, row, static_cast<int>(c), record.cells[c]);
    }
}

void CollectResumes(ResumeKind kind, Controls& controls, std::string_view domain)
{
    const KindTraits& t = Traits(kind);
    // The selection is read once for each of the four cities, as the window's own run did: a
    // change of city while the run starts can only ever give one of the four codes or none.
    std::string_view city;
    for (int index = 0; index < 4; ++index)
        if (controls.SelectedIndex(t.cityBox) == index)
            city = CityCode(index);

    const std::int64_t pages = ParsePageCount(controls.Text(t.pageCountBox));
    for (std::int64_t page = 1; page <= pages; ++page) {
        HttpRequestOptions request;
        request.url = SearchUrl(kind, city, domain, page, controls.Text(t.keywordBox));
        HttpResponse response = HttpRequest(request);
        ListResumes(kind, ParseListingPage(kind, response.text), controls);
    }
    if (t.showsStatus)
        controls.SetPaneText(
            control::kStatusBar, control::kCollectionPane, CollectionDoneText(controls.RowCount(t.list)));
}

void StartCollection(ResumeKind kind, Controls& controls, std::string domain)
{
    const KindTraits& t = Traits(kind);
    // The worker starts before the list is cleared; its first control operation waits until this
    // routine has returned, so the run still finds the list empty and the start text shown.
    StartWorker([kind, &controls, domain = std::move(domain)] { CollectResumes(kind, controls, domain); });
    controls.DeleteAllRows(t.list);
    if (t.showsStatus)
        controls.SetPaneText(control::kStatusBar, control::kCollectionPane, CollectionStartText());
}

} // namespace quillmarsh
