#pragma once
// Links to the catalog's web site: reading an address the user pasted, and the address of a
// project's page.

#include <optional>
#include <string>
#include <string_view>

#include "base/record.hpp"
#include "base/result.hpp"
#include "catalog/catalog_client.hpp"

namespace varuno::catalog {

inline constexpr std::size_t kMaxLinkBytes = 1024;
inline constexpr std::size_t kMaxVersionHintBytes = 128;

// A pasted project or project-version address, read without asking the catalog.
struct CatalogLink {
    std::string type_word;  // "project", "mod", "modpack", "shader" or "resourcepack"
    std::string project;    // id or slug
    std::optional<std::string> version_hint;
};

// Only plain https addresses on the catalog's web host, in the forms /<type>/<project> and
// /<type>/<project>/version/<hint>; each refusal is its own sentence.
Result<CatalogLink> parse_catalog_link(const CatalogSite& site, std::string_view raw);

// What the catalog says of a linked project: only these keys are read.
struct LinkedProject {
    std::string id;
    std::string title;
    std::string project_type;

    static constexpr std::string_view record_name = "Project";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &LinkedProject::id),
                               record::field("title", &LinkedProject::title),
                               record::field("project_type", &LinkedProject::project_type));
    }
};

// A pasted link, confirmed by the catalog, as the page takes it.
struct ResolvedLink {
    std::string project_id;
    std::string title;
    std::string kind;  // "mod", "modpack", "shaderpacks" or "resourcepacks"
    std::optional<std::string> version_hint;

    static constexpr std::string_view record_name = "ResolvedLink";
    static constexpr auto fields() {
        return std::make_tuple(record::field("project_id", &ResolvedLink::project_id),
                               record::field("title", &ResolvedLink::title),
                               record::field("kind", &ResolvedLink::kind),
                               record::field("version_hint", &ResolvedLink::version_hint));
    }
};

// Joins the link with the project the catalog answered for it: the project's own id, and a type
// that both fits the link's type word and can be installed.
Result<ResolvedLink> resolve_linked_project(const CatalogLink& link, const LinkedProject& project);

// The page of a project on the catalog's web site, for a kind of the launcher ("mod",
// "modpack", "shaderpacks", "resourcepacks"); the id must pass the catalog id rule first.
Result<std::string> project_page_url(const CatalogSite& site, std::string_view kind,
                                     std::string_view project_id);

}  // namespace varuno::catalog
