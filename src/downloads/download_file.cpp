#include "downloads/download_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/text.hpp"
#include "downloads/file_attempt.hpp"
#include "downloads/checkpoints.hpp"

namespace varuno::downloads {

namespace fs = std::filesystem;

fs::path part_file_path(const fs::path& target) {
    return target.parent_path() /
           (base::decode_output_line(target.filename().native()) + std::string(kPartFileSuffix));
}

namespace {

// Tells the job's quiet listener when the file's host has said nothing for kQuietHostAfter
// across its attempts, and again when it speaks or the fetch ends, as a metadata request does.
class QuietWatch : public TransferWatch {
  public:
    explicit QuietWatch(JobControl& control) : control_(control) {}
    QuietWatch(const QuietWatch&) = delete;
    QuietWatch& operator=(const QuietWatch&) = delete;
    ~QuietWatch() override { show(false); }

    void attempt_started(int number) override {
        if (number == 1) last_heard_ = control_.clock->now();
    }
    void heard() override {
        last_heard_ = control_.clock->now();
        show(false);
    }
    void waiting(base::Clock::Duration held) override {
        last_heard_ += held;  // a pause is no silence of the host
        if (control_.clock->now() - last_heard_ >= kQuietHostAfter) show(true);
    }

  private:
    void show(bool quiet) {
        if (quiet == shown_) return;
        shown_ = quiet;
        control_.on_quiet_host(quiet);
    }
    JobControl& control_;
    base::Clock::Instant last_heard_{control_.clock->now()};
    bool shown_ = false;
};

Result<bool> bring_into_place(platform::HttpClient& client, const DownloadItem& item,
                              JobControl& control, NewNames& names, bool synced) {
    std::optional<QuietWatch> quiet;
    if (control.on_quiet_host) quiet.emplace(control);
    VARUNO_TRY(part, fetch_verified_part(client, item, control,
                                         {.sync_part = synced,
                                          .watch = quiet ? &*quiet : nullptr,
                                          .names = &names}));
    if (!part) return true;
    // Unsynced, only its write-back was started: it is closed and renamed as it stands.
    VARUNO_CHECK(synced ? place_verified_part(std::move(*part), item, control, names)
                        : place_synced_part(std::move(*part), item, control, names));
    return false;
}

}  // namespace

Result<bool> download_file(platform::HttpClient& client, const DownloadItem& item,
                           JobControl& control) {
    NewNames names;
    Result<bool> placed = bring_into_place(client, item, control, names, true);
    // A batch of one: its folder is synced before the answer, whatever the answer is.
    Status synced = sync_folders(names, 1);
    if (placed) VARUNO_CHECK(std::move(synced));
    return placed;
}

Result<bool> download_file_unsynced(platform::HttpClient& client, const DownloadItem& item,
                                    JobControl& control) {
    NewNames names;
    return bring_into_place(client, item, control, names, false);
}

namespace {

bool is_empty_part(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

std::vector<fs::path> empty_part_files(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (path.filename().native().ends_with(kPartFileSuffix) && is_empty_part(path))
            found.push_back(path);
    }
    return found;
}

std::size_t remove_empty_part_files(const fs::path& folder) {
    std::size_t removed = 0;
    for (const auto& path : empty_part_files(folder))
        if (is_empty_part(path) && ::unlink(path.c_str()) == 0) ++removed;
    return removed;
}

}  // namespace varuno::downloads
