#include "collect/CollectionState.h"

#include "collect/RequestPace.h"

namespace quillmarsh {

void CollectionState::SetUserCookies(std::string cookies, std::vector<std::string> rows)
{
    std::lock_guard lock(mutex_);
    cookies_ = std::move(cookies);
    cookieRows_ = std::move(rows);
}

std::string CollectionState::UserCookies() const
{
    std::lock_guard lock(mutex_);
    return cookies_;
}

std::vector<std::string> CollectionState::UserCookieRows() const
{
    std::lock_guard lock(mutex_);
    return cookieRows_;
}

void CollectionState::SetProxy(ProxySetting proxy)
{
    std::lock_guard lock(mutex_);
    proxy_ = std::move(proxy);
}

ProxySetting CollectionState::Proxy() const
{
    std::lock_guard lock(mutex_);
    return proxy_;
}

void CollectionState::SetSkipRepeats(bool skip)
{
    std::lock_guard lock(mutex_);
    skipRepeats_ = skip;
}

bool CollectionState::SkipRepeats() const
{
    std::lock_guard lock(mutex_);
    return skipRepeats_;
}

void CollectionState::SetOnlyNew(bool onlyNew)
{
    std::lock_guard lock(mutex_);
    onlyNew_ = onlyNew;
}

bool CollectionState::OnlyNew() const
{
    std::lock_guard lock(mutex_);
    return onlyNew_;
}

void CollectionState::SetDownloadPlaces(ExportPlaces places)
{
    std::lock_guard lock(mutex_);
    places_ = std::move(places);
}

ExportPlaces CollectionState::DownloadPlaces() const
{
    std::lock_guard lock(mutex_);
    return places_;
}

void CollectionState::SetPace(int seconds)
{
    std::lock_guard lock(mutex_);
    pace_ = seconds;
}

int CollectionState::Pace() const
{
    std::lock_guard lock(mutex_);
    return pace_;
}

std::chrono::milliseconds CollectionState::NextPause() const { return VariedPause(Pace()); }

} // namespace quillmarsh
