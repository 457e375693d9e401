#include "app/manifest_look.hpp"

#include <chrono>

#include "app/core.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "minecraft/stored_version.hpp"
#include "minecraft/version_manifest.hpp"

namespace varuno::app {

std::unique_ptr<ManifestLook> ManifestLook::start(const std::shared_ptr<Core>& core,
                                                  const instances::Instance& instance,
                                                  const downloads::JobControlPtr& control) {
    const std::string id = minecraft::instance_version_id(instance);
    auto custom = custom_versions::load_custom_version(core->storage, id);
    if (!custom || *custom) return nullptr;
    auto stored = minecraft::read_stored_version(core->data_root(), id);
    if (!stored) return nullptr;
    control->keep_version_document(id, std::make_shared<const minecraft::VersionJson>(std::move(*stored)));

    std::unique_ptr<ManifestLook> look(new ManifestLook());
    look->id_ = id;
    look->control_ = control;
    std::promise<Result<std::optional<minecraft::VersionJson>>> promise;
    look->answer_ = promise.get_future();
    look->thread_ = std::thread([core, id, control, promise = std::move(promise)]() mutable {
        promise.set_value(minecraft::look_at_listed_version(*core->web_client, core->storage, id, control.get()));
    });
    return look;
}

ManifestLook::~ManifestLook() {
    if (thread_.joinable()) thread_.join();
}

bool ManifestLook::done() const {
    return answer_.valid() && answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Result<bool> ManifestLook::finish() {
    auto answer = answer_.get();
    thread_.join();
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!*answer) return false;
    control_->keep_version_document(id_, std::make_shared<const minecraft::VersionJson>(std::move(**answer)));
    return true;
}

}  // namespace varuno::app
