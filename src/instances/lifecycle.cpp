/*
 * Checks instance settings and carries them into a folder and a stored record for creating,
 * changing, cloning and deleting. Input passes validate_instance_input before create or update
 * changes anything, and take_input then copies it onto the record. Create and clone prepare the
 * folder and its links first and store the row last, while update rewrites the row alone. Delete
 * moves the folder to the trash before it deletes the row, so that a failed row deletion can be
 * answered by moving the folder back.
 */
#include "instances/lifecycle.hpp"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/ascii.hpp"
#include "base/record.hpp"
#include "base/text.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "platform/random.hpp"
#include "platform/safe_path.hpp"
#include "storage/store.hpp"

namespace varuno::instances {

namespace {

namespace fs = std::filesystem;
using storage::StoragePaths;

// Counts characters, not bytes: "이름" is 6 bytes but counts 2. The loop advances solely by the
// step's length, so that must be at least 1.
std::size_t code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += base::utf8_step(text, i).length;
    return count;
}

bool one_of(std::string_view word, std::span<const std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

bool display_in_range(const InstanceDisplay& display) {
    if (display.width < kMinWidth || display.width > kMaxWidth) return false;
    if (display.height < kMinHeight || display.height > kMaxHeight) return false;
    if (code_points(display.notes) > kNotesLimit) return false;
    return !display.launch_behavior || one_of(*display.launch_behavior, kLaunchBehaviors);
}

// True means refuse. Prefix tests catch "-Xmx4G" with its value attached, while "-XX:+UseG1GC"
// falls through every test and is accepted. An empty argument has no leading dash and is refused.
bool refused_jvm_argument(std::string_view arg) {
    if (!arg.starts_with('-')) return true;
    if (arg.starts_with("-Xmx") || arg.starts_with("-Xms")) return true;
    // The length is given because a view built from the literal alone would end before the NUL,
    // which would then not be searched for.
    if (arg.find_first_of(std::string_view("\n\r\0", 3)) != arg.npos) return true;
    if (arg.starts_with("-javaagent") || arg.starts_with("-agent") || arg.starts_with("-Djava.library.path"))
        return true;
    if (arg == "-classpath" || arg == "-cp" || arg == "-jar") return true;
    return arg.starts_with("--class-path");
}

Result<fs::path> data_root_entry(const StoragePaths& paths, std::string_view folder, std::string_view name) {
    std::string relative(folder);
    relative += '/';
    relative += name;
    return platform::resolve_safe_path(paths.data_root, relative);
}

Status make_instance_folder(const StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(folder, data_root_entry(paths, "instances", id));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail_os(ec.value());
    return {};
}

// Moves the whole tree in one step, but cannot cross file systems: that fails with EXDEV instead
// of copying.
Status rename_folder(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return fail_os(errno);
    return {};
}

bool path_exists(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The names of the stored instances that take their environment or a folder from `id`.
Result<std::vector<std::string>> names_sharing_from(const StoragePaths& paths, std::string_view id) {
    VARUNO_TRY(listed, list_instances(paths));
    std::vector<std::string> names;
    for (const auto& other : listed) {
        const auto& env = other.environment;
        const bool whole = env.source_instance_id == id;
        const bool folder = std::ranges::any_of(env.shares, [&](const FolderShare& s) { return s.source_instance_id == id; });
        // An instance that takes both its environment and several folders from `id` is still named
        // once.
        if (whole || folder) names.push_back(other.name);
    }
    return names;
}

// Moves the instance folder (with its record written into it) to the trash, undoing each step
// that a later one cannot follow. None when there was no folder to move.
Result<std::optional<fs::path>> move_to_trash(const StoragePaths& paths, const Instance& instance,
                                              const fs::path& folder, const fs::path& trash) {
    // A missing folder is success, so its record can still be deleted; the caller then has nothing
    // to put back.
    if (!path_exists(folder)) return std::optional<fs::path>{};
    // Links go first so that the trashed folder carries none into shared data. From here on a
    // failure has to pass through undo, which ignores its own result so that the caller sees the
    // original failure.
    VARUNO_CHECK(remove_share_links(paths, instance));
    auto undo = [&](Failure failure) -> Result<std::optional<fs::path>> {
        (void)prepare_environment_links(paths, instance, false);
        return std::unexpected(std::move(failure));
    };
    // After the row is deleted this file is what describes the trashed data, so the move waits
    // until it is written.
    if (auto written = platform::write_file_atomic(folder / kTrashedRecordFile, serialize_instance(instance)); !written)
        return undo(written.error());
    if (auto moved = rename_folder(folder, trash); !moved) return undo(moved.error());
    return std::optional<fs::path>(trash);
}

}  // namespace

Status check_jvm_argument(const std::vector<std::string>& arguments) {
    for (const auto& arg : arguments)
        if (refused_jvm_argument(arg)) return fail(std::string(sentence::bad_jvm_argument));
    return {};
}

// Leaves the id, environment, time stamps and imported version to the callers: create assigns the
// environment itself, and update has already refused a different one. A setting added to
// InstanceInput must be added here and in input_of, or it is lost on the way.
void take_input(Instance& instance, const InstanceInput& input) {
    instance.name = std::string(base::trim_white_space(input.name));
    instance.version = input.version;
    instance.loader = input.loader;
    instance.loader_version = input.loader_version;
    instance.java_path = input.java_path;
    instance.memory_mb = input.memory_mb;
    instance.jvm_args = input.jvm_args;
    instance.account_id = input.account_id;
    instance.display = input.display;
}

// Unlike take_input this carries the environment too, because update_instance_record refuses an
// input whose environment differs from the stored one.
InstanceInput input_of(const Instance& instance) {
    InstanceInput input;
    input.environment = instance.environment;
    input.loader = instance.loader;
    input.loader_version = instance.loader_version;
    input.name = instance.name;
    input.version = instance.version;
    input.java_path = instance.java_path;
    input.memory_mb = instance.memory_mb;
    input.jvm_args = instance.jvm_args;
    input.account_id = instance.account_id;
    input.display = instance.display;
    return input;
}

// Moving a check changes which message the user reads when several rules are broken: "custom-a"
// with an unknown loader reports the custom-version rule.
Status validate_instance_input(const InstanceInput& input) {
    if (input.version.starts_with("custom-") && input.loader != "vanilla")
        return fail(std::string(sentence::loader_on_custom));
    VARUNO_CHECK(validate_environment_choice(input.environment));
    if (!one_of(input.loader, kLoaders)) return fail(std::string(sentence::unsupported_loader));
    if (input.loader != "vanilla") {
        const auto& v = input.loader_version;
        if (!v || v->empty() || v->size() > kLoaderVersionLimit ||
            !base::only_ascii_alnum_or(*v, "._-+"))
            return fail(std::string(sentence::choose_loader_version));
    }
    if (!display_in_range(input.display)) return fail(std::string(sentence::display_out_of_range));
    // Emptiness is judged on the trimmed name, length on the name as given: 79 letters with a
    // space at each end count 81 and are refused.
    if (base::trim_white_space(input.name).empty() || code_points(input.name) > kNameLimit)
        return fail(std::string(sentence::bad_name));
    if (input.version.empty() || input.version.size() > kVersionLimit ||
        !base::only_ascii_alnum_or(input.version, "._- "))
        return fail(std::string(sentence::bad_version));
    if (input.memory_mb < kMinMemoryMb || input.memory_mb > kMaxMemoryMb)
        return fail(std::string(sentence::bad_memory));
    return check_jvm_argument(input.jvm_args);
}

Result<Instance> create_instance_record(const StoragePaths& paths, const InstanceInput& input, TimePoint now) {
    VARUNO_CHECK(validate_instance_input(input));
    const std::string stamp = record::format_time(now);
    Instance instance;
    instance.environment = input.environment;
    instance.id = platform::new_uuid_v4();
    take_input(instance, input);
    instance.created_at = stamp;
    instance.updated_at = stamp;
    // The row is stored last, so a failure in the folder or its links leaves no record pointing at
    // a half-made instance.
    VARUNO_CHECK(make_instance_folder(paths, instance.id));
    VARUNO_CHECK(prepare_environment_links(paths, instance, true));
    VARUNO_CHECK(upsert_instance(paths, instance));
    return instance;
}

Result<Instance> update_instance_record(const StoragePaths& paths, std::string_view id, const InstanceInput& input,
                                        TimePoint now) {
    VARUNO_CHECK(validate_instance_input(input));
    VARUNO_TRY(instance, load_instance(paths, id));
    if (!(input.environment == instance.environment)) return fail(std::string(sentence::environment_change));
    // The imported launch configuration belongs to the version and loader it was made for.
    if (input.version != instance.version || input.loader != instance.loader ||
        input.loader_version != instance.loader_version)
        instance.imported_version.reset();
    // Must follow the comparison above: with the old version and loader already overwritten, they
    // would always match and the imported configuration would stay.
    take_input(instance, input);
    instance.updated_at = record::format_time(now);
    VARUNO_CHECK(upsert_instance(paths, instance));
    return instance;
}

Status delete_instance_record(const StoragePaths& paths, std::string_view id, bool confirmed) {
    if (!confirmed) return fail(std::string(sentence::delete_not_confirmed));
    VARUNO_TRY(instance, load_instance(paths, id));
    VARUNO_TRY(sharing, names_sharing_from(paths, id));
    if (!sharing.empty()) {
        std::string text(sentence::shared_by_prefix);
        for (std::size_t i = 0; i < sharing.size(); ++i) text += (i ? ", " : "") + sharing[i];
        return fail(text + std::string(sentence::shared_by_suffix));
    }
    // Both paths are resolved before the move, so a refused one fails while nothing has changed
    // yet. The new uuid keeps this deletion apart from earlier trash entries.
    VARUNO_TRY(folder, data_root_entry(paths, "instances", id));
    VARUNO_TRY(trash, data_root_entry(paths, "trash", platform::new_uuid_v4()));
    VARUNO_TRY(trashed, move_to_trash(paths, instance, folder, trash));
    auto deleted = storage::delete_instance_row(paths, id);
    if (deleted) return {};
    // The folder has to be back in place before its links can be prepared. If putting it back
    // fails, that failure is returned instead of the row's.
    if (trashed && path_exists(*trashed)) {
        VARUNO_CHECK(rename_folder(*trashed, folder));
        VARUNO_CHECK(prepare_environment_links(paths, instance, false));
    }
    return deleted;
}

Result<Instance> clone_instance_record(const StoragePaths& paths, std::string_view source_id, TimePoint now) {
    VARUNO_TRY(source, load_instance(paths, source_id));
    VARUNO_CHECK(prepare_environment_links(paths, source, false));
    // Whatever is not replaced below carries over, such as loader, memory and shares. The id must
    // change before the upsert, which would otherwise write over the source's record.
    Instance copy = source;
    copy.id = platform::new_uuid_v4();
    copy.name = source.name + std::string(kCloneNameSuffix);
    copy.created_at = copy.updated_at = record::format_time(now);
    VARUNO_CHECK(make_instance_folder(paths, copy.id));
    if (source.environment.mode == kIsolatedMode) {
        // The copy keeps the same shares and gets these folders as links below, so copying their
        // contents would duplicate shared data.
        std::set<std::string> shared;
        for (const auto& share : source.environment.shares) shared.insert(share.folder);
        VARUNO_TRY(from, instance_minecraft_dir(paths, source.id));
        VARUNO_TRY(to, instance_minecraft_dir(paths, copy.id));
        VARUNO_CHECK(copy_instance_data(from, to, shared));
    }
    VARUNO_CHECK(prepare_environment_links(paths, copy, false));
    VARUNO_CHECK(upsert_instance(paths, copy));
    return copy;
}

}  // namespace varuno::instances
