#pragma once
// One catalog project as the page shows it before anything is installed: its text, its
// gallery on the CDN, and the releases with the file each would install.
// Everything here is pure; the catalog requests are the command's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"
#include "catalog/catalog_records.hpp"

namespace varuno::catalog {

inline constexpr std::size_t kMaxGalleryImages = 24;

struct GalleryImage {
    std::string url;  // in the form the URL rules write it back
    std::optional<std::string> title;

    static constexpr std::string_view record_name = "GalleryImage";
    static constexpr auto fields() {
        return std::make_tuple(record::field("url", &GalleryImage::url),
                               record::field("title", &GalleryImage::title));
    }
};

// One release. The changelog, like the project's body, is the catalog's text unchanged: the page
// shows both as plain text.
struct DetailVersion {
    std::string id;
    std::string number;
    std::string channel;
    std::string published;
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    std::optional<std::string> changelog;
    std::vector<std::string> dependencies;
    std::optional<std::string> file_name;  // none: nothing of this release would be installed
    std::optional<std::uint64_t> bytes;

    static constexpr std::string_view record_name = "DetailVersion";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &DetailVersion::id),
                               record::field("number", &DetailVersion::number),
                               record::field("channel", &DetailVersion::channel),
                               record::field("published", &DetailVersion::published),
                               record::field("game_versions", &DetailVersion::game_versions),
                               record::field("loaders", &DetailVersion::loaders),
                               record::field("changelog", &DetailVersion::changelog),
                               record::field("dependencies", &DetailVersion::dependencies),
                               record::field("file_name", &DetailVersion::file_name),
                               record::field("bytes", &DetailVersion::bytes));
    }
};

struct Detail {
    std::string minecraft;
    std::optional<std::string> loader;
    std::string title;
    std::string body;
    std::string license;
    std::vector<GalleryImage> gallery;
    std::vector<DetailVersion> versions;

    static constexpr std::string_view record_name = "Detail";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("minecraft", &Detail::minecraft),
            record::field("loader", &Detail::loader), record::field("title", &Detail::title),
            record::field("body", &Detail::body), record::field("license", &Detail::license),
            record::field("gallery", &Detail::gallery),
            record::field("versions", &Detail::versions));
    }
};

// The gallery's images on the CDN under "/data/", in order, at most 24; others are dropped.
std::vector<GalleryImage> detail_gallery(const CatalogSite& site,
                                         const std::vector<ProjectImage>& gallery);

// "<type> · <project id>", else the version id, else "식별자 없음".
std::string describe_dependency(const Dependency& dependency);

// Newest first by the published text; equal texts in id order (mods) or as the catalog listed
// them (resources).
void sort_mod_releases(std::vector<Version>& versions);
void sort_resource_releases(std::vector<Version>& versions);

// The file a release would install; a failure leaves the release without one.
using InstallableFile = std::function<Result<const File*>(const Version&)>;

// The project's text and gallery and its releases for `minecraft` and `loader`, each release with
// the file `installable` picks (none without a chooser). The kinds' choosers are the caller's.
Detail build_detail(const CatalogSite& site, const Project& project,
                    const std::vector<Version>& versions, std::string minecraft,
                    std::optional<std::string> loader, const InstallableFile& installable);

}  // namespace varuno::catalog
