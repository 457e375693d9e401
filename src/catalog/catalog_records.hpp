#pragma once
// The catalog's documents as the program reads them: releases (with their files and
// dependencies), projects and search pages. Each record names only the keys the program uses;
// any other key of the catalog's answer is skipped. An answer is read whole with record::read
// (one JSON value, white space around it allowed); the failure is the reader's own English
// description. Only the search page is written again, for the front end, under the catalog's
// key names (record::write).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.hpp"

namespace varuno::catalog {

// One downloadable file of a release.
struct File {
    std::string url;
    std::string filename;
    std::uint64_t size = 0;
    std::map<std::string, std::string> hashes;  // "sha1", "sha512", … to lower-case hex
    bool primary = false;

    static constexpr std::string_view record_name = "File";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("url", &File::url), record::field("filename", &File::filename),
            record::field("size", &File::size), record::field("hashes", &File::hashes),
            record::defaulted("primary", &File::primary));
    }
};

// A declared dependency of a release; the ids may be null but their array places must be there.
struct Dependency {
    std::optional<std::string> version_id;
    std::optional<std::string> project_id;
    std::string dependency_type;  // "required", "optional", "embedded", "incompatible", …

    static constexpr std::string_view record_name = "Dependency";
    static constexpr auto fields() {
        return std::make_tuple(record::field("version_id", &Dependency::version_id),
                               record::field("project_id", &Dependency::project_id),
                               record::field("dependency_type", &Dependency::dependency_type));
    }
};

// One release of a project.
struct Version {
    std::string id;
    std::string project_id;
    std::string version_number;
    std::string version_type;  // "release", "beta", "alpha" as the catalog sends it
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    std::vector<File> files;
    std::vector<Dependency> dependencies;
    std::string date_published;  // RFC 3339; empty when the catalog left it out
    std::optional<std::string> changelog;

    static constexpr std::string_view record_name = "Version";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &Version::id), record::field("project_id", &Version::project_id),
            record::field("version_number", &Version::version_number),
            record::field("version_type", &Version::version_type),
            record::field("game_versions", &Version::game_versions),
            record::field("loaders", &Version::loaders), record::field("files", &Version::files),
            record::field("dependencies", &Version::dependencies),
            record::defaulted("date_published", &Version::date_published),
            // null reads as none too; an array form may stop before it
            record::defaulted("changelog", &Version::changelog));
    }
};

struct License {
    std::string id;

    static constexpr std::string_view record_name = "License";
    static constexpr auto fields() { return std::make_tuple(record::field("id", &License::id)); }
};

struct ProjectImage {
    std::string url;
    std::optional<std::string> title;

    static constexpr std::string_view record_name = "ProjectImage";
    static constexpr auto fields() {
        return std::make_tuple(record::field("url", &ProjectImage::url),
                               record::field("title", &ProjectImage::title));
    }
};

struct Project {
    std::string title;
    std::string project_type;  // "mod", "modpack", "resourcepack", "shader", …
    std::string client_side;
    License license;
    std::string body;  // shown as plain text only
    std::vector<ProjectImage> gallery;

    static constexpr std::string_view record_name = "Project";
    static constexpr auto fields() {
        return std::make_tuple(record::field("title", &Project::title),
                               record::field("project_type", &Project::project_type),
                               record::field("client_side", &Project::client_side),
                               record::field("license", &Project::license),
                               record::defaulted("body", &Project::body),
                               record::defaulted("gallery", &Project::gallery));
    }
};

// One project of a search page.
struct Hit {
    std::vector<std::string> categories;
    std::string client_side;
    std::string project_id;
    std::string title;
    std::string description;
    std::uint64_t downloads = 0;
    std::uint64_t follows = 0;
    std::vector<std::string> versions;
    std::string date_modified;
    std::string author;
    std::optional<std::string> icon_url;

    static constexpr std::string_view record_name = "Hit";
    static constexpr auto fields() {
        return std::make_tuple(record::defaulted("categories", &Hit::categories),
                               record::defaulted("client_side", &Hit::client_side),
                               record::field("project_id", &Hit::project_id),
                               record::field("title", &Hit::title),
                               record::field("description", &Hit::description),
                               record::field("downloads", &Hit::downloads),
                               record::defaulted("follows", &Hit::follows),
                               record::defaulted("versions", &Hit::versions),
                               record::defaulted("date_modified", &Hit::date_modified),
                               record::field("author", &Hit::author),
                               // written as null when none
                               record::defaulted("icon_url", &Hit::icon_url));
    }
};

// One page of a search.
struct Search {
    std::vector<Hit> hits;
    std::uint64_t total_hits = 0;
    std::uint32_t offset = 0;

    static constexpr std::string_view record_name = "Search";
    static constexpr auto fields() {
        return std::make_tuple(record::field("hits", &Search::hits),
                               record::field("total_hits", &Search::total_hits),
                               record::field("offset", &Search::offset));
    }
};

// One element of the answer to "/v2/projects?ids=[…]": a project's icon.
struct IconProject {
    std::string id;
    std::optional<std::string> icon_url;

    static constexpr std::string_view record_name = "IconProject";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &IconProject::id),
                               record::defaulted("icon_url", &IconProject::icon_url));
    }
};

// One element of the same answer read for the ids of the project's listed releases.
struct ProjectReleases {
    std::string id;
    std::vector<std::string> versions;

    static constexpr std::string_view record_name = "ProjectReleases";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &ProjectReleases::id),
                               record::field("versions", &ProjectReleases::versions));
    }
};

}  // namespace varuno::catalog
