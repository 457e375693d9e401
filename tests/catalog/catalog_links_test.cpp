#include "catalog/catalog_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::catalog {
namespace {

// "type|project|hint" for a parsed link, the sentence otherwise.
std::string reading(std::string_view raw) {
    auto link = parse_catalog_link(CatalogSite{}, raw);
    if (!link) return link.error().message;
    return link->type_word + "|" + link->project + "|" + link->version_hint.value_or("-");
}

constexpr std::string_view kHost = "modrinth.com의 콘텐츠 링크만 열 수 있습니다.";
constexpr std::string_view kShape = "프로젝트 또는 프로젝트의 배포 버전 링크를 사용해 주세요.";
constexpr std::string_view kPlain = "일반 Modrinth HTTPS 링크를 붙여넣어 주세요.";

TEST(CatalogLinks, ParsingTable) {
    struct Case {
        std::string raw;
        std::string expected;
    };
    const std::string hint129(129, 'a');
    const std::vector<Case> cases = {
        // the forms
        {"https://modrinth.com/mod/sodium", "mod|sodium|-"},
        {"https://modrinth.com/modpack/fabulously-optimized", "modpack|fabulously-optimized|-"},
        {"https://modrinth.com/shader/complementary_reimagined",
         "shader|complementary_reimagined|-"},
        {"https://modrinth.com/resourcepack/faithful", "resourcepack|faithful|-"},
        {"https://modrinth.com/project/AANobbMI", "project|AANobbMI|-"},
        {"https://modrinth.com/mod/sodium/version/mc1.20.1-0.5.3+fabric_b",
         "mod|sodium|mc1.20.1-0.5.3+fabric_b"},
        {"  https://modrinth.com/mod/sodium///\u3000\n", "mod|sodium|-"},
        {"https://modrinth.com/mod/sodium?tab=versions a#changelog b", "mod|sodium|-"},
        {"https://modrinth.com/mod/sodium/versions", std::string(kShape)},
        {"https://modrinth.com/mod/sodium/version/1.0/extra", std::string(kShape)},
        {"https://modrinth.com/mod/sodium/changelog/1.0", std::string(kShape)},
        {"https://modrinth.com/mod//sodium", std::string(kShape)},
        {"https://modrinth.com/", std::string(kShape)},
        {"https://modrinth.com/plugin/luckperms", "지원하는 콘텐츠 링크가 아닙니다."},
        {"https://modrinth.com/datapack/terralith", "지원하는 콘텐츠 링크가 아닙니다."},
        {"https://modrinth.com/Mod/sodium", "지원하는 콘텐츠 링크가 아닙니다."},
        {"https://modrinth.com/mod/so.dium", "잘못된 Modrinth 식별자입니다."},
        {"https://modrinth.com/mod/" + std::string(97, 'a'), "잘못된 Modrinth 식별자입니다."},
        // characters outside the URL set are encoded, never taken as they were written
        {"https://modrinth.com/mod/so dium", "잘못된 Modrinth 식별자입니다."},
        {"https://modrinth.com/mod/소듐", "잘못된 Modrinth 식별자입니다."},
        {"https://modrinth.com/mod/sodium/version/" + std::string(128, 'a'),
         "mod|sodium|" + std::string(128, 'a')},
        {"https://modrinth.com/mod/sodium/version/" + hint129,
         "배포 버전 주소를 확인할 수 없습니다."},
        {"https://modrinth.com/mod/sodium/version/1.0~rc", "배포 버전 주소를 확인할 수 없습니다."},
        {"https://modrinth.com/mod/sodium/version/1.0@x", "배포 버전 주소를 확인할 수 없습니다."},
        // hosts: lower-cased by parsing, otherwise exactly the web host
        {"HTTPS://MODRINTH.COM/mod/sodium", "mod|sodium|-"},
        {"https://www.modrinth.com/mod/sodium", std::string(kHost)},
        {"https://modrinth.com.evil.example/mod/sodium", std::string(kHost)},
        {"https://cdn.modrinth.com/mod/sodium", std::string(kHost)},
        {"http://modrinth.com/mod/sodium", std::string(kHost)},
        // ports: the default one is dropped by parsing, any other refused
        {"https://modrinth.com:443/mod/sodium", "mod|sodium|-"},
        {"https://modrinth.com:0443/mod/sodium", "mod|sodium|-"},
        {"https://modrinth.com:8443/mod/sodium", std::string(kHost)},
        {"https://modrinth.com:80/mod/sodium", std::string(kHost)},
        {"https://modrinth.com:99999/mod/sodium", "올바른 Modrinth 링크를 붙여넣어 주세요."},
        // dot segments as written are refused though parsing would resolve them
        {"https://modrinth.com/mod/x/../y", std::string(kHost)},
        {"https://modrinth.com/./mod/sodium", std::string(kHost)},
        {"https://modrinth.com/mod/sodium/.", std::string(kHost)},
        {"https://modrinth.com/mod/sodium?next=/../x", "mod|sodium|-"},
        // user and password
        {"https://user@modrinth.com/mod/sodium", std::string(kHost)},
        {"https://user:pw@modrinth.com/mod/sodium", std::string(kHost)},
        {"https://:pw@modrinth.com/mod/sodium", std::string(kHost)},
        // refused before parsing
        {"https://modrinth.com/mod/%73odium", std::string(kPlain)},
        {"https://modrinth.com\\mod\\sodium", std::string(kPlain)},
        {"https://modrinth.com/mod/so\tdium", std::string(kPlain)},
        {"https://modrinth.com/mod/so\u0085dium", std::string(kPlain)},
        {"https://modrinth.com/mod/" + std::string(1000, 'a'), std::string(kPlain)},
        {"sodium", "올바른 Modrinth 링크를 붙여넣어 주세요."},
        {"", "올바른 Modrinth 링크를 붙여넣어 주세요."},
    };
    for (const Case& c : cases) EXPECT_EQ(reading(c.raw), c.expected) << c.raw;
}

TEST(CatalogLinks, LinkedProjectDecidesIdAndKind) {
    struct Case {
        std::string type_word;
        LinkedProject project;
        std::string expected;  // "id|kind|hint" or the sentence
    };
    const std::vector<Case> cases = {
        {"project", {"AANobbMI", "Sodium", "modpack"}, "AANobbMI|modpack|1.0"},
        {"mod", {"AANobbMI", "Sodium", "mod"}, "AANobbMI|mod|1.0"},
        {"shader", {"s1", "S", "shader"}, "s1|shaderpacks|1.0"},
        {"resourcepack", {"r1", "R", "resourcepack"}, "r1|resourcepacks|1.0"},
        {"mod",
         {"AANobbMI", "Pack", "modpack"},
         "링크의 콘텐츠 종류가 Modrinth 기록과 일치하지 않습니다."},
        {"project",
         {"p1", "Plugin", "plugin"},
         "Varuno에서 지원하지 않는 Modrinth 프로젝트입니다."},
        {"mod", {"bad id", "Sodium", "mod"}, "잘못된 Modrinth 식별자입니다."},
    };
    for (const Case& c : cases) {
        auto resolved =
            resolve_linked_project(CatalogLink{c.type_word, "sodium", "1.0"}, c.project);
        const std::string got = resolved ? resolved->project_id + "|" + resolved->kind + "|" +
                                               resolved->version_hint.value_or("-")
                                         : resolved.error().message;
        EXPECT_EQ(got, c.expected) << c.type_word << " " << c.project.project_type;
    }
}

TEST(CatalogLinks, ProjectPagesByKind) {
    EXPECT_EQ(*project_page_url(CatalogSite{}, "mod", "AANobbMI"),
              "https://modrinth.com/mod/AANobbMI");
    EXPECT_EQ(*project_page_url(CatalogSite{}, "modpack", "fo"), "https://modrinth.com/modpack/fo");
    EXPECT_EQ(*project_page_url(CatalogSite{}, "shaderpacks", "s"),
              "https://modrinth.com/shader/s");
    EXPECT_EQ(*project_page_url(CatalogSite{}, "resourcepacks", "r"),
              "https://modrinth.com/resourcepack/r");
    EXPECT_EQ(project_page_url(CatalogSite{}, "shader", "s").error().message,
              "지원되지 않는 프로젝트 종류입니다.");
    // the id is checked before the kind
    EXPECT_EQ(project_page_url(CatalogSite{}, "shader", "a/b").error().message,
              "잘못된 Modrinth 식별자입니다.");
}

}  // namespace
}  // namespace varuno::catalog
