#include "linux_check/linux_check.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "instances/environments.hpp"
#include "instances/lifecycle.hpp"
#include "java/discovery.hpp"
#include "launch/command_line.hpp"
#include "platform/random.hpp"
#include "storage/file_walk.hpp"
#include "storage/volume.hpp"

namespace varuno::linux_check {

namespace {

constexpr std::string_view kFolderPrefix = "varuno-check-";
constexpr std::string_view kDataRootName = "Linux test";

std::filesystem::path temp_dir() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp) ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

instances::InstanceInput test_instance_input() {
    instances::InstanceInput input;
    input.name = "Linux test";
    input.version = "1.21.1";
    input.loader = "vanilla";
    input.memory_mb = 2048;
    input.environment = instances::default_environment();
    return input;
}

const storage::Account& test_account() {
    static const storage::Account account{"test", "TestPlayer", "offline", "test", false};
    return account;
}

const nlohmann::json& test_version_document() {
    static const nlohmann::json document = {
        {"libraries", nlohmann::json::array()},
        {"assetIndex", {{"id", "test"}}},
        {"mainClass", "example.Main"},
        {"arguments",
         {{"jvm", {"-cp", "${classpath}"}}, {"game", {"--gameDir", "${game_directory}"}}}}};
    return document;
}

Status store_test_preferences(const storage::StoragePaths& paths) {
    VARUNO_TRY(preferences, storage::load_preferences(paths));
    preferences.theme = "studio";
    preferences.close_to_tray = true;
    preferences.auto_install_java = true;
    preferences.auto_check_updates = true;
    return storage::store_preferences(paths, preferences);
}

// This platform reads the tray and the Java install back as off, whatever was stored.
bool preferences_read_back(const storage::Preferences& preferences) {
    return preferences.theme == "studio" && !preferences.close_to_tray &&
           !preferences.auto_install_java;
}

// "--gameDir" followed by the game folder, compared part by part.
bool names_game_dir(const std::vector<std::string>& args, const std::filesystem::path& game_dir) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--gameDir") continue;
        auto below = storage::path_below(args[i + 1], game_dir);
        if (below && below->empty()) return true;
    }
    return false;
}

Status check_launch_arguments(const storage::StoragePaths& paths,
                              const instances::Instance& instance) {
    VARUNO_TRY(game_dir, instances::instance_game_dir(paths, instance.id));
    VARUNO_TRY(args, launch::build_launch_command(paths.data_root, game_dir, instance,
                                                  test_version_document(), test_account(),
                                                  launch::kOfflineAccessToken, std::nullopt));
    if (!names_game_dir(args, game_dir)) return fail(std::string(message::launch_arguments));
    return {};
}

void print_report(const std::vector<java::JavaRuntime>& runtimes) {
    nlohmann::json java = nlohmann::json::array();
    for (const auto& runtime : runtimes)
        java.push_back(runtime.version + " (" + runtime.arch + ")");
    // The booleans are fixed: the report is printed only when every check passed.
    const nlohmann::json report = {
        {"version", VARUNO_VERSION},    {"os", "linux"},           {"arch", "x86_64"},
        {"sqlite_reopen", true},        {"instance", true},        {"settings", true},
        {"windows_auto_update", false}, {"volume_readable", true}, {"launch_arguments", true},
        {"java", std::move(java)},      {"gui_tested", false},     {"game_started", false},
    };
    const std::string line = report.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

Status run_checks(BackEnd& back_end, const std::filesystem::path& data_root) {
    VARUNO_CHECK(back_end.open(data_root));
    VARUNO_CHECK(store_test_preferences(back_end.paths()));
    VARUNO_TRY(created, instances::create_instance_record(back_end.paths(), test_instance_input()));

    // A second back end on the same folder reads what the first one stored.
    back_end.close();
    VARUNO_CHECK(back_end.open(data_root));
    const storage::StoragePaths& paths = back_end.paths();
    VARUNO_TRY(snapshot, back_end.snapshot());

    if (storage::free_space_of(paths.data_root).value_or(0) == 0)
        return fail(std::string(message::free_space));
    if (!preferences_read_back(snapshot.preferences)) return fail(std::string(message::settings));
    if (snapshot.instance_ids != std::vector<std::string>{created.id})
        return fail(std::string(message::sqlite));
    VARUNO_TRY(gave_status, back_end.auto_update_check_gave_status());
    if (gave_status) return fail(std::string(message::updater));
    VARUNO_CHECK(check_launch_arguments(paths, created));
    print_report(java::find_java_runtimes(paths.data_root));
    return {};
}

}  // namespace

Status linux_self_test(BackEnd& back_end) {
    const auto folder = temp_dir() / (std::string(kFolderPrefix) + platform::new_uuid_v4());
    if (::mkdir(folder.c_str(), 0700) != 0) return fail_os(errno);
    Status outcome = run_checks(back_end, folder / kDataRootName);
    back_end.close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) return fail(os_error_text(ec.value()));
    return outcome;
}

}  // namespace varuno::linux_check
