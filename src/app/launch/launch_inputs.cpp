#include "app/launch/launch_inputs.hpp"

#include "app/core.hpp"
#include "minecraft/version_manifest.hpp"
#include "storage/store.hpp"

namespace varuno::app {

// The launch account and the full command line belong to the launch-inputs module; until it is
// joined here, offline profiles play with the least command line a version document needs.
Result<LaunchIdentity> resolve_launch_identity(Core& core, const instances::Instance& instance) {
    VARUNO_TRY(accounts, storage::list_accounts(core.storage));
    VARUNO_TRY(active, storage::get_setting(core.storage, "active_account_id"));
    const std::string wanted = instance.account_id.value_or(active);
    for (const auto& account : accounts) {
        if (account.id == wanted && account.kind == "offline") return LaunchIdentity{account, "0"};
    }
    return fail("실행할 계정을 선택해 주세요.");
}

Result<std::vector<std::string>> launch_arguments(const std::filesystem::path& data_root,
                                                  const std::filesystem::path& game_dir,
                                                  const instances::Instance& instance,
                                                  const minecraft::VersionJson& document,
                                                  const LaunchIdentity& identity,
                                                  const std::filesystem::path& natives_dir) {
    const std::string v = minecraft::instance_version_id(instance);
    VARUNO_TRY(libraries, minecraft::resolve_libraries(data_root, document));
    std::string classpath;
    for (const auto& entry : libraries.classpath) classpath += entry.string() + ":";
    classpath += (data_root / "versions" / v / (v + ".jar")).string();

    std::vector<std::string> args;
    if (instance.memory_mb > 0) args.push_back("-Xmx" + std::to_string(instance.memory_mb) + "M");
    for (const auto& arg : instance.jvm_args) args.push_back(arg);
    args.push_back("-Djava.library.path=" + natives_dir.string());
    args.push_back("-cp");
    args.push_back(classpath);
    const std::string* main_class = minecraft::json_text_member(document, "mainClass");
    if (!main_class) return fail("실행 정보에 mainClass가 없습니다.");
    args.push_back(*main_class);
    const minecraft::Placeholders table = {
        {"auth_player_name", identity.account.name}, {"auth_access_token", identity.access_token},
        {"auth_uuid", identity.account.uuid},         {"game_directory", game_dir.string()},
        {"version_name", v},                          {"assets_root", (data_root / "assets").string()},
    };
    const nlohmann::json& game = minecraft::json_member_or_null(minecraft::json_member_or_null(document, "arguments"), "game");
    VARUNO_TRY(values, minecraft::expand_argument_values(game.is_null() ? nlohmann::json::array() : game));
    for (const auto& value : values) {
        VARUNO_TRY(text, minecraft::substitute_placeholders(table, value));
        args.push_back(std::move(text));
    }
    return args;
}

}  // namespace varuno::app
