/*
 * Turns the answers of the official build services into lists to choose from, and confirms a
 * single Purpur build. The Paper, Purpur and Fabric fetches check the version text before it
 * enters a request path, then read the answer through one reader with a size limit and a timeout.
 * Paper and Purpur answers go on to parsers that take no client, so these work on any document
 * handed to them. A call gives a whole list or one failure, and nothing is kept between calls.
 */
#include "servers/software_builds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "base/ascii.hpp"
#include "base/json_member.hpp"
#include "downloads/checkpoints.hpp"
#include "loaders/fabric_checks.hpp"
#include "loaders/loader_versions.hpp"
#include "minecraft/version_json.hpp"
#include "servers/server_rules.hpp"

namespace varuno::servers {

namespace {

using base::json_at;

// A JSON integer within [low, high]; floats and texts are not.
std::optional<std::uint64_t> integer_in(const nlohmann::json& value, std::uint64_t low,
                                        std::uint64_t high) {
    // The kind is tested before the conversion, because get would cut 3.7 down to 3 without an
    // error and would throw on a text.
    if (!minecraft::is_unsigned_whole(value)) return std::nullopt;
    const auto number = value.get<std::uint64_t>();
    if (number < low || number > high) return std::nullopt;
    return number;
}

}  // namespace

Result<std::string> read_service_text(platform::HttpClient& client, const ServiceRequest& list,
                                      const downloads::JobControl* control) {
    std::string body;
    platform::HttpHandlers handlers;
    handlers.on_head = [&](const platform::HttpResponse& head) -> Status {
        // A 404 is special only for a request that brought its own sentence; otherwise it ends in
        // the general status failure below.
        if (head.status == 404 && list.not_found) return fail(std::string(*list.not_found));
        if (head.status < 200 || head.status > 299)
            return fail(platform::http_status_failure(head.status));
        // A declared length over the limit ends the request before the body is taken. An answer
        // that declares no length passes here and is held to the limit piece by piece.
        if (auto declared = head.content_length(); declared && *declared > list.limit)
            return fail(std::string(list.too_large));
        return {};
    };
    handlers.on_body = [&](std::string_view piece) -> Status {
        // The held body never exceeds the limit, so this subtraction cannot wrap below zero. With
        // a limit of 100 and 90 bytes held, a piece of 10 is added and one of 11 is refused.
        if (piece.size() > list.limit - body.size()) return fail(std::string(list.too_large));
        body.append(piece);
        return {};
    };
    handlers.poll = downloads::job_poll(control);
    handlers.quiet = downloads::job_quiet(control);
    platform::HttpRequest request{.url = list.url};
    request.timeout = list.timeout;
    // The body was gathered by the handler above, so only the failure of the send matters here.
    VARUNO_TRY(response, client.send(request, handlers));
    (void)response;
    return body;
}

Result<nlohmann::json> read_service_json(platform::HttpClient& client, const ServiceRequest& list,
                                         const downloads::JobControl* control) {
    // Parsing starts only after the request has succeeded, so a body cut short by a failure is
    // never parsed.
    VARUNO_TRY(body, read_service_text(client, list, control));
    return record::read<nlohmann::json>(body);
}

Status check_game_version_text(std::string_view version) {
    // The text becomes part of request paths, file names and expected addresses, so characters
    // with a meaning there, such as a slash or a percent sign, are refused: 1.21.4 passes and
    // 1.21/4 does not.
    if (version.empty() || version.size() > kGameVersionTextLimit ||
        !base::only_ascii_alnum_or(version, "-._"))
        return fail(std::string(sentence::game_version_text));
    return {};
}

Status check_server_game_version(std::string_view version) {
    VARUNO_CHECK(check_game_version_text(version));
    // Looked up for its failure alone: a version without a known Java release is refused before a
    // service is asked about it.
    VARUNO_TRY(java, java_for_game_version(version));
    (void)java;
    return {};
}

Result<std::vector<PaperBuild>> paper_builds(const nlohmann::json& answer,
                                             std::string_view version) {
    VARUNO_CHECK(check_game_version_text(version));
    if (!answer.is_array()) return fail(std::string(sentence::paper_list_format));
    std::vector<PaperBuild> builds;
    std::set<std::uint32_t> seen;
    for (const nlohmann::json& element : answer) {
        // Entries of other channels are skipped before their remaining members are read, so a
        // malformed one does not fail the list, while a malformed stable entry does. An array
        // without stable entries gives an empty list, not a failure.
        if (!base::json_text_equals(json_at(element, {"channel"}), "STABLE")) continue;
        // The upper bound keeps the narrowing casts to 32 bits below free of loss.
        const auto id =
            integer_in(json_at(element, {"id"}), 1, std::numeric_limits<std::uint32_t>::max());
        if (!id) return fail(std::string(sentence::paper_build_number));
        const nlohmann::json& download = json_at(element, {"downloads", "server:default"});
        const nlohmann::json& digest = json_at(download, {"checksums", "sha256"});
        if (!digest.is_string()) return fail(std::string(sentence::paper_sha256_missing));
        const std::string& sha256 = digest.get_ref<const std::string&>();
        // The digest is part of the address rebuilt below, so it is held to one spelling:
        // upper-case digits are refused, not converted.
        if (!base::is_ascii_hex(sha256, 64) || base::ascii_lower(sha256) != sha256)
            return fail(std::string(sentence::paper_sha256_format));
        // Name and address are rebuilt from the checked version, id and digest, and the service's
        // own values must equal them, so an answer cannot point the download at another host or
        // file. Version 1.21.4 with build 100 must be named paper-1.21.4-100.jar.
        std::string file_name = fmt::format("paper-{}-{}.jar", version, *id);
        std::string url = fmt::format("{}/v1/objects/{}/{}", kPaperFileBase, sha256, file_name);
        if (!base::json_text_equals(json_at(download, {"name"}), file_name) ||
            !base::json_text_equals(json_at(download, {"url"}), url))
            return fail(std::string(sentence::paper_address));
        const auto bytes = integer_in(json_at(download, {"size"}), 1, kPaperFileLimit);
        if (!bytes) return fail(std::string(sentence::paper_size));
        if (!seen.insert(static_cast<std::uint32_t>(*id)).second)
            return fail(std::string(sentence::paper_repeated));
        // The values follow the declaration order of PaperBuild, not the order in fields(). Three
        // of them are texts, so a swap would still compile.
        builds.push_back({std::move(file_name), sha256, std::move(url), *bytes,
                          static_cast<std::uint32_t>(*id)});
    }
    // The ids are distinct by now, so the result does not depend on the order the service used.
    std::stable_sort(builds.begin(), builds.end(),
                     [](const PaperBuild& a, const PaperBuild& b) { return a.id > b.id; });
    return builds;
}

Result<std::vector<PurpurBuild>> purpur_builds(const nlohmann::json& document,
                                               std::string_view version) {
    VARUNO_CHECK(check_server_game_version(version));
    // The document must name the project and version that were asked for, so the answer for
    // another version is not offered under this one.
    if (!base::json_text_equals(json_at(document, {"project"}), "purpur") ||
        !base::json_text_equals(json_at(document, {"version"}), version))
        return fail(std::string(sentence::purpur_mismatch));
    const nlohmann::json& all = json_at(document, {"builds", "all"});
    if (!all.is_array()) return fail(std::string(sentence::purpur_list));
    // The count is judged before the reserve, so an overlong list costs no allocation here.
    if (all.size() > kPurpurBuildsLimit) return fail(std::string(sentence::purpur_too_many));
    std::vector<PurpurBuild> out;
    out.reserve(all.size());
    std::set<std::uint32_t> seen;
    for (const nlohmann::json& element : all) {
        if (!element.is_string()) return fail(std::string(sentence::purpur_build_number));
        const std::string& text = element.get_ref<const std::string&>();
        VARUNO_TRY(number, parse_decimal_u32(text));
        // Only the plain decimal spelling passes: 7 does, but 007 is refused even if it parses as
        // 7, because writing the number back gives a different text. The insert comes last and
        // refuses a repeated number.
        if (number == 0 || std::to_string(number) != text || !seen.insert(number).second)
            return fail(std::string(sentence::purpur_build_number));
        out.push_back({fmt::format("purpur-{}-{}.jar", version, number), 0, number});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PurpurBuild& a, const PurpurBuild& b) { return a.id > b.id; });
    return out;
}

Result<std::string> check_purpur_build(const nlohmann::json& document, std::string_view version,
                                       std::uint32_t build) {
    // The build is compared as text, so a JSON number in its place does not match. A build with a
    // result other than SUCCESS is refused with the same sentence as a wrong project, version or
    // number.
    if (!base::json_text_equals(json_at(document, {"project"}), "purpur") ||
        !base::json_text_equals(json_at(document, {"version"}), version) ||
        !base::json_text_equals(json_at(document, {"build"}), std::to_string(build)) ||
        !base::json_text_equals(json_at(document, {"result"}), "SUCCESS"))
        return fail(std::string(sentence::purpur_build_unconfirmed));
    const std::string* digest = base::json_text_member(document, "md5");
    if (!digest) return fail(std::string(sentence::purpur_md5_missing));
    if (!base::is_ascii_hex(*digest, 32)) return fail(std::string(sentence::purpur_md5_format));
    // Upper-case digits are accepted and lowered, unlike in the Paper list, since no address is
    // compared with this digest.
    return base::ascii_lower(*digest);
}

Result<std::vector<PaperBuild>> fetch_paper_builds(platform::HttpClient& client,
                                                   std::string_view version,
                                                   const downloads::JobControl* control) {
    VARUNO_CHECK(check_server_game_version(version));
    // Paper is the one service here given its own sentence for a 404, so a version it does not
    // know is told apart from other status failures.
    VARUNO_TRY(answer, read_service_json(client,
                                         {fmt::format("{}/v3/projects/paper/versions/{}/builds",
                                                      kPaperServiceBase, version),
                                          kPaperListTimeout, kPaperListLimit,
                                          sentence::paper_too_large, sentence::paper_not_found},
                                         control));
    return paper_builds(answer, version);
}

Result<std::vector<PurpurBuild>> fetch_purpur_builds(platform::HttpClient& client,
                                                     std::string_view version) {
    VARUNO_CHECK(check_server_game_version(version));
    // No job control is passed, so a job's cancel does not reach this request; the timeout still
    // applies.
    VARUNO_TRY(document,
               read_service_json(
                   client, {fmt::format("{}/v2/purpur/{}", kPurpurServiceBase, version),
                            kPurpurListTimeout, kPurpurListLimit, sentence::purpur_too_large}));
    return purpur_builds(document, version);
}

Result<std::vector<LoaderBuild>> fetch_fabric_server_builds(platform::HttpClient& client,
                                                            std::string_view version) {
    // The lowest supported loader always passes, so only the game version can be refused.
    VARUNO_CHECK(loaders::check_fabric_loader_version(version, "0.12.0"));
    VARUNO_TRY(
        list,
        read_service_json(
            client, {fmt::format("{}/v2/versions/loader/{}", loaders::kFabricMetaBase, version),
                     kFabricListTimeout, kFabricServerListLimit, sentence::fabric_too_large}));
    VARUNO_TRY(loaders, loaders::list_fabric_server_loaders(list, version));
    std::vector<LoaderBuild> out;
    out.reserve(loaders.size());
    // The size stays 0 because the list carries only version names.
    for (std::string& loader : loaders) out.push_back({std::move(loader), 0});
    return out;
}

Result<std::vector<LoaderBuild>> fetch_modded_server_builds(platform::HttpClient& client,
                                                            std::string_view software,
                                                            std::string_view version,
                                                            const downloads::JobControl* control) {
    VARUNO_TRY(listed, loaders::fetch_loader_versions(client, software, version, control));
    std::vector<LoaderBuild> out;
    // A version the modded server rule refuses is left out without a failure, so the list can be
    // empty although the service answered. The check reads the id and must therefore stand before
    // the move.
    for (loaders::LoaderVersion& entry : listed)
        if (entry.stable && check_modded_server_version(software, version, entry.id))
            out.push_back({std::move(entry.id), 0});
    return out;
}

}  // namespace varuno::servers
