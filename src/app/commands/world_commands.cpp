/*
 * Registers the world and screenshot commands and holds the two bodies they share with other
 * callers through the header. A command usually turns the instance id into that instance's real
 * folder, then passes the folder and its remaining arguments to the worlds or screenshots
 * functions, whose result goes back as JSON. No state is kept between calls: the instance is
 * loaded anew each time, so a changed data environment takes effect on the next command. Opening a
 * folder goes through Core, which holds the opener chosen at start-up.
 */
#include "app/commands/world_commands.hpp"

#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "screenshots/screenshots.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "worlds/region_map.hpp"
#include "worlds/worlds.hpp"

namespace varuno::app {

namespace {

constexpr bool kBlocking = true;
// The step name given to Core::at_step, which does nothing unless an on_step callback was supplied
// when Core was created.
constexpr std::string_view kRegionHeaderReadStep = "region-header-read";

// [x, z] of `at`: exactly two signed 32-bit integers.
struct BlockPosition {
    std::int32_t x = 0;
    std::int32_t z = 0;

    static constexpr std::string_view record_name = "BlockPosition";
    // Lists the members that c.args.record<BlockPosition> is to fill, so a new coordinate must be
    // added here as well as above.
    static constexpr auto fields() {
        return std::make_tuple(record::field("x", &BlockPosition::x), record::field("z", &BlockPosition::z));
    }
};

// Reads `id` from the arguments itself, so commands that call this need not. `folder` is a literal
// chosen by the command and doesn't come from the page.
Result<std::filesystem::path> folder_of(CommandContext& c, std::string_view folder) {
    VARUNO_TRY(core, c.core());
    VARUNO_TRY(id, c.args.text("id"));
    return instance_shared_folder(*core, id, folder);
}

// The opener refers to Core without owning it, so it may be used only while the command still
// holds Core. Going through open_path keeps an opener supplied in CoreOptions in effect.
Opener opener_of(const Core& core) {
    return [&core](const std::filesystem::path& path) { return core.open_path(path); };
}

void register_worlds(Dispatcher& d) {
    d.add(
        "list_worlds",
        [](CommandContext& c) -> CommandResult {
            // An id that can't be loaded ends the command here, before any world is looked at.
            VARUNO_TRY(saves, folder_of(c, "saves"));
            VARUNO_TRY(list, worlds::list_worlds_of(saves));
            return to_json_text(list);
        },
        kBlocking);
    d.add(
        "world_size",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(saves, folder_of(c, "saves"));
            // This `folder` is the page's choice of one world, whereas the "saves" above is the
            // fixed kind of folder it is looked for in.
            VARUNO_TRY(folder, c.args.text("folder"));
            VARUNO_TRY(size, worlds::measure_world_size(saves, folder));
            return to_json_text(size);
        },
        kBlocking);
    d.add("open_world_folder", [](CommandContext& c) -> CommandResult {
        // Core is taken here as well as inside folder_of, because the opener needs it.
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(saves, folder_of(c, "saves"));
        VARUNO_TRY(folder, c.args.text("folder"));
        VARUNO_CHECK(worlds::open_world_folder(saves, folder, opener_of(*core)));
        return null_json();
    });
    d.add(
        "world_region_map",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            VARUNO_TRY(saves, folder_of(c, "saves"));
            VARUNO_TRY(folder, c.args.text("folder"));
            VARUNO_TRY(dimension, c.args.whole<worlds::Dimension>("dimension"));
            VARUNO_TRY(at, c.args.record<BlockPosition>("at"));
            // The position is passed as two block coordinates. The callback reports a file to
            // at_step under the header-read step; it borrows the local `core`, so it is good only
            // during this call.
            VARUNO_TRY(map, worlds::render_region_map(
                                saves, folder, dimension, at.x, at.z,
                                [&core](const std::filesystem::path& file) { core->at_step(kRegionHeaderReadStep, file); }));
            return to_json_text(map);
        },
        kBlocking);
}

void register_screenshots(Dispatcher& d) {
    d.add(
        "list_screenshots",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(folder, folder_of(c, "screenshots"));
            VARUNO_TRY(list, screenshots::list_screenshot_files(folder));
            return to_json_text(list);
        },
        kBlocking);
    d.add(
        "preview_screenshot",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(folder, folder_of(c, "screenshots"));
            VARUNO_TRY(name, c.args.text("name"));
            // The preview travels as text in the JSON answer, so the page needs no access to the
            // file itself.
            VARUNO_TRY(url, screenshots::preview_screenshot_image(folder, name));
            return to_json_text(url);
        },
        kBlocking);
    d.add(
        "export_screenshot",
        [](CommandContext& c) -> CommandResult {
            VARUNO_TRY(core, c.core());
            // The id is read directly and not through folder_of, because the body must show the
            // save dialog before it resolves the folder.
            VARUNO_TRY(id, c.args.text("id"));
            VARUNO_TRY(name, c.args.text("name"));
            // The answer is true for a saved copy and false for a closed dialog; a failed copy
            // comes back as an error.
            VARUNO_TRY(saved, export_screenshot_body(*core, c.app(), id, name));
            return to_json_text(saved);
        },
        kBlocking);
    d.add("open_screenshot_folder", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(folder, folder_of(c, "screenshots"));
        VARUNO_CHECK(screenshots::open_screenshots_folder(folder, opener_of(*core)));
        return null_json();
    });
    // The tray has no screenshot entry on this system: the switch is read and nothing follows.
    d.add("allow_tray_screenshots", [](CommandContext& c) -> CommandResult {
        VARUNO_TRY(enabled, c.args.flag("enabled"));
        (void)enabled;
        return null_json();
    });
}

}  // namespace

// Works in two steps: the stored instance is loaded by id, then its settings decide where `folder`
// really lies. A failure in either is returned as it is. It takes no lock.
Result<std::filesystem::path> instance_shared_folder(const Core& core, std::string_view id, std::string_view folder) {
    VARUNO_TRY(instance, instances::load_instance(core.storage, id));
    return instances::resolve_shared_folder(core.storage, instance, folder);
}

Result<bool> export_screenshot_body(const Core& core, AppHandle& app, std::string_view id, std::string_view name) {
    // The place is chosen first; every check of the screenshot comes after it.
    VARUNO_TRY(chosen, app.save_file(screenshots::kSaveDialogTitle, screenshots::kProposedFileName,
                                     FileFilter{std::string(screenshots::kFilterName),
                                                std::string(screenshots::kFilterExtension)}));
    // Returns before the instance is loaded, so closing the dialog gives false even when the id is
    // unknown.
    if (!chosen) return false;
    VARUNO_TRY(folder, instance_shared_folder(core, id, "screenshots"));
    // `true` is reached only after the copy has succeeded.
    VARUNO_CHECK(screenshots::copy_screenshot(folder, name, *chosen));
    return true;
}

// The two groups above are local to this source, so a further group must be called from here or
// its commands are never attached.
void register_world_commands(Dispatcher& d) {
    register_worlds(d);
    register_screenshots(d);
}

}  // namespace varuno::app
