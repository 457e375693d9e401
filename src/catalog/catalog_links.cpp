/*
 * Reads a pasted project link and matches it with the catalog's record, sending no request itself.
 * parse_catalog_link works on the text alone and yields a type word, an identifier and perhaps a
 * version hint. The caller then supplies the project's record to resolve_linked_project, which
 * compares the type and finds the local kind. project_page_url goes the other way through the same
 * table, so a row added there changes both directions.
 */
#include "catalog/catalog_links.hpp"

#include <array>
#include <utility>

#include "base/ascii.hpp"
#include "base/text.hpp"
#include "platform/url.hpp"

namespace varuno::catalog {

namespace {

constexpr std::string_view kPlainLinkNeeded = "일반 Modrinth HTTPS 링크를 붙여넣어 주세요.";
constexpr std::string_view kNotALink = "올바른 Modrinth 링크를 붙여넣어 주세요.";
// Only the end of a sentence: only_web_host_sentence puts the site's host in front.
constexpr std::string_view kOnlyWebHostSuffix = "의 콘텐츠 링크만 열 수 있습니다.";
constexpr std::string_view kWrongShape = "프로젝트 또는 프로젝트의 배포 버전 링크를 사용해 주세요.";
constexpr std::string_view kUnsupportedLink = "지원하는 콘텐츠 링크가 아닙니다.";
constexpr std::string_view kBadVersionHint = "배포 버전 주소를 확인할 수 없습니다.";
constexpr std::string_view kTypeMismatch =
    "링크의 콘텐츠 종류가 Modrinth 기록과 일치하지 않습니다.";
constexpr std::string_view kNotInstallable = "Varuno에서 지원하지 않는 Modrinth 프로젝트입니다.";
constexpr std::string_view kUnsupportedKind = "지원되지 않는 프로젝트 종류입니다.";

// "project" names no particular type; resolve_linked_project lets it stand for whatever the record
// says.
constexpr std::array<std::string_view, 5> kLinkTypeWords = {"project", "mod", "modpack", "shader",
                                                            "resourcepack"};

// The catalog's project types the launcher installs, and the kind each is known by here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kKindOfProjectType = {{
    {"mod", "mod"},
    {"modpack", "modpack"},
    {"shader", "shaderpacks"},
    {"resourcepack", "resourcepacks"},
}};

// Refused before parsing: percent-encoded text is never decoded, and a backslash or a control
// character has no place in a link someone copied from the address bar.
bool is_plain_text(std::string_view text) {
    return text.size() <= kMaxLinkBytes && text.find_first_of("\\%") == std::string_view::npos &&
           !base::has_control_character(text);
}

// Parsing resolves "." and ".." silently; as written they make the link refused.
bool has_dot_segment(std::string_view text) {
    // Only the part before "?" or "#" counts, so "/../" inside a query is no reason to refuse.
    // With neither present, npos keeps the whole text.
    const std::string_view before_query = text.substr(0, text.find_first_of("?#"));
    for (std::string_view segment : base::split_at(before_query, '/'))
        if (segment == "." || segment == "..") return true;
    return false;
}

std::string only_web_host_sentence(const CatalogSite& site) {
    return site.web_host + std::string(kOnlyWebHostSuffix);
}

bool is_version_hint(std::string_view hint) {
    return !hint.empty() && hint.size() <= kMaxVersionHintBytes &&
           base::only_ascii_alnum_or(hint, "+-._");
}

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::string_view w : words)
        if (w == word) return true;
    return false;
}

}  // namespace

Result<CatalogLink> parse_catalog_link(const CatalogSite& site, std::string_view raw) {
    // Trimmed first, because a line break copied along with the link would otherwise count as a
    // control character.
    const std::string_view text = base::trim_white_space(raw);
    if (!is_plain_text(text)) return fail(std::string(kPlainLinkNeeded));
    auto url = platform::parse_web_url(text);
    if (!url) return fail(std::string(kNotALink));
    if (url->scheme != "https" || url->host != site.web_host || !url->user.empty() ||
        !url->password.empty() || url->port || has_dot_segment(text))
        return fail(only_web_host_sentence(site));

    // The pieces below are views into `url->path`, so `url` must outlive them; the link takes its
    // own copies.
    std::string_view path = url->path;
    while (path.ends_with('/')) path.remove_suffix(1);
    // The leading slash gives an empty first piece, which is dropped: "/mod/abc/" becomes "mod",
    // "abc", and "/mod/abc/version/1.0" becomes four pieces. A bare "/" leaves none and is refused
    // as the wrong shape.
    std::vector<std::string_view> pieces = base::split_at(path, '/');
    if (!pieces.empty()) pieces.erase(pieces.begin());
    const bool project_form = pieces.size() == 2;
    const bool version_form = pieces.size() == 4 && pieces[2] == "version";
    if (!project_form && !version_form) return fail(std::string(kWrongShape));
    if (!is_one_of(kLinkTypeWords, pieces[0])) return fail(std::string(kUnsupportedLink));
    VARUNO_CHECK(validate_modrinth_id(pieces[1]));
    CatalogLink link{std::string(pieces[0]), std::string(pieces[1]), std::nullopt};
    if (version_form) {
        if (!is_version_hint(pieces[3])) return fail(std::string(kBadVersionHint));
        link.version_hint = std::string(pieces[3]);
    }
    return link;
}

Result<ResolvedLink> resolve_linked_project(const CatalogLink& link, const LinkedProject& project) {
    // The record's identifier, not the link's, goes into the result, so it must pass the same
    // rule.
    VARUNO_CHECK(validate_modrinth_id(project.id));
    // A "mod" link to a record of type "modpack" fails here.
    if (link.type_word != "project" && link.type_word != project.project_type)
        return fail(std::string(kTypeMismatch));
    // A "shader" record yields the kind "shaderpacks"; a type without a row falls through to the
    // refusal.
    for (const auto& [type, kind] : kKindOfProjectType)
        if (type == project.project_type)
            return ResolvedLink{project.id, project.title, std::string(kind), link.version_hint};
    return fail(std::string(kNotInstallable));
}

Result<std::string> project_page_url(const CatalogSite& site, std::string_view kind,
                                     std::string_view project_id) {
    VARUNO_CHECK(validate_modrinth_id(project_id));
    // The table read backwards: "shaderpacks" gives a "/shader/" page. Each kind has one row, so
    // the first match is the only one.
    for (const auto& [page_word, page_kind] : kKindOfProjectType)
        if (page_kind == kind)
            return "https://" + site.web_host + "/" + std::string(page_word) + "/" +
                   std::string(project_id);
    return fail(std::string(kUnsupportedKind));
}

}  // namespace varuno::catalog
