/*
 * Accessors for the choices that both tabs' runs share; every field is copied in or out under the
 * one mutex, because the window sets choices while runs on workers read them.
 */
#include "collect/CollectionState.h"

#include "collect/RequestPace.h"

namespace quillmarsh {

// Both cookie fields change under one hold of the lock rather than through two Write calls.
void CollectionState::SetUserCookies(std::string cookies, std::vector<std::string> rows)
{
    std::lock_guard lock(mutex_);
    cookies_ = std::move(cookies);
    cookieRows_ = std::move(rows);
}

// Each getter returns a copy taken under the lock, so callers never hold a reference into the
// shared fields.
std::string CollectionState::UserCookies() const { return Read(cookies_); }
std::vector<std::string> CollectionState::UserCookieRows() const { return Read(cookieRows_); }
void CollectionState::SetProxy(ProxySetting proxy) { Write(proxy_, std::move(proxy)); }
ProxySetting CollectionState::Proxy() const { return Read(proxy_); }
void CollectionState::SetSkipRepeats(bool skip) { Write(skipRepeats_, skip); }
bool CollectionState::SkipRepeats() const { return Read(skipRepeats_); }
void CollectionState::SetOnlyNew(bool onlyNew) { Write(onlyNew_, onlyNew); }
bool CollectionState::OnlyNew() const { return Read(onlyNew_); }
void CollectionState::SetDownloadPlaces(ExportPlaces places) { Write(places_, std::move(places)); }
ExportPlaces CollectionState::DownloadPlaces() const { return Read(places_); }
void CollectionState::SetPace(int seconds) { Write(pace_, seconds); }
int CollectionState::Pace() const { return Read(pace_); }

// The pace is read afresh on each call, so a pace changed mid-run applies from the next request.
std::chrono::milliseconds CollectionState::NextPause() const { return VariedPause(Pace()); }

} // namespace quillmarsh
