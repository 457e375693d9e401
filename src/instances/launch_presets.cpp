#include "instances/launch_presets.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "instances/instance_store.hpp"
#include "instances/lifecycle.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "storage/store.hpp"

namespace varuno::instances::launch_presets {

namespace {

using storage::StoragePaths;

bool is_control(char32_t cp) { return cp <= 31 || (cp >= 127 && cp <= 159); }

// Walks the text by code point: how many there are and whether one is a control character.
// An invalid byte counts as one character that is no control.
struct TextShape {
    std::size_t code_points = 0;
    bool control = false;
};
TextShape shape_of(std::string_view text) {
    TextShape shape;
    for (std::size_t i = 0; i < text.size(); ++shape.code_points) {
        const auto step = base::utf8_step(text, i);
        if (step.valid && is_control(step.cp)) shape.control = true;
        i += step.length;
    }
    return shape;
}

std::string setting_key(std::string_view instance_id) {
    std::string key(kSettingPrefix);
    key += instance_id;
    return key;
}

Status put_presets(const StoragePaths& paths, std::string_view instance_id, const std::vector<Preset>& presets) {
    return storage::put_setting(paths, setting_key(instance_id), record::write(presets));
}

Status apply_name_rule(std::string& name) {
    name = std::string(base::trim_white_space(name));
    const auto shape = shape_of(name);
    if (name.empty() || shape.code_points > kNameLimit || shape.control) return fail(std::string(sentence::bad_name));
    return {};
}

auto with_id(std::string_view preset_id) {
    return [preset_id](const Preset& p) { return p.id == preset_id; };
}

}  // namespace

Status validate_launch_overrides(const Options& options) {
    if (options.memory_mb < kMinMemoryMb || options.memory_mb > kMaxMemoryMb)
        return fail(std::string(instances::sentence::bad_memory));
    if (options.width < kMinWidth || options.width > kMaxWidth || options.height < kMinHeight ||
        options.height > kMaxHeight)
        return fail(std::string(sentence::bad_screen));
    if (options.java_path.size() > kJavaPathLimit || shape_of(options.java_path).control)
        return fail(std::string(sentence::bad_java_path));
    if (options.jvm_args.size() > kJvmArgumentCount ||
        std::ranges::any_of(options.jvm_args, [](const std::string& a) { return a.size() > kJvmArgumentLimit; }))
        return fail(std::string(sentence::bad_jvm_arguments));
    return check_jvm_argument(options.jvm_args);
}

Status checked_preset_options(Options options, Instance& instance) {
    VARUNO_CHECK(validate_launch_overrides(options));
    instance.memory_mb = options.memory_mb;
    instance.java_path = std::move(options.java_path);
    instance.jvm_args = std::move(options.jvm_args);
    instance.display.width = options.width;
    instance.display.height = options.height;
    instance.display.fullscreen = options.fullscreen;
    return {};
}

Result<std::vector<Preset>> load_launch_presets(const StoragePaths& paths, std::string_view instance_id) {
    VARUNO_CHECK(load_instance(paths, instance_id));
    VARUNO_TRY(stored, storage::get_setting(paths, setting_key(instance_id)));
    if (stored.empty()) return std::vector<Preset>{};
    auto presets = record::read<std::vector<Preset>>(stored);
    if (!presets) return fail(std::string(sentence::unreadable_row));
    return std::move(*presets);
}

Result<Preset> select_launch_preset(const StoragePaths& paths, std::string_view instance_id,
                                    std::string_view preset_id) {
    VARUNO_TRY(presets, load_launch_presets(paths, instance_id));
    auto found = std::ranges::find_if(presets, with_id(preset_id));
    if (found == presets.end()) return fail(std::string(sentence::no_such_preset));
    return std::move(*found);
}

Result<std::vector<Preset>> store_launch_preset(const StoragePaths& paths, std::string_view instance_id,
                                                Preset preset) {
    VARUNO_TRY(presets, load_launch_presets(paths, instance_id));
    VARUNO_CHECK(apply_name_rule(preset.name));
    VARUNO_CHECK(validate_launch_overrides(preset.options));
    if (preset.id.empty()) {
        preset.id = platform::new_uuid_v4();
        presets.push_back(std::move(preset));
    } else {
        auto found = std::ranges::find_if(presets, with_id(preset.id));
        if (found == presets.end()) return fail(std::string(sentence::nothing_to_replace));
        *found = std::move(preset);
    }
    VARUNO_CHECK(put_presets(paths, instance_id, presets));
    return presets;
}

Result<std::vector<Preset>> delete_launch_preset(const StoragePaths& paths, std::string_view instance_id,
                                                 std::string_view preset_id) {
    VARUNO_TRY(presets, load_launch_presets(paths, instance_id));
    auto found = std::ranges::find_if(presets, with_id(preset_id));
    if (found == presets.end()) return fail(std::string(sentence::nothing_to_remove));
    presets.erase(found);
    VARUNO_CHECK(put_presets(paths, instance_id, presets));
    return presets;
}

Status apply_launch_preset_record(const StoragePaths& paths, std::string_view instance_id,
                                  std::string_view preset_id, std::string_view revision,
                                  std::chrono::system_clock::time_point now) {
    VARUNO_TRY(instance, load_instance(paths, instance_id));
    if (instance.updated_at != revision) return fail(std::string(sentence::instance_changed));
    VARUNO_TRY(preset, select_launch_preset(paths, instance_id, preset_id));
    VARUNO_CHECK(checked_preset_options(std::move(preset.options), instance));
    instance.updated_at = record::format_time(now);
    return upsert_instance(paths, instance);
}

std::string preset_file_text(const Preset& preset) {
    // nlohmann::json keeps object keys in byte order, which is the file's member order. Bytes
    // that are not UTF-8 become U+FFFD, so even a hand-edited row exports as valid JSON.
    const nlohmann::json file = {{"format", kFileFormat},
                                 {"name", preset.name},
                                 {"options",
                                  {{"fullscreen", preset.options.fullscreen},
                                   {"height", preset.options.height},
                                   {"memory_mb", preset.options.memory_mb},
                                   {"width", preset.options.width}}},
                                 {"version", kFileVersion}};
    return file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status write_preset_file(const std::filesystem::path& path, const Preset& preset) {
    return platform::write_whole_file(path, preset_file_text(preset));
}

}  // namespace varuno::instances::launch_presets
